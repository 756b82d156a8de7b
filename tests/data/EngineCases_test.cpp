// The session, its services, the paged query and the INI database, case by case on both
// engines, so that the SQLite file of a till and a PostgreSQL server cannot drift apart.
#include "data/Qorvinidb.h"
#include "data/Qorvtsql.h"
#include "foundation/Qorvdatetime.h"
#include "tests/support/TestEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Days since 1899-12-30 in UTC.
double UtcNow() {
  const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() /
                       1000.0;
  return seconds / 86400.0 + 25569.0;
}

double DateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  double value = 0;
  CQorvAppUtil::EncodeDateTime(year, month, day, hour, minute, second, ms, value);
  return value;
}

// A small schema in two steps; `failAfter` makes a real statement fail halfway through step 2.
struct CTestSchema {
  bool fail = false;
  std::vector<int32_t> calledWith;

  QorvUpgradeProc Proc() {
    return [this](void*, CQorvTSql& session, int32_t& version, std::string& error) {
      calledWith.push_back(version);
      auto query = session.CreateQuery(error);
      if (!query) return false;
      if (version < 2) {
        version = 2;
        if (!query->ExecDirect("CREATE TABLE items(id " + session.BigIntTypeName() +
                                   " PRIMARY KEY NOT NULL,name " + session.ShortTextTypeName() +
                                   ")",
                               error) ||
            (fail && !query->ExecDirect("CREATE INDEX idx_items_bad ON items(missing)", error)) ||
            !session.SetDbVersion(2, error))
          return false;
      }
      if (version < 3) {
        version = 3;
        if (!query->ExecDirect("ALTER TABLE items ADD price " + session.MoneyTypeName(), error) ||
            !session.SetDbVersion(3, error))
          return false;
      }
      return true;
    };
  }
};

class EngineCasesTest : public ::testing::TestWithParam<ETestEngine> {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_Db.Error(), "");
    m_Session = m_Db.MakeSession();
  }

  std::unique_ptr<CQorvTSqlQuery> Query(const std::string& sql) {
    auto query = m_Session->CreateQuery(m_Error);
    if (query) query->AddSql(sql);
    return query;
  }
  bool Exec(const std::string& sql) {
    auto query = m_Session->CreateQuery(m_Error);
    return query && query->ExecDirect(sql, m_Error);
  }
  // Opens the database at the version with a session of its own.
  bool OpenAt(int32_t version, CTestSchema* schema) {
    auto session = m_Db.MakeSession();
    if (schema) session->SetUpgradeProc(schema->Proc());
    return session->OpenWithVersion(nullptr, version, m_Error);
  }
  // The first column of the one row of `sql`, read through the session.
  std::string Text(const std::string& sql) {
    auto query = Query(sql);
    if (!query || !query->Open(m_Error) || query->Eof()) return "<none>";
    return query->GetTextAt(0);
  }

  CTestDatabase m_Db{GetParam()};
  std::unique_ptr<CQorvTSql> m_Session;
  std::string m_Error;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, EngineCasesTest, ::testing::ValuesIn(kTestEngines),
                         TestEngineName);

