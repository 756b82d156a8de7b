#include "data/Qorvsqlquery.h"
#include "foundation/Qorvdatetime.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class SqlQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Query = m_Session->CreateQuery(m_Error);
    ASSERT_NE(m_Query, nullptr) << m_Error;
    ASSERT_TRUE(m_Query->ExecDirect(
        "CREATE TABLE t(id INTEGER, name TEXT, amount MONEY, at DATETIME, data BLOB)", m_Error))
        << m_Error;
  }

  void Sql(const std::string& sql) {
    m_Query->ClearSql();
    m_Query->AddSql(sql);
  }

  CTempDir m_Dir;
  std::unique_ptr<CQorvTSqlSqlite> m_Session = MakeSession(m_Dir.File("query.db"));
  std::unique_ptr<CQorvTSqlQuery> m_Query;
  std::string m_Error;
};

}  // namespace

TEST_F(SqlQueryTest, ValuesAreBoundByNameAndReadBackByType) {
  double at = 0;
  ASSERT_TRUE(CQorvAppUtil::EncodeDateTime(2024, 2, 29, 23, 59, 58, 123, at));
  const std::string bytes("\0\x01\xff'", 4);
  const std::string text = "O'Brien \"; DROP TABLE t; -- \xF0\x9F\x98\x80";
  Sql("INSERT INTO t(id,name,amount,at,data) VALUES(:id,:Name,:amount,:at,:data)");
  ASSERT_TRUE(m_Query->SetParamInt64("ID", 9007199254740993LL, m_Error)) << m_Error;
  ASSERT_TRUE(m_Query->SetParamText("name", text, m_Error)) << m_Error;
  ASSERT_TRUE(m_Query->SetParamValue("amount", 12.34, m_Error)) << m_Error;
  ASSERT_TRUE(m_Query->SetParamDateTime("at", at, m_Error)) << m_Error;
  ASSERT_TRUE(m_Query->SetParamBytes("data", bytes.data(), bytes.size(), m_Error)) << m_Error;
  int64_t rows = 0;
  ASSERT_TRUE(m_Query->ExecSqlCount(m_Error, rows)) << m_Error;
  EXPECT_EQ(rows, 1);

  Sql("SELECT * FROM t");
  ASSERT_TRUE(m_Query->Open(m_Error)) << m_Error;
  EXPECT_EQ(m_Query->GetInt64("id"), 9007199254740993LL);
  EXPECT_EQ(m_Query->GetText("NAME"), text);
  EXPECT_DOUBLE_EQ(m_Query->GetFloat("amount"), 12.34);
  EXPECT_NEAR(m_Query->GetDateTime("at"), at, 1e-9);
  EXPECT_EQ(m_Query->GetText("at"), "2024-02-29 23:59:58.123");
  EXPECT_EQ(m_Query->GetText("data"), bytes);
  EXPECT_FALSE(m_Query->TakeFieldError(m_Error)) << m_Error;
  EXPECT_EQ(CRawDb(m_Dir.File("query.db")).Scalar("SELECT COUNT(*) FROM t"), "1");
}

TEST_F(SqlQueryTest, ParametersMustExistAndKeepTheirValuesAcrossTextChanges) {
  Sql("SELECT :a AS a");
  EXPECT_FALSE(m_Query->SetParamText("b", "x", m_Error));
  EXPECT_EQ(m_Error, "Field b not found.");
  ASSERT_TRUE(m_Query->SetParamText("a", "kept", m_Error));
  Sql("SELECT :a || '!' AS a");
  ASSERT_TRUE(m_Query->Open(m_Error)) << m_Error;
  EXPECT_EQ(m_Query->GetText("a"), "kept!");
  m_Query->ClearParams();
  ASSERT_TRUE(m_Query->Open(m_Error)) << m_Error;
  EXPECT_EQ(m_Query->GetText("a"), "");  // an unset parameter is NULL

  Sql("SELEC 1");
  EXPECT_FALSE(m_Query->SetParamText("a", "x", m_Error));
  EXPECT_EQ(m_Error, "near \"SELEC\": syntax error");
}

