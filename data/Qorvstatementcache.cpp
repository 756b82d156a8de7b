/*
 * Lends compiled statements to queries by moving them out of the list under the lock, and takes
 * them back through Keep.
 */
#include "data/Qorvstatementcache.h"

#include <algorithm>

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
  compiled.Statement->Reset();
  // Declared before the lock so that it is destroyed after the unlock: the evicted statement is
  // finalized without holding up other threads.
  CQorvCompiledStatement evicted;
  std::lock_guard lock(m_Lock);
  if (std::any_of(m_Kept.begin(), m_Kept.end(), [&compiled](const CQorvCompiledStatement& kept) {
        return kept.Sql == compiled.Sql;
      }))
    return;
  if (m_Kept.size() >= kCapacity) {
    evicted = std::move(m_Kept.front());
    m_Kept.erase(m_Kept.begin());
  }
  m_Kept.push_back(std::move(compiled));
}

void CQorvStatementCache::Clear() {
  std::vector<CQorvCompiledStatement> kept;
  {
    std::lock_guard lock(m_Lock);
    // Only the swap needs the lock; the statements are finalized after it, when kept goes out of
    // scope.
    kept.swap(m_Kept);
  }
}
