#include "data/Qorvpagerquery.h"

#include "data/Qorvtsql.h"
#include "foundation/Qorvlocale.h"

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
  ClearSql();
  AddSql("SELECT COUNT(*) AS sum_count FROM(" + m_CallerSql + ") TMP_CURSOR");
  bool counted = CQorvTSqlQuery::Open(error);
  if (counted) {
    m_Pager->SetTotal(GetInt("sum_count"));
    counted = !TakeFieldError(error);
  }
  std::string paged = m_CallerSql;
  if (!m_OrderClause.empty()) paged += " " + m_OrderClause;
  paged += " " + GetSession()->LimitClause(*m_Pager);
  ClearSql();
  AddSql(counted ? paged : m_CallerSql);
  m_PagedText = counted ? paged : std::string();
  return counted && CQorvTSqlQuery::Open(error) && (!PagesOnClient() || First(error));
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
  return IsReady(error) && CQorvTSqlQuery::Next(error);
}

bool CQorvTPagerQuery::Eof() const {
  if (!HasConnection() || !m_Pager || CQorvTSqlQuery::Eof()) return true;
  return PagesOnClient() && RowNumber() > m_Pager->EndIndex();
}