TEST_F(SqlQueryTest, StatementTextsThatCannotRun) {
  const struct {
    const char* sql;
    const char* error;
  } cases[] = {
      {"", "The SQL text is empty."},
      {"  -- nothing", "The SQL text is empty."},
      {"SELECT 1; DELETE FROM t", "A query can hold only one statement."},
      {"SELECT * FROM nowhere", "no such table: nowhere"},
  };
  for (const auto& c : cases) {
    Sql(c.sql);
    EXPECT_FALSE(m_Query->Open(m_Error)) << c.sql;
    EXPECT_EQ(m_Error, c.error);
    EXPECT_FALSE(m_Query->IsOpen());
    EXPECT_FALSE(m_Query->ExecSql(m_Error)) << c.sql;
    EXPECT_EQ(m_Error, c.error);
  }
  Sql("SELECT 1;  -- trailing comment");
  EXPECT_TRUE(m_Query->Open(m_Error)) << m_Error;
}

TEST_F(SqlQueryTest, RowsAffectedCountsOnlyTheStatementItself) {
  const struct {
    const char* sql;
    int64_t rows;
  } steps[] = {
      {"INSERT INTO t(id) VALUES(1),(2),(3)", 3},
      {"UPDATE t SET name='x' WHERE id>=2", 2},
      {"CREATE INDEX idx_t ON t(id)", 0},
      {"UPDATE t SET name='y' WHERE id>9", 0},
      {"DELETE FROM t", 3},
  };
  for (const auto& step : steps) {
    int64_t rows = -1;
    Sql(step.sql);
    ASSERT_TRUE(m_Query->ExecSqlCount(m_Error, rows)) << m_Error;
    EXPECT_EQ(rows, step.rows) << step.sql;
  }
}

