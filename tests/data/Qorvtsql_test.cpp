#include "data/Qorvtsql.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The engine-independent dialect: the base fragments, and a definition that cannot connect.
class CBaseDialect final : public CQorvTSql {
 public:
  bool SetConnectionParams(CQorvTSqlConnection&) override { return false; }
};

class CNoLimitDialect final : public CQorvTSql {
 public:
  bool SetConnectionParams(CQorvTSqlConnection&) override { return false; }
  bool SupportsLimit() override { return false; }
};

class TSqlPoolTest : public ::testing::Test {
 protected:
  CTempDir m_Dir;
  std::unique_ptr<CQorvTSqlSqlite> m_Session = MakeSession(m_Dir.File("pool.db"));
  std::string m_Error;
};

}  // namespace

TEST_F(TSqlPoolTest, AThreadKeepsItsConnectionAndAnotherThreadGetsItsOwn) {
  CQorvTSqlConnection* mine = m_Session->GetConnection(true, m_Error);
  ASSERT_NE(mine, nullptr) << m_Error;
  EXPECT_EQ(m_Session->GetConnection(true, m_Error), mine);
  EXPECT_EQ(m_Session->GetConnection(false, m_Error), mine);
  CQorvTSqlConnection* other = nullptr;
  RunOnThread([&] {
    std::string error;
    other = m_Session->GetConnection(true, error);
    m_Session->ReleaseConnection();
  });
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, mine);
  EXPECT_EQ(m_Session->GetConnectionCount(), 2);
}

TEST_F(TSqlPoolTest, AReleasedConnectionIsReusedByTheNextThread) {
  CQorvTSqlConnection* released = nullptr;
  RunOnThread([&] {
    std::string error;
    released = m_Session->GetConnection(true, error);
    m_Session->ReleaseConnection();
  });
  ASSERT_NE(released, nullptr);
  EXPECT_FALSE(m_Session->HoldsConnection());
  EXPECT_EQ(m_Session->GetConnection(true, m_Error), released);
  EXPECT_TRUE(m_Session->HoldsConnection());
  EXPECT_EQ(m_Session->GetConnectionCount(), 1);
}

TEST_F(TSqlPoolTest, ABusyReleasedConnectionIsReplacedAndItsWorkIsNotTakenOver) {
  ASSERT_TRUE(CRawDb(m_Dir.File("pool.db")).Exec("CREATE TABLE t(v INTEGER)"));
  // One thread releases while its query is still open...
  std::unique_ptr<CQorvTSqlQuery> openQuery;
  RunOnThread([&] {
    std::string error;
    openQuery = m_Session->CreateQuery(error);
    openQuery->AddSql("SELECT 1 UNION ALL SELECT 2");
    ASSERT_TRUE(openQuery->Open(error)) << error;
    m_Session->ReleaseConnection();
  });
  // ...the next one does not get that connection, and releases inside a transaction...
  RunOnThread([&] {
    std::string error;
    ASSERT_TRUE(m_Session->BeginTransaction(error)) << error;
    CQorvTSqlConnection* connection = m_Session->GetConnection(false, error);
    ASSERT_NE(connection, nullptr) << error;
    EXPECT_FALSE(connection->HasOpenDataSets());
    auto query = m_Session->CreateQuery(error);
    ASSERT_TRUE(query->ExecDirect("INSERT INTO t VALUES(1)", error)) << error;
    m_Session->ReleaseConnection();
  });
  EXPECT_EQ(m_Session->GetConnectionCount(), 1);
  // ...whose unfinished work is rolled back instead of handed to the next thread.
  CQorvTSqlConnection* taken = m_Session->GetConnection(true, m_Error);
  ASSERT_NE(taken, nullptr) << m_Error;
  EXPECT_FALSE(taken->InTransaction());
  EXPECT_EQ(m_Session->GetConnectionCount(), 1);
  EXPECT_EQ(CRawDb(m_Dir.File("pool.db")).Scalar("SELECT COUNT(*) FROM t"), "0");
  // The query outlived its connection object and still reads and closes safely.
  std::string error;
  EXPECT_TRUE(openQuery->Next(error)) << error;
  EXPECT_EQ(openQuery->GetInt("1"), 2);
  openQuery.reset();
}

TEST_F(TSqlPoolTest, AtTheLimitASecondThreadWaitsAboutThreeSecondsThenFails) {
  m_Session->SetMaxConnections(1);
  ASSERT_NE(m_Session->GetConnection(true, m_Error), nullptr) << m_Error;
  CQorvTSqlConnection* got = nullptr;
  std::string error;
  const auto start = Clock::now();
  RunOnThread([&] { got = m_Session->GetConnection(true, error); });
  const auto waited = Clock::now() - start;
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(error, "Database max connections 1 reached.");
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_LT(waited, std::chrono::milliseconds(6000));
  EXPECT_EQ(m_Session->GetConnectionCount(), 1);
}

