#pragma once

#include "foundation/Qorvarray.h"
#include "pos/options/OptionsContainer.h"
#include "printing/Qorvposprint.h"

#include <string>
#include <vector>

// The receipt-printer devices present under `deviceRoot`: serial ports (ttyS*), USB-serial
// adapters (ttyUSB*) and USB printers (usb/lp*), each kind in number order.
std::vector<std::string> ListPrinterDevices(const std::string& deviceRoot = "/dev");

// The choices of the printer page and how a choice is kept in the options: the models of the
// model file, and the places a receipt can go to: LPT1, LPT2, COM1 to COM16, the system
// printers, then the printer devices present. A device is kept as the port that reaches it
// through the port map, so printing needs nothing new. Qt-free.
class CTilloraPrinterChoices {
 public:
  static constexpr int kFirstSerialEntry = 2;

  CTilloraPrinterChoices(std::vector<std::string> systemPrinters, std::vector<std::string> devices);

  // Replaces the models by those of the file; false with the reason when it cannot be read.
  bool LoadModels(const std::string& modelFile, std::string& error);
  const CQorvArray<CQorvPosPinterSettings>& Models() const { return m_Models; }
  // The model whose section the options name, else the first.
  int ModelIndex(const COptionsContainer& options) const;

  const std::vector<std::string>& Places() const { return m_Places; }
  // The options' port index when it is a port, else the place titled as the options say; -1
  // when none.
  int PlaceIndex(const COptionsContainer& options) const;
  static bool IsSerialPlace(int place) {
    return place >= kFirstSerialEntry && place <= COptionsContainer::kLastPortIndex;
  }
  // Keeps the place in the options: its index and title, or for a device the port that reaches
  // it (the one mapped or usual for it, else the highest free port of its kind, then mapped).
  void StorePlace(int place, COptionsContainer& options) const;

  // "OneCopy", "TwoCopies", "ThreeCopies" are 1 to 3; anything else 0 ("None").
  static int PrintCopiesIndex(const std::string& printCopies);
  static std::string PrintCopiesText(int index);

 private:
  int DevicePort(const std::string& device, const CQorvPortMap& map) const;

  CQorvOwningArray<CQorvPosPinterSettings> m_Models;
  std::vector<std::string> m_Places;
  int m_FirstDevice;
};
