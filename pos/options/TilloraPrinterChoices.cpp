/*
 * Builds one flat list of places, with ports first, then system printers, then devices, and
 * translates between an index in that list and what the options store. The constructor fixes this
 * layout, PlaceIndex reads the options back into an index and StorePlace writes an index into
 * them. A device is never stored under its own index: DevicePort picks a port for it, and
 * StorePlace points that port at the device in the port map. After that the options show the port,
 * not the device entry.
 */
#include "pos/options/TilloraPrinterChoices.h"

#include "foundation/Qorvinifile.h"
#include "printing/Qorvserial.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

constexpr int kFirstParallelPlace = 0;
constexpr int kLastParallelPlace = 1;

// The number after `prefix` in a device name; -1 when the name is not of that kind.
int DeviceNumber(const std::string& name, const std::string& prefix) {
  // A name equal to the bare prefix is turned away too, so std::stoi below never gets an empty
  // string.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = name.substr(prefix.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  // At most six digits are accepted, which keeps std::stoi from overflowing and throwing; "ttyS12"
  // with prefix "ttyS" gives 12.
  return digits.size() > 6 ? -1 : std::stoi(digits);
}

std::vector<std::string> DevicesOfKind(const std::filesystem::path& folder,
                                       const std::string& prefix) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code failure;
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception, so a missing usb folder just adds no devices.
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
    const int number = DeviceNumber(entry.path().filename().string(), prefix);
    if (number >= 0) found.emplace_back(number, entry.path().string());
  }
  // Pairs sort by number first, so ttyS2 comes before ttyS10, which sorting by path would reverse.
  std::sort(found.begin(), found.end());
  std::vector<std::string> devices;
  for (auto& [number, path] : found) devices.push_back(std::move(path));
  return devices;
}

std::string PlaceName(int place) {
  return PortName(COptionsContainer::PortOfPrinterIndex(place, -1));
}

}  // namespace

std::vector<std::string> ListPrinterDevices(const std::string& deviceRoot) {
  const std::filesystem::path root(deviceRoot);
  std::vector<std::string> devices;
  for (const auto& [folder, prefix] :
       {std::pair(root, "ttyS"), std::pair(root, "ttyUSB"), std::pair(root / "usb", "lp")}) {
    std::vector<std::string> kind = DevicesOfKind(folder, prefix);
    devices.insert(devices.end(), kind.begin(), kind.end());
  }
  return devices;
}

CTilloraPrinterChoices::CTilloraPrinterChoices(std::vector<std::string> systemPrinters,
                                               std::vector<std::string> devices) {
  for (int place = 0; place <= COptionsContainer::kLastPortIndex; ++place)
    m_Places.push_back(PlaceName(place));
  m_Places.insert(m_Places.end(), systemPrinters.begin(), systemPrinters.end());
  // From this index on the entries are devices; StorePlace relies on it to tell them from ports
  // and system printers.
  m_FirstDevice = static_cast<int>(m_Places.size());
  m_Places.insert(m_Places.end(), devices.begin(), devices.end());
}

bool CTilloraPrinterChoices::LoadModels(const std::string& modelFile, std::string& error) {
  CQorvIniFile file;
  if (!file.Open(modelFile, false, error)) {
    // A failed open also drops the models of an earlier load, so Models() does not show a stale
    // list.
    m_Models.FreeAll();
    return false;
  }
  return LoadPosPrinterModels(file, m_Models, error);
}

int CTilloraPrinterChoices::ModelIndex(const COptionsContainer& options) const {
  for (int index = 0; index < m_Models.GetCount(); ++index)
    if (m_Models.Get(index)->Section == options.PrinterSettings.Section) return index;
  // This is also the answer when no models are loaded, so check the count before using the index.
  return 0;
}

int CTilloraPrinterChoices::PlaceIndex(const COptionsContainer& options) const {
  if (options.UsesPrinterPort()) return options.PrinterPortIndex;
  const auto titled = std::find(m_Places.begin(), m_Places.end(), options.PrinterTitle);
  return titled == m_Places.end() ? -1 : static_cast<int>(titled - m_Places.begin());
}

void CTilloraPrinterChoices::StorePlace(int place, COptionsContainer& options) const {
  if (place < 0 || place >= static_cast<int>(m_Places.size())) return;
  CQorvSerialCommSettings& serial = options.SerialSettings;
  if (place >= m_FirstDevice) {
    const std::string& device = m_Places[place];
    // The device's index is replaced by a port's, which lies below m_FirstDevice, so the lines
    // after this block store it like a port chosen directly.
    place = DevicePort(device, serial.PortMap);
    if (serial.PortMap.GetDevicePath(PlaceName(place)) != device)
      serial.PortMap.SetDevicePath(PlaceName(place), device);
  }
  options.PrinterPortIndex = place;
  options.PrinterTitle = m_Places[place];
  serial.Port = COptionsContainer::PortOfPrinterIndex(place, serial.Port);
}

int CTilloraPrinterChoices::DevicePort(const std::string& device, const CQorvPortMap& map) const {
  const bool parallel = device.find("/usb/lp") != std::string::npos;
  const int first = parallel ? kFirstParallelPlace : kFirstSerialEntry;
  const int last = parallel ? kLastParallelPlace : COptionsContainer::kLastPortIndex;
  // A port already mapped to the device wins, so storing the same device again does not use up a
  // second port.
  for (int place = first; place <= last; ++place)
    if (map.GetDevicePath(PlaceName(place)) == device) return place;
  // A port counts as free while its path equals the one in a default-constructed map.
  const CQorvPortMap usual;
  // The search runs downwards and leaves out `first`, which is returned untested when no other
  // port is free; StorePlace then remaps it. For a USB printer, place 1 is tried and place 0 is
  // the fallback.
  for (int place = last; place > first; --place) {
    const std::string name = PlaceName(place);
    if (map.GetDevicePath(name) == usual.GetDevicePath(name)) return place;
  }
  return first;
}

int CTilloraPrinterChoices::PrintCopiesIndex(const std::string& printCopies) {
  return TilloraPrintCopiesCount(printCopies);
}

std::string CTilloraPrinterChoices::PrintCopiesText(int index) {
  // Any index outside the table, -1 included, gives the text of entry 0.
  return index >= 1 && index < static_cast<int>(std::size(kTilloraPrintCopies))
             ? kTilloraPrintCopies[index]
             : kTilloraPrintCopies[0];
}
