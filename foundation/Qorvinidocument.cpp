#include "foundation/Qorvinidocument.h"

#include "foundation/Qorvstrings.h"

namespace {

std::string StripQuotes(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The value as its line holds it: enclosed in double quotation marks when reading would change
// it (blanks at its ends are trimmed, one pair of matching quotation marks is removed).
std::string StoredValue(std::string_view value) {
  const std::string text(value);
  if (CQorvStrings::TrimView(value) == value && StripQuotes(text) == text) return text;
  return "\"" + text + "\"";
}

bool IsComment(std::string_view trimmed) {
  return trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#';
}

}  // namespace

CQorvIniDocument CQorvIniDocument::Parse(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  CQorvIniDocument document;
  std::string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string raw(text.substr(start, end - start));
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line{raw, section, {}, {}, false, false};
    const std::string trimmed = CQorvStrings::Trim(raw);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.find(']') != std::string::npos) {
      section = CQorvStrings::Trim(std::string_view(trimmed).substr(1, trimmed.find(']') - 1));
      line.section = section;
      line.isHeader = true;
    } else if (!IsComment(trimmed) && trimmed.find('=') != std::string::npos) {
      const size_t equals = trimmed.find('=');
      line.key = CQorvStrings::Trim(std::string_view(trimmed).substr(0, equals));
      line.value = StripQuotes(CQorvStrings::Trim(std::string_view(trimmed).substr(equals + 1)));
      line.isKey = true;
    }
    document.m_Lines.push_back(std::move(line));
  }
  return document;
}

std::string CQorvIniDocument::Serialize() const {
  std::string text;
  for (const Line& line : m_Lines) text += line.text + "\r\n";
  return text;
}

std::vector<std::string> CQorvIniDocument::Sections() const {
  std::vector<std::string> sections;
  for (const Line& line : m_Lines) {
    if (!line.isHeader) continue;
    bool seen = false;
    for (const auto& name : sections)
      seen = seen || CQorvStrings::SameTextAscii(name, line.section);
    if (!seen) sections.push_back(line.section);
  }
  return sections;
}

std::vector<std::string> CQorvIniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  for (const Line& line : m_Lines)
    if (line.isKey && CQorvStrings::SameTextAscii(line.section, section)) keys.push_back(line.key);
  return keys;
}

size_t CQorvIniDocument::FindKey(std::string_view section, std::string_view key) const {
  for (size_t i = 0; i < m_Lines.size(); ++i) {
    const Line& line = m_Lines[i];
    if (line.isKey && CQorvStrings::SameTextAscii(line.section, section) &&
        CQorvStrings::SameTextAscii(line.key, key))
      return i;
  }
  return std::string::npos;
}

std::optional<std::string> CQorvIniDocument::Get(std::string_view section,
                                                 std::string_view key) const {
  const size_t at = FindKey(section, key);
  if (at == std::string::npos) return std::nullopt;
  return m_Lines[at].value;
}

void CQorvIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Line line{std::string(key) + "=" + StoredValue(value),
            std::string(section),
            std::string(key),
            std::string(value),
            false,
            true};
  const size_t at = FindKey(section, key);
  if (at != std::string::npos) {
    line.section = m_Lines[at].section;
    line.key = m_Lines[at].key;
    line.text = line.key + "=" + StoredValue(line.value);
    m_Lines[at] = std::move(line);
    return;
  }
  // After the last line of the section, or in a new section at the end.
  size_t insertAt = std::string::npos;
  for (size_t i = 0; i < m_Lines.size(); ++i)
    if (CQorvStrings::SameTextAscii(m_Lines[i].section, section) &&
        (m_Lines[i].isHeader || m_Lines[i].isKey))
      insertAt = i + 1;
  if (insertAt == std::string::npos) {
    m_Lines.push_back(
        {"[" + std::string(section) + "]", std::string(section), {}, {}, true, false});
    insertAt = m_Lines.size();
  }
  m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

bool CQorvIniDocument::EraseSection(std::string_view section) {
  const size_t before = m_Lines.size();
  std::erase_if(m_Lines, [section](const Line& line) {
    return (line.isHeader || line.isKey) && CQorvStrings::SameTextAscii(line.section, section);
  });
  return m_Lines.size() != before;
}
