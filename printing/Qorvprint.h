#pragma once

#include "foundation/Qorvarray.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct cups_dest_s;

// One system printer (a CUPS destination): its name and the resolution it prints with, in
// dots per inch (0 when the printer does not report one).
class CQorvPrinterItem {
 public:
  std::string Name;
  int HorizontalResolution = 0;
  int VerticalResolution = 0;
};

// Sends one raw document (CUPS_FORMAT_RAW: the printer gets the bytes unchanged) named
// `documentName` to the destination `printerName`. True only when the scheduler took the
// whole document; a document it did not take whole is cancelled, so no part of it prints.
bool WriteRawToPrinter(const std::string& documentName, const std::string& printerName,
                       std::string_view bytes);

// The way raw documents reach a system printer. CUPS in the program; tests pass their own.
class IQorvRawSpooler {
 public:
  virtual ~IQorvRawSpooler() = default;
  virtual bool WriteRaw(const std::string& documentName, const std::string& printerName,
                        std::string_view bytes) = 0;
};

// The spooler that calls WriteRawToPrinter.
IQorvRawSpooler& QorvSystemSpooler();

// The system's printers at one moment: the CUPS destinations (instances excluded) in the
// order CUPS lists them.
class CQorvSystemPrinters {
 public:
  CQorvSystemPrinters() = default;
  ~CQorvSystemPrinters();
  CQorvSystemPrinters(const CQorvSystemPrinters&) = delete;
  CQorvSystemPrinters& operator=(const CQorvSystemPrinters&) = delete;

  // Reads the list again; false when the scheduler could not be asked.
  bool Refresh();
  int GetCount() const { return static_cast<int>(m_Printers.size()); }
  // Name and resolution of the destination at `index`; the resolution asks the scheduler.
  bool GetItem(int index, CQorvPrinterItem& item) const;

 private:
  void Free();

  cups_dest_s* m_Destinations = nullptr;
  int m_DestinationCount = 0;
  // The destinations that are queues, not instances.
  std::vector<cups_dest_s*> m_Printers;
};

// The system's printers, or null when the printer probe (QorvVclDelegate) finds no usable
// printer.
std::unique_ptr<CQorvSystemPrinters> GetPrinter();
// Empties `printers` and adds one item per system printer. False, with the list empty, when
// there is no usable printer or an item cannot be made.
bool GetPrinterList(CQorvArray<CQorvPrinterItem>& printers);