TEST_F(SqlQueryTest, NavigationOverRows) {
  ASSERT_TRUE(m_Query->ExecDirect("INSERT INTO t(id) VALUES(1),(2)", m_Error)) << m_Error;
  Sql("SELECT id FROM t WHERE id>:min ORDER BY id");
  ASSERT_TRUE(m_Query->SetParamInt64("min", 5, m_Error));
  ASSERT_TRUE(m_Query->Open(m_Error)) << m_Error;
  EXPECT_TRUE(m_Query->Eof());
  EXPECT_EQ(m_Query->GetInt("id"), 0);  // no row: empty values, no error
  EXPECT_FALSE(m_Query->TakeFieldError(m_Error));

  ASSERT_TRUE(m_Query->SetParamInt64("min", 0, m_Error));
  ASSERT_TRUE(m_Query->Open(m_Error)) << m_Error;
  std::vector<int> seen;
  while (!m_Query->Eof()) {
    seen.push_back(m_Query->GetInt("id"));
    ASSERT_TRUE(m_Query->Next(m_Error)) << m_Error;
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  EXPECT_TRUE(m_Query->Next(m_Error));  // at the end it stays there
  ASSERT_TRUE(m_Query->First(m_Error)) << m_Error;
  EXPECT_EQ(m_Query->GetInt("id"), 1);
  EXPECT_EQ(m_Query->RowNumber(), 1);

  m_Query->Close();
  EXPECT_TRUE(m_Query->Eof());
  EXPECT_FALSE(m_Query->First(m_Error));
  EXPECT_EQ(m_Error, "The query is not open.");
  EXPECT_EQ(m_Query->GetInt("id"), 0);
  EXPECT_TRUE(m_Query->TakeFieldError(m_Error));
  EXPECT_EQ(m_Error, "Field id not found.");
}

TEST_F(SqlQueryTest, GettersConvertOrRecordTheFirstFailure) {
  Sql("SELECT 42 AS i, 2.9 AS f, -2.9 AS nf, '17' AS ti, '1.5' AS tf, 'abc' AS bad, NULL AS n, "
      "'2024-01-02' AS d, '2024-01-02 03:04' AS dm, 45000.5 AS dn, 5000000000 AS big");
  ASSERT_TRUE(m_Query->Open(m_Error)) << m_Error;
  double day = 0, minute = 0;
  ASSERT_TRUE(CQorvAppUtil::EncodeDateTime(2024, 1, 2, 0, 0, 0, 0, day));
  ASSERT_TRUE(CQorvAppUtil::EncodeDateTime(2024, 1, 2, 3, 4, 0, 0, minute));
  EXPECT_EQ(m_Query->GetInt("i"), 42);
  EXPECT_EQ(m_Query->GetInt("f"), 2);
  EXPECT_EQ(m_Query->GetInt64("nf"), -2);
  EXPECT_EQ(m_Query->GetInt("ti"), 17);
  EXPECT_DOUBLE_EQ(m_Query->GetFloat("tf"), 1.5);
  EXPECT_EQ(m_Query->GetText("i"), "42");
  EXPECT_EQ(m_Query->GetText("f"), "2.9");
  EXPECT_EQ(m_Query->GetInt("n"), 0);
  EXPECT_EQ(m_Query->GetText("n"), "");
  EXPECT_DOUBLE_EQ(m_Query->GetDateTime("d"), day);
  EXPECT_NEAR(m_Query->GetDateTime("dm"), minute, 1e-9);
  EXPECT_DOUBLE_EQ(m_Query->GetDateTime("dn"), 45000.5);
  EXPECT_EQ(m_Query->GetInt64("big"), 5000000000LL);
  EXPECT_FALSE(m_Query->TakeFieldError(m_Error)) << m_Error;

  const struct {
    std::function<void()> read;
    const char* error;
  } failures[] = {
      {[&] { m_Query->GetInt("bad"); }, "Field bad can not be converted from \"abc\"."},
      {[&] { m_Query->GetFloat("bad"); }, "Field bad can not be converted from \"abc\"."},
      {[&] { m_Query->GetDateTime("bad"); }, "Field bad can not be converted from \"abc\"."},
      {[&] { m_Query->GetInt("big"); }, "Field big can not be converted from \"5000000000\"."},
      {[&] { m_Query->GetText("nothing"); }, "Field nothing not found."},
  };
  for (const auto& failure : failures) {
    failure.read();
    m_Query->GetText("also-missing");  // only the first failure is kept
    EXPECT_TRUE(m_Query->TakeFieldError(m_Error));
    EXPECT_EQ(m_Error, failure.error);
    EXPECT_FALSE(m_Query->TakeFieldError(m_Error));
  }
}

TEST_F(SqlQueryTest, GettersByPositionReadTheColumnsInTheirOrder) {
  Sql("SELECT 42 AS i, 'abc' AS bad, '1.5' AS f, '2024-01-02' AS d");
  ASSERT_TRUE(m_Query->Open(m_Error)) << m_Error;
  double day = 0;
  ASSERT_TRUE(CQorvAppUtil::EncodeDateTime(2024, 1, 2, 0, 0, 0, 0, day));
  EXPECT_EQ(m_Query->GetInt64At(0), 42);
  EXPECT_EQ(m_Query->GetTextAt(1), "abc");
  EXPECT_DOUBLE_EQ(m_Query->GetFloatAt(2), 1.5);
  EXPECT_DOUBLE_EQ(m_Query->GetDateTimeAt(3), day);
  EXPECT_FALSE(m_Query->TakeFieldError(m_Error)) << m_Error;

  const struct {
    std::function<void()> read;
    const char* error;
  } failures[] = {
      {[&] { m_Query->GetFloatAt(1); }, "Field bad can not be converted from \"abc\"."},
      {[&] { m_Query->GetInt64At(1); }, "Field bad can not be converted from \"abc\"."},
      {[&] { m_Query->GetDateTimeAt(1); }, "Field bad can not be converted from \"abc\"."},
      {[&] { m_Query->GetTextAt(4); }, "Field 4 not found."},
      {[&] { m_Query->GetInt64At(-1); }, "Field -1 not found."},
  };
  for (const auto& failure : failures) {
    failure.read();
    EXPECT_TRUE(m_Query->TakeFieldError(m_Error));
    EXPECT_EQ(m_Error, failure.error);
  }
  ASSERT_TRUE(m_Query->Next(m_Error));
  EXPECT_EQ(m_Query->GetTextAt(0), "");
  EXPECT_FALSE(m_Query->TakeFieldError(m_Error));
}

// A connection keeps the statements its queries compiled, for the next query of the same text.
TEST_F(SqlQueryTest, AQueryOfAKeptStatementStartsAfresh) {
  const std::string insert = "INSERT INTO t(id,name) VALUES(:id,:name)";
  {
    auto first = m_Session->CreateQuery(m_Error);
    first->AddSql(insert);
    ASSERT_TRUE(first->SetParamInt64("id", 1, m_Error));
    ASSERT_TRUE(first->SetParamText("name", "one", m_Error));
    ASSERT_TRUE(first->ExecSql(m_Error)) << m_Error;
  }
  auto second = m_Session->CreateQuery(m_Error);
  second->AddSql(insert);
  ASSERT_TRUE(second->SetParamInt64("id", 2, m_Error));
  ASSERT_TRUE(second->ExecSql(m_Error)) << m_Error;  // no name: NULL, not the last one's
  CRawDb raw(m_Dir.File("query.db"));
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM t WHERE id=2 AND name IS NULL"), "1");

  // Two queries of one text at once each step on their own.
  const std::string select = "SELECT * FROM t ORDER BY id";
  auto a = m_Session->CreateQuery(m_Error);
  auto b = m_Session->CreateQuery(m_Error);
  a->AddSql(select);
  b->AddSql(select);
  ASSERT_TRUE(a->Open(m_Error) && b->Open(m_Error) && b->Next(m_Error)) << m_Error;
  EXPECT_EQ(a->GetInt("id"), 1);
  EXPECT_EQ(b->GetInt("id"), 2);
  a.reset();
  b.reset();

  // Rows another connection committed and columns added since are read.
  ASSERT_TRUE(raw.Exec("INSERT INTO t(id) VALUES(3)"));
  ASSERT_TRUE(m_Query->ExecDirect("ALTER TABLE t ADD extra TEXT DEFAULT 'x'", m_Error)) << m_Error;
  auto again = m_Session->CreateQuery(m_Error);
  again->AddSql(select);
  ASSERT_TRUE(again->Open(m_Error)) << m_Error;
  int rows = 0;
  for (; !again->Eof(); again->Next(m_Error)) {
    EXPECT_EQ(again->GetText("extra"), "x");
    ++rows;
  }
  EXPECT_EQ(rows, 3);
  EXPECT_FALSE(again->TakeFieldError(m_Error)) << m_Error;
  again.reset();

  // A kept statement of a table that is gone fails as compiling it would.
  ASSERT_TRUE(m_Query->ExecDirect("DROP TABLE t", m_Error)) << m_Error;
  auto gone = m_Session->CreateQuery(m_Error);
  gone->AddSql(select);
  EXPECT_FALSE(gone->Open(m_Error));
  EXPECT_EQ(m_Error, "no such table: t");
}

TEST_F(SqlQueryTest, DateTimesCompareInSqlInTimeOrder) {
  Sql("INSERT INTO t(id,at) VALUES(:id,:at)");
  const struct {
    int id, year, month, day, hour;
  } rows[] = {{1, 2023, 12, 31, 23}, {2, 2024, 1, 1, 0}, {3, 2024, 1, 1, 23}, {4, 2024, 1, 2, 0}};
  for (const auto& row : rows) {
    double at = 0;
    ASSERT_TRUE(CQorvAppUtil::EncodeDateTime(row.year, row.month, row.day, row.hour, 0, 0, 0, at));
    ASSERT_TRUE(m_Query->SetParamValue("id", row.id, m_Error));
    ASSERT_TRUE(m_Query->SetParamDateTime("at", at, m_Error));
    ASSERT_TRUE(m_Query->ExecSql(m_Error)) << m_Error;
  }
  double from = 0, to = 0;
  ASSERT_TRUE(CQorvAppUtil::EncodeDateTime(2024, 1, 1, 0, 0, 0, 0, from));
  ASSERT_TRUE(CQorvAppUtil::EncodeDateTime(2024, 1, 1, 23, 59, 59, 999, to));
  Sql("SELECT group_concat(id) AS ids FROM (SELECT id FROM t WHERE at BETWEEN :from AND :to "
      "ORDER BY id)");
  ASSERT_TRUE(m_Query->SetParamDateTime("from", from, m_Error));
  ASSERT_TRUE(m_Query->SetParamDateTime("to", to, m_Error));
  ASSERT_TRUE(m_Query->Open(m_Error)) << m_Error;
  EXPECT_EQ(m_Query->GetText("ids"), "2,3");
}

TEST_F(SqlQueryTest, OpenQueriesCountAsOpenDataSetsOfTheirConnection) {
  CQorvTSqlConnection* connection = m_Session->GetConnection(false, m_Error);
  ASSERT_NE(connection, nullptr);
  EXPECT_FALSE(connection->HasOpenDataSets());
  Sql("SELECT 1");
  ASSERT_TRUE(m_Query->Open(m_Error));
  EXPECT_TRUE(connection->HasOpenDataSets());
  auto second = m_Session->CreateQuery(m_Error);
  second->AddSql("SELECT 2");
  ASSERT_TRUE(second->Open(m_Error));
  m_Query->Close();
  EXPECT_TRUE(connection->HasOpenDataSets());
  second.reset();
  EXPECT_FALSE(connection->HasOpenDataSets());
}
