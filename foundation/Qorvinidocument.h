#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines of an INI file with lookups that ignore ASCII case. Lines that are neither
// section headers nor key lines are kept as they are.
class CQorvIniDocument {
 public:
  static CQorvIniDocument Parse(std::string_view text);
  std::string Serialize() const;

  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool EraseSection(std::string_view section);

 private:
  struct Line {
    std::string text;     // the line as read or written
    std::string section;  // the section this line belongs to (or heads)
    std::string key;      // for key lines
    std::string value;    // for key lines
    bool isHeader = false;
    bool isKey = false;
  };
  // Index of the key line, or npos.
  size_t FindKey(std::string_view section, std::string_view key) const;

  std::vector<Line> m_Lines;
};