TEST_P(EngineCasesTest, ValuesAreBoundByNameAndReadBackByType) {
  CQorvTSql& s = *m_Session;
  ASSERT_TRUE(Exec("CREATE TABLE v(i " + s.BigIntTypeName() + ",f " + s.DoubleTypeName() + ",t " +
                   s.ShortTextTypeName() + ",m " + s.MemoTypeName() + ",b " + s.BlobTypeName() +
                   ",d " + s.DateTimeTypeName() + ",n " + s.MoneyTypeName() + ")"))
      << m_Error;
  const std::string hostile = "O'Brien'); DROP TABLE v; --";
  const std::string bytes("\0\xff\x01'", 4);
  const double when = DateTime(2024, 2, 29, 23, 59, 58, 123);
  auto insert = Query("INSERT INTO v(i,f,t,m,b,d,n) VALUES(:I,:f,:t,:m,:b,:d,:n)");
  ASSERT_TRUE(insert);
  ASSERT_TRUE(insert->SetParamInt64("i", INT64_MAX - 1, m_Error)) << m_Error;
  ASSERT_TRUE(insert->SetParamValue("f", 0.1 + 0.2, m_Error)) << m_Error;
  ASSERT_TRUE(insert->SetParamText("t", hostile, m_Error)) << m_Error;
  ASSERT_TRUE(insert->SetParamMemo("m", "第一行\nline 2", m_Error)) << m_Error;
  ASSERT_TRUE(insert->SetParamBytes("b", bytes.data(), bytes.size(), m_Error)) << m_Error;
  ASSERT_TRUE(insert->SetParamDateTime("d", when, m_Error)) << m_Error;
  ASSERT_TRUE(insert->SetParamValue("n", 12.34, m_Error)) << m_Error;
  ASSERT_TRUE(insert->ExecSql(m_Error)) << m_Error;
  // Unset parameters are NULL.
  auto nulls = Query("INSERT INTO v(i,t) VALUES(:i,:t)");
  ASSERT_TRUE(nulls && nulls->ExecSql(m_Error)) << m_Error;

  auto read = Query("SELECT i,f,t,m,b,d,n FROM v ORDER BY i DESC NULLS LAST");
  ASSERT_TRUE(read && read->Open(m_Error)) << m_Error;
  EXPECT_EQ(read->GetInt64("I"), INT64_MAX - 1);
  EXPECT_EQ(read->GetFloat("f"), 0.1 + 0.2);
  EXPECT_EQ(read->GetText("t"), hostile);
  EXPECT_EQ(read->GetText("m"), "第一行\nline 2");
  EXPECT_EQ(read->GetText("b"), bytes);
  EXPECT_EQ(read->GetDateTime("d"), when);
  EXPECT_EQ(read->GetText("d"), "2024-02-29 23:59:58.123");
  EXPECT_EQ(read->GetFloat("n"), 12.34);
  EXPECT_EQ(read->GetTextAt(2), hostile);
  EXPECT_EQ(read->GetDateTimeAt(5), when);
  EXPECT_FALSE(read->TakeFieldError(m_Error)) << m_Error;
  ASSERT_TRUE(read->Next(m_Error)) << m_Error;
  EXPECT_EQ(read->GetText("t"), "");
  EXPECT_EQ(read->GetInt64("i"), 0);
  EXPECT_EQ(read->GetDateTime("d"), 0);
  EXPECT_FALSE(read->TakeFieldError(m_Error)) << m_Error;
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM v"), "2");
}

TEST_P(EngineCasesTest, OnlyRealParametersAreBoundAndAQueryRunsOneStatement) {
  ASSERT_TRUE(Exec("CREATE TABLE t(v " + m_Session->ShortTextTypeName() + ")")) << m_Error;
  auto query = Query("SELECT ':x' AS a, v FROM t WHERE v=:v -- :y");
  ASSERT_TRUE(query);
  EXPECT_TRUE(query->SetParamText("V", "1", m_Error)) << m_Error;
  EXPECT_FALSE(query->SetParamText("x", "1", m_Error));
  EXPECT_EQ(m_Error, "Field x not found.");
  EXPECT_FALSE(query->SetParamText("y", "1", m_Error));
  // A second statement never runs.
  auto twice = Query("INSERT INTO t(v) VALUES('a'); DROP TABLE t");
  ASSERT_TRUE(twice);
  m_Error.clear();
  EXPECT_FALSE(twice->ExecSql(m_Error));
  EXPECT_NE(m_Error, "");
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM t"), "0");
  auto broken = Query("SELEC nothing");
  ASSERT_TRUE(broken);
  m_Error.clear();
  EXPECT_FALSE(broken->Open(m_Error));
  EXPECT_NE(m_Error, "");
}

