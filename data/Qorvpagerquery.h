#pragma once

#include "data/Qorvpager.h"
#include "data/Qorvsqlquery.h"

#include <string>

// A query that fetches one page of its statement: Open first counts the statement's rows into
// the pager's total, then runs the statement with the order clause and the dialect's paging
// clause. Dialects without a paging clause skip to the page on the client. When the pager asks
// for all rows (size 0 or less) nothing is counted ahead: the total is the number of rows read
// so far, all of them once the query reaches its end. The pager belongs to the caller and
// outlives the query.
class CQorvTPagerQuery : public CQorvTSqlQuery {
 public:
  CQorvTPagerQuery(CQorvTSql* session, CQorvTSqlConnection* connection, CQorvPager* pager);

  CQorvPager* GetPager() const { return m_Pager; }
  // For example "ORDER BY id"; empty for none.
  void SetOrderClause(const std::string& clause) { m_OrderClause = clause; }
  const std::string& GetOrderClause() const { return m_OrderClause; }

  // Opening again (for another page) pages the caller's own statement, not the text the last
  // opening put in its place.
  bool Open(std::string& error) override;
  bool Next(std::string& error) override;
  bool Eof() const override;
  bool First(std::string& error) override;

 private:
  bool IsReady(std::string& error) const;
  // Runs the count of the caller's statement into the pager's total.
  bool CountRows(std::string& error);
  // True when the page is cut on the client rather than in SQL.
  bool PagesOnClient() const;

  CQorvPager* const m_Pager;
  std::string m_OrderClause;
  std::string m_CallerSql;
  std::string m_PagedText;
};
