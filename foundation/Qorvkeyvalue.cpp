#include "foundation/Qorvkeyvalue.h"

#include "foundation/Qorvmath.h"
#include "foundation/Qorvstrings.h"

namespace {

// A text of two or more characters enclosed in double quotation marks loses them and is
// unescaped; anything else stays as it is.
std::string Unquote(const std::string& text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
  return CQorvStrings::Unescape(std::string_view(text).substr(1, text.size() - 2));
}

}  // namespace

bool CQorvKeyValueContainer::SetValue(std::string_view key, const CQorvVariant& value) {
  const auto found = m_Map.find(key);
  if (found != m_Map.end())
    found->second = value;
  else
    m_Map.emplace(std::string(key), value);
  return true;
}

bool CQorvKeyValueContainer::GetValue(std::string_view key, CQorvVariant& value) const {
  const auto found = m_Map.find(key);
  if (found == m_Map.end()) return false;
  value = found->second;
  return true;
}

std::string CQorvKeyValueContainer::GetString(std::string_view key) const {
  const auto found = m_Map.find(key);
  return found == m_Map.end() ? std::string() : found->second.AsString();
}

std::string CQorvKeyValueContainer::GetUtf8(std::string_view key) const {
  return CQorvStrings::FromUtf8(GetString(key));
}

int32_t CQorvKeyValueContainer::GetInt(std::string_view key, int32_t defaultValue) const {
  const auto found = m_Map.find(key);
  return found == m_Map.end() ? defaultValue : found->second.AsInt();
}

double CQorvKeyValueContainer::GetFloat(std::string_view key, double defaultValue) const {
  const auto found = m_Map.find(key);
  return found == m_Map.end() ? defaultValue : found->second.AsFloat();
}

bool CQorvKeyValueContainer::Contains(std::string_view key) const {
  return m_Map.find(key) != m_Map.end();
}

void CQorvKeyValueContainer::Remove(std::string_view key) {
  const auto found = m_Map.find(key);
  if (found == m_Map.end()) return;
  if (m_Cursor == found) ++m_Cursor;
  m_Map.erase(found);
}

void CQorvKeyValueContainer::Clear() {
  m_Map.clear();
  m_Cursor = m_Map.end();
}

void CQorvKeyValueContainer::Next() {
  if (m_Cursor != m_Map.end()) ++m_Cursor;
}

bool CQorvKeyValueContainer::GetCurrent(std::string& key, CQorvVariant& value) const {
  if (IsEnd()) return false;
  key = m_Cursor->first;
  value = m_Cursor->second;
  return true;
}

bool CQorvKeyValueContainer::GetKeys(bool ascending, std::vector<std::string>& keys) const {
  keys.clear();
  if (m_Map.size() <= 1) {
    for (const auto& entry : m_Map) keys.push_back(entry.first);
    return true;
  }
  std::vector<CQorvNameValueItem> items;
  items.reserve(m_Map.size());
  for (const auto& [key, value] : m_Map) items.push_back({key, value.AsString()});
  const int direction = ascending ? 1 : -1;
  const bool sorted = CQorvMath::QuickSort(
      items, [direction](const CQorvNameValueItem& a, const CQorvNameValueItem& b) {
        int order = CQorvStrings::CompareOrdinal(a.name, b.name);
        if (order == 0) order = CQorvStrings::CompareOrdinal(a.value, b.value);
        return order * direction;
      });
  for (auto& item : items) keys.push_back(std::move(item.name));
  return sorted;
}

void CQorvKeyValueContainer::ToQueryString(CQorvStream& stream) const {
  stream.Clear();
  stream.WriteBytes(ToQueryString());
}

std::string CQorvKeyValueContainer::ToQueryString() const {
  std::string query;
  for (const auto& [key, value] : m_Map) {
    if (key.empty()) continue;
    if (!query.empty()) query += '&';
    query += key;
    query += '=';
    query += CQorvStrings::UrlEncode(value.AsString());
  }
  return query;
}

void CQorvKeyValueContainer::AddRecord(const std::string& record, bool unquote) {
  if (record.starts_with(";;;")) return;
  const size_t equals = CQorvStrings::FindOutsideQuotes(record, "=");
  if (equals == std::string::npos) return;
  std::string key = record.substr(0, equals);
  std::string value = record.substr(equals + 1);
  if (unquote) {
    key = Unquote(key);
    value = Unquote(value);
  }
  SetValue(key, CQorvVariant(value));
}

bool CQorvKeyValueContainer::LoadRecords(bool append, CQorvStream& stream, bool unquote,
                                         bool lineMode, char delimiter) {
  if (!append) Clear();
  stream.Seek(0, 0);
  std::string record;
  while (lineMode ? stream.ReadLine(true, record, kMaxRecord)
                  : stream.ReadRecord(delimiter, record, kMaxRecord))
    AddRecord(record, unquote);
  return true;
}

bool CQorvKeyValueContainer::LoadFromStream(bool append, CQorvStream& stream, bool unquote) {
  return LoadRecords(append, stream, unquote, true, '\0');
}

bool CQorvKeyValueContainer::LoadFromStreamDelimited(bool append, CQorvStream& stream, bool unquote,
                                                     char delimiter) {
  return LoadRecords(append, stream, unquote, false, delimiter);
}

bool CQorvKeyValueContainer::LoadFromFile(bool append, const std::string& path, bool unquote) {
  CQorvStream stream;
  if (!stream.LoadFromFile(path)) {
    if (!append) Clear();
    return false;
  }
  return LoadFromStream(append, stream, unquote);
}

void CQorvKeyValueContainer::SaveToStream(CQorvStream& stream, bool quoted) const {
  for (const auto& [key, value] : m_Map) {
    if (key.empty()) continue;
    const std::string line = quoted ? "\"" + key + "\"=\"" + value.AsString() + "\"\r\n"
                                    : key + "=" + value.AsString() + "\r\n";
    stream.WriteUtf8(line);
  }
}

bool CQorvKeyValueContainer::SaveToFile(const std::string& path, bool byteOrderMark) const {
  CQorvStream stream;
  SaveToStream(stream, true);
  return stream.SaveToFile(path, byteOrderMark);
}
