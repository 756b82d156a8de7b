#pragma once

#include "foundation/Qorvmap.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvvariant.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Text keys (ordinal UTF-16 order) to variant values, with one iteration cursor, and the
// key-value text format:
//   plain form   key=value CR LF
//   quoted form  "key"="value" CR LF  (nothing inside is escaped when written)
// Reading takes records of at most 8192 bytes, skips ";;;" comments, splits at the first "="
// outside /* */ comments and double-quoted runs, and optionally unquotes and unescapes.
class CQorvKeyValueContainer {
 public:
  static constexpr uint32_t kMaxRecord = 8192;

  CQorvKeyValueContainer() = default;
  virtual ~CQorvKeyValueContainer() = default;
  CQorvKeyValueContainer(const CQorvKeyValueContainer&) = delete;
  CQorvKeyValueContainer& operator=(const CQorvKeyValueContainer&) = delete;

  bool SetValue(std::string_view key, const CQorvVariant& value);
  bool GetValue(std::string_view key, CQorvVariant& value) const;
  std::string GetString(std::string_view key) const;
  std::string GetUtf8(std::string_view key) const;
  int32_t GetInt(std::string_view key, int32_t defaultValue) const;
  double GetFloat(std::string_view key, double defaultValue) const;
  bool Contains(std::string_view key) const;
  void Remove(std::string_view key);
  void Clear();
  bool IsEmpty() const { return m_Map.empty(); }
  int32_t GetCount() const { return static_cast<int32_t>(m_Map.size()); }

  void First() { m_Cursor = m_Map.begin(); }
  bool IsEnd() const { return m_Cursor == m_Map.end(); }
  void Next();
  bool GetCurrent(std::string& key, CQorvVariant& value) const;

  // Keys sorted by key and then value, ascending or descending.
  bool GetKeys(bool ascending, std::vector<std::string>& keys) const;
  // "k1=v1&k2=v2" in key order, values URL-encoded; entries with an empty key skipped.
  void ToQueryString(CQorvStream& stream) const;
  std::string ToQueryString() const;

  // Reads line records; `append` keeps what is there.
  bool LoadFromStream(bool append, CQorvStream& stream, bool unquote);
  // Reads records ended by `delimiter`.
  bool LoadFromStreamDelimited(bool append, CQorvStream& stream, bool unquote, char delimiter);
  bool LoadFromFile(bool append, const std::string& path, bool unquote);
  void SaveToStream(CQorvStream& stream, bool quoted) const;
  bool SaveToFile(const std::string& path, bool byteOrderMark) const;

 private:
  using Map = std::map<std::string, CQorvVariant, WSTR_LESS>;
  bool LoadRecords(bool append, CQorvStream& stream, bool unquote, bool lineMode, char delimiter);
  void AddRecord(const std::string& record, bool unquote);

  Map m_Map;
  Map::const_iterator m_Cursor = m_Map.end();
};
