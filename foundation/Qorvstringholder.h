#pragma once

#include "foundation/Qorvlock.h"

#include <string>
#include <string_view>
#include <vector>

// One owned text behind a lock, readable and writable from any thread.
class CQorvSyncWideString {
 public:
  bool Set(std::string_view text);
  // A copy made under the lock; empty when never set.
  std::string Get();
  void Clear();

 private:
  CQorvLock m_Lock;
  std::string m_Text;
};

// The 8-bit twin holds bytes in a code page rather than UTF-8.
using CQorvSyncAnsiString = CQorvSyncWideString;

// A list of texts with range-checked access.
class CQorvStringList {
 public:
  void Clear() { m_Items.clear(); }
  bool Add(std::string_view text);
  int32_t GetCount() const { return static_cast<int32_t>(m_Items.size()); }
  // Empty text for an index outside 0 to count - 1.
  std::string Get(int32_t index) const;

 private:
  std::vector<std::string> m_Items;
};
