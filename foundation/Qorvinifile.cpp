#include "foundation/Qorvinifile.h"

#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinidocument.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"

namespace {

constexpr const char* kAbsentMarker = "!<NULL>!";

bool LoadDocument(const std::string& path, CQorvIniDocument& document) {
  CQorvStream stream;
  if (!stream.LoadFromFile(path)) return false;
  document = CQorvIniDocument::Parse(stream.View());
  return true;
}

}  // namespace

CQorvIniFile::CQorvIniFile(bool buffered) : m_Buffered(buffered) {}

CQorvIniFile::~CQorvIniFile() {
  Close();
}

bool CQorvIniFile::Open(const std::string& path, bool createIfMissing, std::string& error) {
  Close();
  const std::string expanded = CQorvFileLib::ExpandFileName(path);
  const bool exists = CQorvFileLib::FileExists(expanded);
  if (!exists && !createIfMissing) {
    error = FormatMessageText("CQorvFileLib->File \"%s\" not exist.", {expanded});
    return false;
  }
  auto document = std::make_unique<CQorvIniDocument>();
  if (exists && !LoadDocument(expanded, *document)) {
    error = FormatMessageText("CQorvFileLib->Load file \"%s\" failed.", {expanded});
    return false;
  }
  m_Document = std::move(document);
  m_Path = expanded;
  m_Modified = false;
  return true;
}

void CQorvIniFile::Close() {
  if (!IsOpen()) return;
  if (m_Buffered && m_Modified) Store(*m_Document);
  m_Document.reset();
  m_Path.clear();
  m_Modified = false;
}

CQorvIniDocument& CQorvIniFile::Document() {
  if (!m_Buffered) {
    CQorvIniDocument current;
    if (LoadDocument(m_Path, current)) *m_Document = std::move(current);
  }
  return *m_Document;
}

bool CQorvIniFile::Store(const CQorvIniDocument& document) {
  return CQorvFileLib::WriteFileAtomic(m_Path, document.Serialize());
}

void CQorvIniFile::ReadSections(std::vector<std::string>& sections, const std::string& key) {
  if (!IsOpen()) return;
  sections.clear();
  CQorvIniDocument& document = Document();
  for (const auto& section : document.Sections())
    if (key.empty() || document.Get(section, key)) sections.push_back(section);
}

void CQorvIniFile::ReadSection(const std::string& section, std::vector<std::string>& keys) {
  keys.clear();
  if (IsOpen()) keys = Document().Keys(section);
}

std::string CQorvIniFile::ReadString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) {
  if (!IsOpen()) return defaultValue;
  return Document().Get(section, key).value_or(defaultValue);
}

bool CQorvIniFile::WriteString(const std::string& section, const std::string& key,
                               const std::string& value) {
  if (!IsOpen()) return false;
  const std::string current = ReadString(section, key, kAbsentMarker);
  if (current != kAbsentMarker && current == value) return true;
  if (m_Buffered) {
    m_Document->Set(section, key, value);
    m_Modified = true;
    return true;
  }
  CQorvIniDocument changed = Document();
  changed.Set(section, key, value);
  if (!Store(changed)) return false;
  *m_Document = std::move(changed);
  return true;
}

bool CQorvIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) {
  return ReadString(section, key, defaultValue ? "true" : "false") == "true";
}

int CQorvIniFile::ReadInt(const std::string& section, const std::string& key, int defaultValue) {
  int64_t value = 0;
  const std::string text = ReadString(section, key, std::to_string(defaultValue));
  if (!CQorvStrings::TryParseInt64(text, value) || value < INT32_MIN || value > INT32_MAX)
    return defaultValue;
  return static_cast<int>(value);
}

bool CQorvIniFile::EraseSection(const std::string& section) {
  if (!IsOpen() || !Document().EraseSection(section)) return false;
  m_Modified = true;
  if (!m_Buffered) Store(*m_Document);
  return true;
}
