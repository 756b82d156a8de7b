#include "data/Qorvpagerquery.h"

#include "data/Qorvtsql.h"
#include "foundation/Qorvlocale.h"

#include <algorithm>

CQorvTPagerQuery::CQorvTPagerQuery(CQorvTSql* session, CQorvTSqlConnection* connection,
                                   CQorvPager* pager)
    : CQorvTSqlQuery(session, connection), m_Pager(pager) {}

bool CQorvTPagerQuery::IsReady(std::string& error) const {
  if (HasConnection() && m_Pager && GetSession()) return true;
  error = Translate("Null pointer assigned.");
  return false;
}

bool CQorvTPagerQuery::PagesOnClient() const {
  return !m_Pager->IsEmpty() && !GetSession()->SupportsLimit();
}

bool CQorvTPagerQuery::Open(std::string& error) {
  if (!IsReady(error)) return false;
  const std::string text = GetSqlText();
  if (m_PagedText.empty() || text != m_PagedText) m_CallerSql = text;
  const bool counted = m_Pager->IsEmpty() || CountRows(error);
  std::string paged = m_CallerSql;
  if (!m_OrderClause.empty()) paged += " " + m_OrderClause;
  paged += " " + GetSession()->LimitClause(*m_Pager);
  ClearSql();
  AddSql(counted ? paged : m_CallerSql);
  m_PagedText = counted ? paged : std::string();
  if (!counted) return false;
  if (CQorvTSqlQuery::Open(error) && (!PagesOnClient() || First(error))) {
    if (m_Pager->IsEmpty()) m_Pager->SetTotal(RowNumber());
    return true;
  }
  // All rows asked for: a failure leaves the caller's statement, as a failed count does.
  if (m_Pager->IsEmpty()) {
    ClearSql();
    AddSql(m_CallerSql);
    m_PagedText.clear();
  }
  return false;
}

bool CQorvTPagerQuery::CountRows(std::string& error) {
  ClearSql();
  AddSql("SELECT COUNT(*) AS sum_count FROM(" + m_CallerSql + ") TMP_CURSOR");
  if (!CQorvTSqlQuery::Open(error)) return false;
  m_Pager->SetTotal(GetInt("sum_count"));
  return !TakeFieldError(error);
}

bool CQorvTPagerQuery::First(std::string& error) {
  if (!IsReady(error) || !CQorvTSqlQuery::First(error)) return false;
  if (!PagesOnClient()) return true;
  while (!CQorvTSqlQuery::Eof() && RowNumber() <= m_Pager->FirstIndex()) {
    if (!CQorvTSqlQuery::Next(error)) return false;
  }
  return true;
}

bool CQorvTPagerQuery::Next(std::string& error) {
  if (!IsReady(error) || !CQorvTSqlQuery::Next(error)) return false;
  // All rows asked for: the total grows with the rows read (First reads from the top again).
  if (m_Pager->IsEmpty()) m_Pager->SetTotal(std::max(m_Pager->Total(), RowNumber()));
  return true;
}

bool CQorvTPagerQuery::Eof() const {
  if (!HasConnection() || !m_Pager || CQorvTSqlQuery::Eof()) return true;
  return PagesOnClient() && RowNumber() > m_Pager->EndIndex();
}