TEST_F(TSqlPoolTest, AtTheLimitAWaitingThreadTakesAConnectionReleasedMeanwhile) {
  m_Session->SetMaxConnections(1);
  CQorvTSqlConnection* mine = m_Session->GetConnection(true, m_Error);
  ASSERT_NE(mine, nullptr) << m_Error;
  CQorvTSqlConnection* got = nullptr;
  std::thread waiter([&] {
    std::string error;
    got = m_Session->GetConnection(true, error);
    m_Session->ReleaseConnection();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  m_Session->ReleaseConnection();
  waiter.join();
  EXPECT_EQ(got, mine);
}

TEST_F(TSqlPoolTest, WithoutCreateAThreadWithoutConnectionGetsNone) {
  RunOnThread([&] {
    std::string error;
    EXPECT_EQ(m_Session->GetConnection(false, error), nullptr);
    EXPECT_EQ(error, "No connection in pool.");
  });
}

TEST_F(TSqlPoolTest, AClosedPoolHandsOutNothing) {
  ASSERT_NE(m_Session->GetConnection(true, m_Error), nullptr) << m_Error;
  m_Session->ClosePool();
  EXPECT_EQ(m_Session->GetConnectionCount(), 0);
  EXPECT_EQ(m_Session->GetConnection(true, m_Error), nullptr);
  EXPECT_EQ(m_Error, "Database connect paused,please try later.");
  m_Error.clear();
  EXPECT_EQ(m_Session->CreateQuery(m_Error), nullptr);
  EXPECT_EQ(m_Error, "Database connect paused,please try later.");
}

TEST(TSqlClosePoolTest, AThreadThatNeverReleasesIsCutOffAfterThreeMinutesAndLogged) {
  CTempDir dir;
  CQorvManualClock clock;
  CLogCapture log(dir.File("close.log"));
  auto session = MakeSession(dir.File("close.db"), clock);
  std::atomic<bool> holding{false}, closed{false};
  std::thread holder([&] {
    std::string error;
    holding = session->GetConnection(true, error) != nullptr;
    while (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread closer([&] {
    session->ClosePool();
    closed = true;
  });
  // A minute of waiting changes nothing; the clock then runs on until the pool gives up.
  clock.Advance(60000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(closed);
  EXPECT_EQ(session->GetConnectionCount(), 1);
  while (!closed) {
    clock.Advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  closer.join();
  holder.join();
  EXPECT_EQ(session->GetConnectionCount(), 0);
  EXPECT_NE(log.Text().find("Close database pool timeout,please check program."),
            std::string::npos);
}

TEST(TSqlClosePoolTest, AConnectionThatCannotBeDefinedIsNotHandedOut) {
  CBaseDialect session;
  std::string error;
  EXPECT_EQ(session.GetConnection(true, error), nullptr);
  EXPECT_EQ(session.GetConnectionCount(), 0);
}

TEST_F(TSqlPoolTest, TransactionsCommitAndRollBack) {
  auto query = m_Session->CreateQuery(m_Error);
  ASSERT_TRUE(query->ExecDirect("CREATE TABLE t(v INTEGER)", m_Error)) << m_Error;
  CRawDb raw(m_Dir.File("pool.db"));
  ASSERT_TRUE(m_Session->BeginTransaction(m_Error)) << m_Error;
  ASSERT_TRUE(query->ExecDirect("INSERT INTO t VALUES(1)", m_Error)) << m_Error;
  m_Session->Rollback();
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM t"), "0");
  ASSERT_TRUE(m_Session->BeginTransaction(m_Error)) << m_Error;
  ASSERT_TRUE(query->ExecDirect("INSERT INTO t VALUES(2)", m_Error)) << m_Error;
  ASSERT_TRUE(m_Session->Commit(m_Error)) << m_Error;
  EXPECT_EQ(raw.Scalar("SELECT group_concat(v) FROM t"), "2");
  EXPECT_FALSE(m_Session->Commit(m_Error));
  EXPECT_EQ(m_Error, "cannot commit - no transaction is active");
}

TEST_F(TSqlPoolTest, CountersAllocatedFromSeveralThreadsInTransactionsNeverRepeat) {
  m_Session->SetBusyTimeout(10000);
  ASSERT_TRUE(m_Session->OpenWithVersion(nullptr, 1, m_Error)) << m_Error;
  constexpr int kThreads = 4, kIds = 25;
  std::vector<int64_t> ids[kThreads];
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kIds && errors[t].empty(); ++i) {
        int64_t id = -1;
        auto query = m_Session->CreateQuery(errors[t]);
        if (!query || !m_Session->BeginTransaction(errors[t])) break;
        if (!m_Session->NextId(query.get(), "bills", id, errors[t])) {
          m_Session->Rollback();
          break;
        }
        query.reset();
        if (m_Session->Commit(errors[t])) ids[t].push_back(id);
      }
      m_Session->ReleaseConnection();
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<int64_t> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(errors[t], "") << "thread " << t;
    all.insert(ids[t].begin(), ids[t].end());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kIds));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kIds);
}

TEST(TSqlDialectTest, BaseFragments) {
  CBaseDialect base;
  CQorvPager page2;
  page2.SetPage(2);
  page2.SetPageSize(20);
  const struct {
    std::string produced, expected;
  } cases[] = {
      {base.SelectValueAs(7, "n"), "SELECT 7 AS n"},
      {base.SelectValueAs(-1, ""), "SELECT -1"},
      {base.CreateUniqueIndexSql("i", "t", "a,b"), "CREATE UNIQUE INDEX i ON t(a,b)"},
      {base.CreateIndexSql("i", "t", "a"), "CREATE INDEX i ON t(a)"},
      {base.CreateFulltextIndexSql("i", "t", "a"), "CREATE INDEX i ON t(a)"},
      {base.BitSetSql("x", 4, true), "(x | (1<<4))"},
      {base.BitSetSql("x", 4, false), "(x & (~(1<<4)))"},
      {base.BitTestSql("x", 3, true), "((x & (1<<3))=(1<<3))"},
      {base.BitTestSql("x", 3, false), "((x & (1<<3))=0)"},
      {base.BitsConditionSql("x", {}, true), ""},
      {base.BitsConditionSql("x", {{1, true}}, true), "((x & (1<<1))=(1<<1))"},
      {base.BitsConditionSql("x", {{1, true}, {2, false}}, true),
       "(((x & (1<<1))=(1<<1)) OR ((x & (1<<2))=0))"},
      {base.BitsConditionSql("x", {{1, true}, {2, false}}, false),
       "(((x & (1<<1))=(1<<1)) AND ((x & (1<<2))=0))"},
      {base.CastAsBigInt("x"), "CAST(x AS BIGINT)"},
      {base.IntegerTypeName() + " " + base.BigIntTypeName() + " " + base.DateTypeName() + " " +
           base.DateTimeTypeName() + " " + base.MoneyTypeName() + " " + base.ShortTextTypeName() +
           " " + base.LongTextTypeName() + " " + base.MemoTypeName() + " " + base.BlobTypeName() +
           " " + base.VarTextTypeName() + " " + base.DoubleTypeName(),
       "INTEGER BIGINT DATE DATETIME MONEY NVARCHAR(255) LONGTEXT LONGTEXT LONGBLOB VARCHAR "
       "DOUBLE"},
      {base.NowFunction(), "NOW()"},
      {base.QuoteText("O'Brien_50%", false), "O''Brien_50%"},
      {base.QuoteText("O'Brien_50%", true), "O''Brien[_]50[%]"},
      {base.QuoteTextForLike("O'Brien_50%", true), "O''Brien[_]50[%]"},
      {base.IsEmptySql("x"), "(isnull(x)=-1 or len(trim(x))=0)"},
      {base.LowerSql("x") + base.TrimSql("x") + base.LengthSql("x") + base.IntSql("x"),
       "lower(x)trim(x)len(x)int(x)"},
      {base.IfSql("c", "a", "b"), "iif(c,a,b)"},
      {base.ContainsSql("x", "y"), "(instr(1,lower(x),lower(y),0)<>0)"},
      {base.CollateSuffix(), ""},
      {base.QuoteName("name"), "name"},
      {base.LimitClause(page2), " LIMIT 40,20"},
      {base.LimitClause(CQorvPager()), ""},
      {base.SelectTopSql("* FROM t", true, 5), "SELECT DISTINCT * FROM t LIMIT 0,5"},
      {CNoLimitDialect().SelectTopSql("* FROM t", true, 5), "SELECT DISTINCT TOP 5 * FROM t"},
      {CNoLimitDialect().SelectTopSql("a FROM t", false, 3), "SELECT TOP 3 a FROM t"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.produced, c.expected);
  EXPECT_TRUE(base.SupportsLimit());
  EXPECT_EQ(base.GetDriverType(), 0);
}

TEST(TSqlDialectTest, DriverNamesAndDescription) {
  const struct {
    int type;
    const char* name;
  } cases[] = {{1, "SQLite"},
               {2, "MySQL(InnoDB)/MariaDB"},
               {3, "MS SQL Server"},
               {4, "PostgreSQL"},
               {-1, "Middle Server"},
               {0, ""},
               {5, ""}};
  for (const auto& c : cases) EXPECT_EQ(CQorvTSql::DriverName(c.type), c.name) << c.type;
  CTempDir dir;
  EXPECT_EQ(MakeSession(dir.File("a.inidb"))->GetDescription(),
            "SQLite(" + dir.File("a.inidb") + ")");
}
