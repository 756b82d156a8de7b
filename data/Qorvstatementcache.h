#pragma once

#include "foundation/Qorvmap.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

struct CQorvStatementFree {
  void operator()(sqlite3_stmt* statement) const;
};

// A compiled statement with what a query looks up in it, so that neither is worked out again
// when the same text runs again.
struct CQorvCompiledStatement {
  std::string Sql;
  std::unique_ptr<sqlite3_stmt, CQorvStatementFree> Statement;
  // The column of each result name (without case; the first of equal names), as of the
  // engine's Reprepares-th compilation: a schema change recompiles the statement when it runs.
  std::map<std::string, int, WSTR_IGNORE_CASE_LESS> Fields;
  int Reprepares = 0;
  // The name of parameter n + 1 without its ":", "@" or "$".
  std::vector<std::string> Params;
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