TEST_P(EngineCasesTest, RowsAffectedAndNavigation) {
  ASSERT_TRUE(Exec("CREATE TABLE t(v " + m_Session->BigIntTypeName() + ")")) << m_Error;
  ASSERT_TRUE(Exec("INSERT INTO t(v) VALUES(1),(2),(3)")) << m_Error;
  auto update = Query("UPDATE t SET v=v+10 WHERE v>=:from");
  ASSERT_TRUE(update && update->SetParamInt64("from", 2, m_Error)) << m_Error;
  int64_t rows = -1;
  ASSERT_TRUE(update->ExecSqlCount(m_Error, rows)) << m_Error;
  EXPECT_EQ(rows, 2);
  auto none = Query("DELETE FROM t WHERE v<0");
  ASSERT_TRUE(none && none->ExecSqlCount(m_Error, rows)) << m_Error;
  EXPECT_EQ(rows, 0);

  auto read = Query("SELECT v FROM t ORDER BY v");
  ASSERT_TRUE(read && read->Open(m_Error)) << m_Error;
  std::vector<int64_t> seen;
  for (; !read->Eof(); read->Next(m_Error)) seen.push_back(read->GetInt64("v"));
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 12, 13}));
  ASSERT_TRUE(read->First(m_Error)) << m_Error;
  EXPECT_EQ(read->GetInt64("v"), 1);
  EXPECT_EQ(read->RowNumber(), 1);
  auto empty = Query("SELECT v FROM t WHERE v>100");
  ASSERT_TRUE(empty && empty->Open(m_Error)) << m_Error;
  EXPECT_TRUE(empty->Eof());
}

TEST_P(EngineCasesTest, DateTimesCompareInSqlInTimeOrder) {
  ASSERT_TRUE(Exec("CREATE TABLE t(d " + m_Session->DateTimeTypeName() + ")")) << m_Error;
  const double days[] = {DateTime(2023, 12, 31, 23, 59, 59, 999), DateTime(2024, 1, 1, 0, 0, 0, 0),
                         DateTime(2024, 1, 1, 12, 30, 0, 5), DateTime(2024, 1, 2, 0, 0, 0, 0)};
  for (const double day : days) {
    auto insert = Query("INSERT INTO t(d) VALUES(:d)");
    ASSERT_TRUE(insert && insert->SetParamDateTime("d", day, m_Error) && insert->ExecSql(m_Error))
        << m_Error;
  }
  auto range = Query("SELECT d FROM t WHERE d>=:from AND d<:to ORDER BY d");
  ASSERT_TRUE(range && range->SetParamDateTime("from", days[1], m_Error) &&
              range->SetParamDateTime("to", days[3], m_Error) && range->Open(m_Error))
      << m_Error;
  std::vector<double> seen;
  for (; !range->Eof(); range->Next(m_Error)) seen.push_back(range->GetDateTime("d"));
  EXPECT_EQ(seen, (std::vector<double>{days[1], days[2]}));
}

TEST_P(EngineCasesTest, TransactionsCommitAndRollBack) {
  ASSERT_TRUE(Exec("CREATE TABLE t(v " + m_Session->BigIntTypeName() + ")")) << m_Error;
  ASSERT_TRUE(m_Session->BeginTransaction(m_Error)) << m_Error;
  ASSERT_TRUE(Exec("INSERT INTO t(v) VALUES(1)")) << m_Error;
  m_Session->Rollback();
  ASSERT_TRUE(m_Session->BeginTransaction(m_Error)) << m_Error;
  ASSERT_TRUE(Exec("INSERT INTO t(v) VALUES(2)")) << m_Error;
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM t"), "0");  // not visible before the commit
  ASSERT_TRUE(m_Session->Commit(m_Error)) << m_Error;
  EXPECT_EQ(m_Db.Scalar("SELECT v FROM t"), "2");
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM t"), "1");
}

TEST_P(EngineCasesTest, ANewDatabaseGetsTheSystemTablesAndVersionOneBeforeTheUpgrade) {
  CTestSchema schema;
  ASSERT_TRUE(OpenAt(3, &schema)) << m_Error;
  EXPECT_EQ(schema.calledWith, std::vector<int32_t>{1});
  EXPECT_EQ(m_Db.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "3");
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM tbl_ids"), "0");
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(price) FROM items"), "0");
  // Opening at the stored version writes nothing.
  const std::string before = m_Db.Snapshot();
  ASSERT_TRUE(OpenAt(3, &schema)) << m_Error;
  EXPECT_EQ(schema.calledWith.size(), 1u);
  EXPECT_EQ(m_Db.Snapshot(), before);
}

