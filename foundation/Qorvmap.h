#pragma once

#include "foundation/Qorvstrings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Map comparators. Text keys compare in UTF-16 code-unit order although they are stored as
// UTF-8; the ignore-case order folds only A to Z.
struct WSTR_LESS {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return CQorvStrings::CompareOrdinal(a, b) < 0;
  }
};

struct WSTR_IGNORE_CASE_LESS {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return CQorvStrings::CompareIgnoreAsciiCase(a, b) < 0;
  }
};

struct INT64_LESS {
  bool operator()(int64_t a, int64_t b) const { return a < b; }
};

// An ordered map from a key to an owned object, with one iteration cursor. An object put in
// is destroyed when it is replaced, removed with the delete flag, or cleared. Removing the
// entry under the cursor moves the cursor to the next entry.
template <typename Key, typename T, typename Less>
class CQorvObjectMap {
 public:
  CQorvObjectMap() = default;
  virtual ~CQorvObjectMap() = default;
  CQorvObjectMap(const CQorvObjectMap&) = delete;
  CQorvObjectMap& operator=(const CQorvObjectMap&) = delete;

  // An existing key gets the new object; the old one, if different, is destroyed.
  bool Add(const Key& key, T* object) {
    auto found = m_Map.find(key);
    if (found == m_Map.end()) {
      m_Map.emplace(key, std::unique_ptr<T>(object));
    } else if (found->second.get() != object) {
      found->second.reset(object);
    }
    return true;
  }
  template <typename K>
  T* Find(const K& key) const {
    const auto found = m_Map.find(key);
    return found == m_Map.end() ? nullptr : found->second.get();
  }
  // Without the delete flag the object is handed back to the caller.
  template <typename K>
  T* Remove(const K& key, bool destroy) {
    const auto found = m_Map.find(key);
    if (found == m_Map.end()) return nullptr;
    T* object = destroy ? nullptr : found->second.release();
    if (m_Cursor == found) ++m_Cursor;
    m_Map.erase(found);
    return object;
  }
  void Clear() {
    m_Map.clear();
    m_Cursor = m_Map.end();
  }
  // Empties the map without destroying the objects.
  void DetachAll() {
    for (auto& [key, object] : m_Map) static_cast<void>(object.release());
    Clear();
  }
  bool GetNames(std::vector<Key>& names) const {
    names.clear();
    for (const auto& entry : m_Map) names.push_back(entry.first);
    return true;
  }
  int32_t GetCount() const { return static_cast<int32_t>(m_Map.size()); }
  bool IsEmpty() const { return m_Map.empty(); }

  void First() { m_Cursor = m_Map.begin(); }
  bool IsEnd() const { return m_Cursor == m_Map.end(); }
  void Next() {
    if (m_Cursor != m_Map.end()) ++m_Cursor;
  }
  Key CurrentName() const { return IsEnd() ? Key() : m_Cursor->first; }
  T* CurrentObject() const { return IsEnd() ? nullptr : m_Cursor->second.get(); }

 private:
  using Map = std::map<Key, std::unique_ptr<T>, Less>;
  Map m_Map;
  typename Map::iterator m_Cursor = m_Map.end();
};

// Empty names are refused.
template <typename T, typename Less>
class CQorvTextObjectMap : public CQorvObjectMap<std::string, T, Less> {
 public:
  bool Add(const std::string& name, T* object) {
    if (name.empty()) return false;
    return CQorvObjectMap<std::string, T, Less>::Add(name, object);
  }
};

template <typename T>
using CQorvNameObjectMap = CQorvTextObjectMap<T, WSTR_LESS>;
template <typename T>
using CQorvNameIgnoreCaseObjectMap = CQorvTextObjectMap<T, WSTR_IGNORE_CASE_LESS>;
template <typename T>
using CQorvIdObjectMap = CQorvObjectMap<int64_t, T, INT64_LESS>;

// Text keys to text values, both private copies.
class CQorvStringMap {
 public:
  bool Set(const std::string& key, const std::string& value) {
    m_Map[key] = value;
    return true;
  }
  bool Get(std::string_view key, std::string& value) const {
    const auto found = m_Map.find(key);
    value = found == m_Map.end() ? std::string() : found->second;
    return found != m_Map.end();
  }
  void Clear() { m_Map.clear(); }

 private:
  std::map<std::string, std::string, WSTR_LESS> m_Map;
};

struct CQorvNameValueItem {
  std::string name;
  std::string value;
};
