#pragma once

#include "data/Qorvsqlstatement.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A compiled statement with the text it was compiled from.
struct CQorvCompiledStatement {
  std::string Sql;
  std::unique_ptr<CQorvSqlStatement> Statement;
};

// The compiled statements of one engine connection that no query uses now, found by their
// text. A query takes one out while it uses it and gives it back, reset, when it is done, so a
// statement run again and again on a connection is compiled once. Holds a few of the latest;
// the oldest is finalized to make room. Any thread may call.
class CQorvStatementCache {
 public:
  static constexpr size_t kCapacity = 16;

  // False when no statement of that text is kept.
  bool Take(std::string_view sql, CQorvCompiledStatement& compiled);
  // Resets the statement and keeps it, unless one of the same text is kept already.
  void Keep(CQorvCompiledStatement compiled);
  // Finalizes every kept statement; the connection can then close at once.
  void Clear();

 private:
  std::mutex m_Lock;  // guards m_Kept
  // Oldest first.
  std::vector<CQorvCompiledStatement> m_Kept;
};