TEST_P(EngineCasesTest, RefusedOpeningsWriteNothing) {
  ASSERT_TRUE(OpenAt(1, nullptr)) << m_Error;
  ASSERT_TRUE(m_Session->SetDbVersion(4, m_Error)) << m_Error;
  m_Session.reset();
  const std::string before = m_Db.Snapshot();
  CTestSchema schema;
  EXPECT_FALSE(OpenAt(3, &schema));
  EXPECT_EQ(m_Error,
            "Application can't open the high version database which is V4,this application can "
            "open the largest database version is V3.");
  EXPECT_FALSE(OpenAt(5, nullptr));
  EXPECT_EQ(m_Error, "No upgrade procedure assigned.");
  EXPECT_TRUE(schema.calledWith.empty());
  EXPECT_EQ(m_Db.Snapshot(), before);
}

TEST_P(EngineCasesTest, AFailedUpgradeLeavesNothingOfItsSteps) {
  ASSERT_TRUE(OpenAt(1, nullptr)) << m_Error;
  CTestSchema broken{true, {}};
  EXPECT_FALSE(OpenAt(3, &broken));
  EXPECT_NE(m_Error.find("from V1 to V2 fail,the error message is"), std::string::npos) << m_Error;
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM items"), "<error>");
  EXPECT_EQ(m_Db.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "1");
  CTestSchema fixed;
  EXPECT_TRUE(OpenAt(3, &fixed)) << m_Error;
  // A new database keeps its system tables but nothing of the failed step.
  CTestDatabase fresh(GetParam());
  auto session = fresh.MakeSession();
  CTestSchema failing{true, {}};
  session->SetUpgradeProc(failing.Proc());
  EXPECT_FALSE(session->OpenWithVersion(nullptr, 3, m_Error));
  EXPECT_EQ(fresh.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "1");
  EXPECT_EQ(fresh.Scalar("SELECT COUNT(*) FROM items"), "<error>");
}

TEST_P(EngineCasesTest, CountersStartAtOneAndMatchNamesWithoutCase) {
  ASSERT_TRUE(OpenAt(1, nullptr)) << m_Error;
  auto query = m_Session->CreateQuery(m_Error);
  ASSERT_TRUE(query) << m_Error;
  std::vector<int64_t> ids;
  for (const char* name : {"tbl_bills", "TBL_Bills", "tbl_bills", "other"}) {
    int64_t id = 0;
    ASSERT_TRUE(m_Session->NextId(query.get(), name, id, m_Error)) << m_Error;
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3, 1}));
  EXPECT_EQ(m_Db.Scalar("SELECT nextid FROM tbl_ids WHERE name='tbl_bills'"), "4");
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM tbl_ids"), "2");
  int64_t id = 0;
  EXPECT_FALSE(m_Session->NextId(nullptr, "tbl_bills", id, m_Error));
  EXPECT_EQ(id, -1);
}

