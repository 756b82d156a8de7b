#include "data/Qorvpagerquery.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// SQLite without its paging clause, so the page is cut on the client.
class CClientPagingDialect final : public CQorvTSqlSqlite {
 public:
  using CQorvTSqlSqlite::CQorvTSqlSqlite;
  bool SupportsLimit() override { return false; }
  std::string LimitClause(const CQorvPager&) override { return {}; }
};

// Ids of the page, read to its end.
std::vector<int> ReadPage(CQorvTSql& session, CQorvPager& pager, int page, std::string& error) {
  pager.SetPage(page);
  auto query = session.CreatePagerQuery(&pager, error);
  std::vector<int> ids;
  if (!query) return ids;
  query->AddSql("SELECT id FROM t WHERE id<=:last");
  query->SetOrderClause("ORDER BY id");
  if (!query->SetParamInt64("last", 45, error) || !query->Open(error)) return {-1};
  for (; !query->Eof(); query->Next(error)) ids.push_back(query->GetInt("id"));
  return ids;
}

class PagerQueryTest : public ::testing::Test {
 protected:
  void Fill(CQorvTSql& session) {
    auto query = session.CreateQuery(m_Error);
    ASSERT_TRUE(query->ExecDirect("CREATE TABLE t(id INTEGER)", m_Error)) << m_Error;
    // Rows 1 to 50, stored out of order; the statement keeps 45 of them.
    ASSERT_TRUE(
        query->ExecDirect("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                          "WHERE i<50) INSERT INTO t SELECT 51-i FROM n",
                          m_Error))
        << m_Error;
  }

  CTempDir m_Dir;
  std::string m_Error;
};

std::vector<int> Range(int first, int last) {
  std::vector<int> ids;
  for (int i = first; i <= last; ++i) ids.push_back(i);
  return ids;
}

}  // namespace

TEST_F(PagerQueryTest, PagesOf45RowsBy20InSqlAndOnTheClient) {
  CQorvTSqlSqlite sqlite;
  CClientPagingDialect client;
  for (CQorvTSql* session : {static_cast<CQorvTSql*>(&sqlite), static_cast<CQorvTSql*>(&client)}) {
    SCOPED_TRACE(session == &sqlite ? "in SQL" : "on the client");
    session->SetDatabase(m_Dir.File(session == &sqlite ? "sql.db" : "client.db"));
    Fill(*session);
    CQorvPager pager;
    pager.SetPageSize(20);
    const struct {
      int page;
      std::vector<int> ids;
    } pages[] = {{0, Range(1, 20)}, {1, Range(21, 40)}, {2, Range(41, 45)}, {3, {}}};
    for (const auto& page : pages) {
      EXPECT_EQ(ReadPage(*session, pager, page.page, m_Error), page.ids) << page.page << m_Error;
      EXPECT_EQ(pager.Total(), 45);
    }
    pager.SetPageSize(0);  // all rows
    EXPECT_EQ(ReadPage(*session, pager, 0, m_Error), Range(1, 45));
  }
}

TEST_F(PagerQueryTest, AllRowsAreCountedAsTheyAreRead) {
  auto session = MakeSession(m_Dir.File("all.db"));
  Fill(*session);
  CQorvPager pager;
  pager.SetPageSize(20);
  ASSERT_EQ(ReadPage(*session, pager, 0, m_Error), Range(1, 20));
  ASSERT_EQ(pager.Total(), 45);
  pager.SetPageSize(0);
  for (const int last : {3, 0, 45}) {
    auto query = session->CreatePagerQuery(&pager, m_Error);
    query->AddSql("SELECT id FROM t WHERE id<=:last");
    ASSERT_TRUE(query->SetParamInt64("last", last, m_Error) && query->Open(m_Error)) << m_Error;
    while (!query->Eof()) ASSERT_TRUE(query->Next(m_Error)) << m_Error;
    EXPECT_EQ(pager.Total(), last);
    // Reading from the top again counts no row twice.
    ASSERT_TRUE(query->First(m_Error) && query->Next(m_Error)) << m_Error;
    EXPECT_EQ(pager.Total(), last);
  }
}

TEST_F(PagerQueryTest, OpeningAgainPagesTheCallersStatement) {
  auto session = MakeSession(m_Dir.File("again.db"));
  Fill(*session);
  CQorvPager pager;
  pager.SetPageSize(20);
  auto query = session->CreatePagerQuery(&pager, m_Error);
  query->AddSql("SELECT id FROM t");
  query->SetOrderClause("ORDER BY id DESC");
  ASSERT_TRUE(query->Open(m_Error)) << m_Error;
  EXPECT_EQ(query->GetInt("id"), 50);
  EXPECT_EQ(query->GetSqlText(), "SELECT id FROM t ORDER BY id DESC  LIMIT 20 OFFSET 0");
  pager.SetPage(2);
  ASSERT_TRUE(query->Open(m_Error)) << m_Error;
  EXPECT_EQ(pager.Total(), 50);
  EXPECT_EQ(query->GetInt("id"), 10);
  // A new statement set by the caller replaces the remembered one.
  query->ClearSql();
  query->AddSql("SELECT id FROM t WHERE id<3");
  ASSERT_TRUE(query->Open(m_Error)) << m_Error;
  EXPECT_EQ(pager.Total(), 2);
  EXPECT_TRUE(query->Eof());
}

TEST_F(PagerQueryTest, FailuresAndMissingParts) {
  auto session = MakeSession(m_Dir.File("fail.db"));
  CQorvPager pager;
  auto query = session->CreatePagerQuery(&pager, m_Error);
  query->AddSql("SELECT * FROM nowhere");
  EXPECT_FALSE(query->Open(m_Error));
  EXPECT_EQ(m_Error, "no such table: nowhere");
  EXPECT_EQ(query->GetSqlText(), "SELECT * FROM nowhere");

  auto withoutPager = session->CreatePagerQuery(nullptr, m_Error);
  withoutPager->AddSql("SELECT 1");
  EXPECT_FALSE(withoutPager->Open(m_Error));
  EXPECT_EQ(m_Error, "Null pointer assigned.");
  EXPECT_TRUE(withoutPager->Eof());
  m_Error.clear();
  EXPECT_FALSE(withoutPager->Next(m_Error));
  EXPECT_EQ(m_Error, "Null pointer assigned.");
}
