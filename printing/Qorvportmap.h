#pragma once

#include <map>
#include <string>
#include <string_view>

// Where each port name of the port table lives on this machine. A name without an entry
// uses the usual device: COMn is /dev/ttyS(n-1) for n from 1 to 16, LPT1 and LPT2 are
// /dev/lp0 and /dev/lp1; any other name has no device. An entry maps a name to another
// device, for example COM3 to a USB-serial adapter (/dev/ttyUSB0) or LPT1 to a USB printer
// (/dev/usb/lp0). Names match without regard to ASCII case.
//
// Text form, as the options store it: entries "NAME=path" separated by ";", for example
// "COM3=/dev/ttyUSB0;LPT1=/dev/usb/lp0". Blanks around names and paths are ignored; an entry
// without "=", without a name or without a path is skipped.
class CQorvPortMap {
 public:
  CQorvPortMap() = default;
  explicit CQorvPortMap(std::string_view text);

  // An empty path removes the entry, so the name uses its usual device again.
  void SetDevicePath(std::string_view portName, std::string_view path);
  // The device of the name; empty when it has none.
  std::string GetDevicePath(std::string_view portName) const;

  // Replaces every entry by those of the text.
  void FromText(std::string_view text);
  // The entries in name order; empty when none is set.
  std::string ToText() const;

  bool operator==(const CQorvPortMap& other) const = default;

 private:
  static std::string DefaultDevicePath(const std::string& upperName);

  // Keys are upper-case port names.
  std::map<std::string, std::string> m_Paths;
};