TEST_P(EngineCasesTest, CountersAllocatedFromSeveralThreadsInTransactionsNeverRepeat) {
  ASSERT_TRUE(OpenAt(1, nullptr)) << m_Error;
  m_Session->SetBusyTimeout(10000);  // SQLite: the threads wait for each other's transactions
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::vector<int64_t>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string error;
      for (int i = 0; i < kEach; ++i) {
        auto query = m_Session->CreateQuery(error);
        int64_t id = 0;
        if (query && m_Session->BeginTransaction(error) &&
            m_Session->NextId(query.get(), "shared", id, error) && m_Session->Commit(error)) {
          taken[t].push_back(id);
        } else {
          ADD_FAILURE() << error;
          m_Session->Rollback();
        }
      }
      m_Session->ReleaseConnection();
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<int64_t> all;
  size_t count = 0;
  for (const auto& ids : taken) {
    count += ids.size();
    all.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(count, static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(all.size(), count);
}

TEST_P(EngineCasesTest, SettingsWriteOnlyWhatChangedAndMatchNamesWithoutCase) {
  ASSERT_TRUE(OpenAt(1, nullptr)) << m_Error;
  ASSERT_TRUE(m_Session->SetConfig("Form$Width", "640", m_Error)) << m_Error;
  const std::string before = m_Db.Snapshot();
  ASSERT_TRUE(m_Session->SetConfig("FORM$WIDTH", "640", m_Error)) << m_Error;
  EXPECT_EQ(m_Db.Snapshot(), before);
  ASSERT_TRUE(m_Session->SetConfig("form$width", "800", m_Error)) << m_Error;
  EXPECT_NE(m_Db.Snapshot(), before);
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM tbl_user_config WHERE name<>'__db_version'"), "1");
  std::string value;
  ASSERT_TRUE(m_Session->GetConfig("Form$WIDTH", "", value, m_Error)) << m_Error;
  EXPECT_EQ(value, "800");
  ASSERT_TRUE(m_Session->GetConfig("Form$Missing", "dflt", value, m_Error)) << m_Error;
  EXPECT_EQ(value, "dflt");
  ASSERT_TRUE(m_Session->SetConfig("Number", "12x", m_Error)) << m_Error;
  int32_t number = 0;
  ASSERT_TRUE(m_Session->GetConfigInt("Number", number, 7, m_Error)) << m_Error;
  EXPECT_EQ(number, 7);
}

TEST_P(EngineCasesTest, PagesOf45RowsBy20) {
  ASSERT_TRUE(Exec("CREATE TABLE t(v " + m_Session->BigIntTypeName() + ")")) << m_Error;
  for (int v = 1; v <= 45; ++v)
    ASSERT_TRUE(Exec("INSERT INTO t(v) VALUES(" + std::to_string(v) + ")"));
  for (const auto& [page, rows, first] : {std::tuple{0, 20, 1}, std::tuple{2, 5, 41}}) {
    CQorvPager pager;
    pager.SetPage(page);
    pager.SetPageSize(20);
    auto query = m_Session->CreatePagerQuery(&pager, m_Error);
    ASSERT_TRUE(query) << m_Error;
    query->AddSql("SELECT v FROM t WHERE v>:min");
    query->SetOrderClause("ORDER BY v");
    ASSERT_TRUE(query->SetParamInt64("min", 0, m_Error) && query->Open(m_Error)) << m_Error;
    EXPECT_EQ(pager.Total(), 45);
    EXPECT_EQ(query->GetInt64("v"), first);
    int count = 0;
    for (; !query->Eof(); query->Next(m_Error)) ++count;
    EXPECT_EQ(count, rows);
  }
}

TEST_P(EngineCasesTest, TheIniDatabaseKeepsTypedValues) {
  CQorvIniDb store;
  ASSERT_TRUE(store.Open(m_Db.MakeSession(), 1, m_Error)) << m_Error;
  ASSERT_TRUE(store.WriteText("Raw$Int", "12.7", m_Error)) << m_Error;
  ASSERT_TRUE(store.WriteInt("Form$Width", -640));
  ASSERT_TRUE(store.WriteFloat("Form$Scale", 1.25));
  ASSERT_TRUE(store.WriteBool("Form$Max", true));
  EXPECT_EQ(store.ReadInt("Form$Height", 800), 800);
  EXPECT_EQ(store.ReadInt("Raw$Int", 800), 12);
  EXPECT_EQ(store.ReadInt("form$width", 0), -640);
  EXPECT_DOUBLE_EQ(store.ReadFloat("Form$Scale", 0), 1.25);
  EXPECT_TRUE(store.ReadBool("Form$Max", false));
  EXPECT_EQ(m_Db.Scalar("SELECT value FROM tbl_user_config WHERE name='Form$Scale'"), "1.25");
  const std::string before = m_Db.Snapshot();
  EXPECT_TRUE(store.WriteInt("Form$Width", -640));
  EXPECT_EQ(m_Db.Snapshot(), before);
  ASSERT_TRUE(store.GetSession()->SetDbVersion(4, m_Error)) << m_Error;
  store.Close();
  CQorvIniDb newer;
  EXPECT_FALSE(newer.Open(m_Db.MakeSession(), 3, m_Error));
  EXPECT_FALSE(newer.IsOpen());
  EXPECT_EQ(newer.ReadInt("Form$Width", 5), 5);
}

TEST_P(EngineCasesTest, DialectFragmentsRunInTheEngine) {
  CQorvTSql& s = *m_Session;
  ASSERT_TRUE(Exec("CREATE TABLE t(id " + s.IntegerTypeName() + ",flags " + s.BigIntTypeName() +
                   ",name " + s.ShortTextTypeName() + ",note " + s.LongTextTypeName() + ")"))
      << m_Error;
  ASSERT_TRUE(Exec("INSERT INTO t(id,flags,name) VALUES(1,9,'Hello World'),(2,0,'  '),(3,0,NULL)"))
      << m_Error;
  // Bits above 31 on a 64-bit column.
  ASSERT_TRUE(Exec("UPDATE t SET flags=" + s.BitSetSql("flags", 40, true) + " WHERE id=1"))
      << m_Error;
  ASSERT_TRUE(Exec("UPDATE t SET flags=" + s.BitSetSql("flags", 3, false) + " WHERE id=1"))
      << m_Error;
  EXPECT_EQ(Text("SELECT flags FROM t WHERE id=1"), std::to_string((int64_t{1} << 40) + 1));
  EXPECT_EQ(Text("SELECT id FROM t WHERE " +
                 s.BitsConditionSql("flags", {{40, true}, {0, true}, {3, false}}, false)),
            "1");
  EXPECT_EQ(Text("SELECT COUNT(*) FROM t WHERE " + s.BitTestSql("flags", 40, false)), "2");
  EXPECT_EQ(Text("SELECT id FROM t WHERE " + s.ContainsSql("name", "'WORLD'")), "1");
  EXPECT_EQ(Text("SELECT COUNT(*) FROM t WHERE " + s.IsEmptySql("name")), "2");
  EXPECT_EQ(Text("SELECT " + s.IfSql("id=1", "'one'", "'other'") + " FROM t WHERE id=1"), "one");
  EXPECT_EQ(Text("SELECT " + s.IntSql("12.7")), "12");
  EXPECT_EQ(Text("SELECT " + s.IntSql("-12.7")), "-12");
  EXPECT_EQ(Text("SELECT " + s.LengthSql("'abc'")), "3");
  EXPECT_EQ(Text("SELECT " + s.CastAsBigInt("'42'")), "42");
  EXPECT_EQ(Text("SELECT '" + s.QuoteText("it's", false) + "'"), "it's");
  EXPECT_EQ(Text(s.SelectValueAs(7, "seven")), "7");
  EXPECT_EQ(Text(s.SelectTopSql("id FROM t ORDER BY id DESC", false, 1)), "3");
  CQorvPager pager;
  pager.SetPage(1);
  pager.SetPageSize(1);
  EXPECT_EQ(Text("SELECT id FROM t ORDER BY id" + s.LimitClause(pager)), "2");
  auto now = Query("SELECT " + s.NowFunction() + " AS now");
  ASSERT_TRUE(now && now->Open(m_Error)) << m_Error;
  EXPECT_LT(std::fabs(now->GetDateTime("now") - UtcNow()), 60.0 / 86400);
  EXPECT_FALSE(now->TakeFieldError(m_Error)) << m_Error;
  ASSERT_TRUE(Exec(s.CreateIndexSql("idx_t_name", "t", "name"))) << m_Error;
  ASSERT_TRUE(Exec(s.CreateFulltextIndexSql("idx_t_note", "t", "note"))) << m_Error;
  ASSERT_TRUE(Exec(s.CreateUniqueIndexSql("idx_t_id", "t", "id"))) << m_Error;
  // A long text that does not compress fits the index of long texts.
  std::string note;
  for (uint32_t x = 1; note.size() < 20000; x = x * 1103515245 + 12345)
    note += static_cast<char>('a' + (x >> 16) % 26);
  auto longText = Query("INSERT INTO t(id,note) VALUES(4,:note)");
  ASSERT_TRUE(longText && longText->SetParamMemo("note", note, m_Error) &&
              longText->ExecSql(m_Error))
      << m_Error;
  EXPECT_EQ(Text("SELECT note FROM t WHERE id=4"), note);
  EXPECT_FALSE(Exec("INSERT INTO t(id) VALUES(1)"));
}
