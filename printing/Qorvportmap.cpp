#include "printing/Qorvportmap.h"

#include "foundation/Qorvstrings.h"

#include <string>
#include <vector>

CQorvPortMap::CQorvPortMap(std::string_view text) {
  FromText(text);
}

void CQorvPortMap::SetDevicePath(std::string_view portName, std::string_view path) {
  const std::string name = CQorvStrings::UpperAscii(CQorvStrings::Trim(portName));
  const std::string device = CQorvStrings::Trim(path);
  if (name.empty()) return;
  if (device.empty())
    m_Paths.erase(name);
  else
    m_Paths[name] = device;
}

std::string CQorvPortMap::GetDevicePath(std::string_view portName) const {
  const std::string name = CQorvStrings::UpperAscii(CQorvStrings::Trim(portName));
  const auto found = m_Paths.find(name);
  return found != m_Paths.end() ? found->second : DefaultDevicePath(name);
}

void CQorvPortMap::FromText(std::string_view text) {
  m_Paths.clear();
  std::vector<std::string> entries;
  CQorvStrings::SplitText(text, ";", entries);
  for (const auto& entry : entries) {
    const size_t equals = entry.find('=');
    if (equals != std::string::npos)
      SetDevicePath(std::string_view(entry).substr(0, equals),
                    std::string_view(entry).substr(equals + 1));
  }
}

std::string CQorvPortMap::ToText() const {
  std::string text;
  for (const auto& [name, path] : m_Paths) {
    if (!text.empty()) text += ';';
    text += name + "=" + path;
  }
  return text;
}

std::string CQorvPortMap::DefaultDevicePath(const std::string& upperName) {
  if (upperName == "LPT1") return "/dev/lp0";
  if (upperName == "LPT2") return "/dev/lp1";
  if (upperName.size() < 4 || upperName.size() > 5 || upperName.compare(0, 3, "COM") != 0 ||
      upperName[3] == '0')
    return "";
  int number = 0;
  for (size_t i = 3; i < upperName.size(); ++i) {
    if (upperName[i] < '0' || upperName[i] > '9') return "";
    number = number * 10 + (upperName[i] - '0');
  }
  if (number <= 16) return "/dev/ttyS" + std::to_string(number - 1);
  return "";
}
