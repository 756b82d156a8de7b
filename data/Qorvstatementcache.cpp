#include "data/Qorvstatementcache.h"

#include <sqlite3.h>

#include <algorithm>

void CQorvStatementFree::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

bool CQorvStatementCache::Take(std::string_view sql, CQorvCompiledStatement& compiled) {
  std::lock_guard lock(m_Lock);
  const auto found =
      std::find_if(m_Kept.begin(), m_Kept.end(),
                   [sql](const CQorvCompiledStatement& kept) { return kept.Sql == sql; });
  if (found == m_Kept.end()) return false;
  compiled = std::move(*found);
  m_Kept.erase(found);
  return true;
}

void CQorvStatementCache::Keep(CQorvCompiledStatement compiled) {
  if (!compiled.Statement) return;
  // A statement kept unreset would hold its read snapshot and the values bound to it.
  sqlite3_reset(compiled.Statement.get());
  sqlite3_clear_bindings(compiled.Statement.get());
  std::lock_guard lock(m_Lock);
  if (std::any_of(m_Kept.begin(), m_Kept.end(), [&compiled](const CQorvCompiledStatement& kept) {
        return kept.Sql == compiled.Sql;
      }))
    return;
  if (m_Kept.size() >= kCapacity) m_Kept.erase(m_Kept.begin());
  m_Kept.push_back(std::move(compiled));
}

void CQorvStatementCache::Clear() {
  std::lock_guard lock(m_Lock);
  m_Kept.clear();
}
