#include "data/Qorvtsqlsqlite.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TSqlSqliteTest, FragmentsThatDifferFromTheBase) {
  CQorvTSqlSqlite sqlite;
  CQorvPager page2;
  page2.SetPage(2);
  page2.SetPageSize(20);
  CQorvPager all;
  EXPECT_EQ(sqlite.LimitClause(page2), " LIMIT 20 OFFSET 40");
  EXPECT_EQ(sqlite.LimitClause(all), "");
  EXPECT_EQ(sqlite.SelectTopSql("* FROM t", true, 5000),
            "SELECT DISTINCT * FROM t LIMIT 1000 OFFSET 0");
  EXPECT_EQ(sqlite.SelectTopSql("a FROM t", false, 0), "SELECT a FROM t");
  EXPECT_EQ(sqlite.CollateSuffix(), " COLLATE NOCASE");
  EXPECT_EQ(sqlite.NowFunction(), "DATETIME()");
  EXPECT_EQ(sqlite.ContainsSql("x", "y"), "(instr(lower(x),lower(y))<>0)");
  EXPECT_EQ(sqlite.GetDriverType(), 1);
  EXPECT_EQ(sqlite.QuoteText("O'Brien_50%", true), "O''Brien[_]50[%]");
}

TEST(TSqlSqliteTest, TheConnectionDefinitionIsSetOnceAndCached) {
  CTempDir dir;
  auto session = MakeSession(dir.File("params.db"));
  session->SetUserName("clerk");
  std::string error;
  CQorvTSqlConnection* connection = session->GetConnection(true, error);
  ASSERT_NE(connection, nullptr) << error;
  EXPECT_EQ(connection->GetParamsText(),
            "DriverID=SQLite\nFailIfMissing=True\nDatabase=" + dir.File("params.db") +
                "\nCharacterSet=utf8\nUser_Name=clerk\nPassword=\nLockingMode=Normal\n"
                "BusyTimeout=200\n");
  // Later connections take the cached definition, not the changed settings.
  session->SetDatabase(dir.File("other.db"));
  RunOnThread([&] {
    std::string threadError;
    CQorvTSqlConnection* second = session->GetConnection(true, threadError);
    ASSERT_NE(second, nullptr) << threadError;
    EXPECT_EQ(second->GetParam("database"), dir.File("params.db"));
    session->ReleaseConnection();
  });
}

// Every fragment runs in SQLite and gives the value it stands for.
TEST(TSqlSqliteTest, FragmentsRunInTheEngine) {
  CTempDir dir;
  auto session = MakeSession(dir.File("fragments.db"));
  std::string error;
  auto query = session->CreateQuery(error);
  ASSERT_NE(query, nullptr) << error;
  CQorvTSqlSqlite& d = *session;
  const struct {
    std::string fragment, expected;
  } cases[] = {
      {d.BitSetSql("5", 4, true), "21"},
      {d.BitSetSql("21", 4, false), "5"},
      {d.BitTestSql("21", 4, true), "1"},
      {d.BitTestSql("5", 4, true), "0"},
      {d.BitTestSql("5", 4, false), "1"},
      {d.BitsConditionSql("21", {{0, true}, {4, true}}, false), "1"},
      {d.BitsConditionSql("21", {{1, true}, {4, true}}, false), "0"},
      {d.BitsConditionSql("21", {{1, true}, {4, true}}, true), "1"},
      {d.CastAsBigInt("'42'"), "42"},
      {d.ContainsSql("'Hello World'", "'WORLD'"), "1"},
      {d.ContainsSql("'Hello'", "'x'"), "0"},
      {d.IsEmptySql("NULL"), "1"},
      {d.IsEmptySql("'  '"), "1"},
      {d.IsEmptySql("'a'"), "0"},
      {d.LowerSql("'AbC'"), "abc"},
      {d.TrimSql("'  x '"), "x"},
      {d.LengthSql("'abc'"), "3"},
      {d.IntSql("'12.7'"), "12"},
      {d.IfSql("1=2", "'a'", "'b'"), "b"},
      {"'" + d.QuoteText("O'Brien", false) + "'", "O'Brien"},
      {"length(" + d.NowFunction() + ")", "19"},
  };
  for (const auto& c : cases) {
    query->ClearSql();
    query->AddSql("SELECT " + c.fragment + " AS v");
    ASSERT_TRUE(query->Open(error)) << c.fragment << ": " << error;
    EXPECT_EQ(query->GetText("v"), c.expected) << c.fragment;
  }
  for (const std::string& statement :
       {d.SelectValueAs(7, "n"), d.SelectTopSql("1 AS n", true, 3)}) {
    query->ClearSql();
    query->AddSql(statement);
    EXPECT_TRUE(query->Open(error)) << statement << ": " << error;
  }
}
