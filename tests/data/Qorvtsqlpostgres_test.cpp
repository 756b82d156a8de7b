// What only the PostgreSQL session has: its connection definition, TLS, failures of the
// server and of the network, and several processes sharing one database.
#include "data/Qorvtsqlpostgres.h"
#include "tests/secnet/TestPki.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/TestEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(m_Db.Error(), ""); }

  std::unique_ptr<CQorvTSqlPostgres> Session() {
    return std::unique_ptr<CQorvTSqlPostgres>(
        static_cast<CQorvTSqlPostgres*>(m_Db.MakeSession().release()));
  }
  // The first column of the one row of `sql` through the session; empty with m_Error set on
  // failure.
  std::string Text(CQorvTSql& session, const std::string& sql) {
    auto query = session.CreateQuery(m_Error);
    if (!query) return {};
    query->AddSql(sql);
    return query->Open(m_Error) && !query->Eof() ? query->GetTextAt(0) : std::string();
  }
  CPgTestServer& Server() {
    std::string ignored;
    return SharedPgTestServer(ignored);
  }

  CTestDatabase m_Db{ETestEngine::Postgres};
  std::string m_Error;
};

// A TCP port on 127.0.0.1 that takes connections into its queue and never answers them.
class CSilentListener {
 public:
  CSilentListener() : m_Socket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_Socket, 8);
    ::getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
  }
  ~CSilentListener() { ::close(m_Socket); }
  CSilentListener(const CSilentListener&) = delete;
  CSilentListener& operator=(const CSilentListener&) = delete;
  int Port() const { return m_Port; }

 private:
  int m_Socket;
  int m_Port = 0;
};

}  // namespace

TEST_F(PostgresTest, FragmentsOfTheDialect) {
  CQorvTSqlPostgres s;
  EXPECT_EQ(s.GetDriverType(), 4);
  s.SetDatabase("head_office");
  EXPECT_EQ(s.GetDescription(), "PostgreSQL(head_office)");
  EXPECT_EQ(s.BigIntTypeName() + s.ShortTextTypeName() + s.MemoTypeName() + s.BlobTypeName() +
                s.DoubleTypeName() + s.MoneyTypeName() + s.DateTimeTypeName(),
            "BIGINTTEXTTEXTBYTEADOUBLE PRECISIONDOUBLE PRECISIONTIMESTAMP");
  CQorvPager pager;
  pager.SetPage(2);
  pager.SetPageSize(20);
  EXPECT_EQ(s.LimitClause(pager), " LIMIT 20 OFFSET 40");
  EXPECT_EQ(s.CollateSuffix(), "");
  EXPECT_EQ(s.NameMatchSql("name", "name"), "lower(name)=lower(:name)");
  EXPECT_EQ(s.QuoteText("O'Brien_50%\\", true), "O''Brien\\_50\\%\\\\");
  EXPECT_EQ(s.QuoteText("O'Brien_50%", false), "O''Brien_50%");
}

TEST_F(PostgresTest, LikePatternsMatchTheirSpecialCharactersLiterally) {
  auto session = Session();
  auto query = session->CreateQuery(m_Error);
  ASSERT_TRUE(query && query->ExecDirect("CREATE TABLE t(v TEXT)", m_Error)) << m_Error;
  ASSERT_TRUE(
      query->ExecDirect("INSERT INTO t VALUES('50%_off'),('50xyoff'),('a\\b'),('ab')", m_Error))
      << m_Error;
  EXPECT_EQ(Text(*session, "SELECT string_agg(v,',') FROM t WHERE v LIKE '%" +
                               session->QuoteText("%_", true) + "%'"),
            "50%_off");
  EXPECT_EQ(Text(*session, "SELECT string_agg(v,',') FROM t WHERE v LIKE '" +
                               session->QuoteText("a\\b", true) + "'"),
            "a\\b");
}

TEST_F(PostgresTest, AConnectionStringAndItsPartsDefineTheConnection) {
  auto session = Session();
  session->SetConnectionString("postgresql://" + std::string(CPgTestServer::kUser) + "@" +
                               Server().Host() + ":" + std::to_string(Server().Port()) +
                               "/postgres?application_name=from_string");
  session->SetHost("");
  session->SetApplicationName("tillora-test");
  // The parts win over the string: the test's database and application name.
  EXPECT_EQ(Text(*session, "SELECT current_database()||' '||current_setting('application_name')"),
            m_Db.Name() + " tillora-test")
      << m_Error;
  auto fromString = Session();
  fromString->SetConnectionString(
      "host=" + Server().Host() + " port=" + std::to_string(Server().Port()) +
      " dbname=" + m_Db.Name() + " user=" + CPgTestServer::kUser + " sslmode=disable");
  fromString->SetDatabase("");
  fromString->SetHost("");
  fromString->SetPort(0);
  fromString->SetSslMode("");
  EXPECT_EQ(Text(*fromString, "SELECT current_database()"), m_Db.Name()) << m_Error;
}

TEST_F(PostgresTest, TlsWithVerifyFullAcceptsOnlyTheServerOfItsAuthority) {
  CPgTestServer server;
  ASSERT_TRUE(server.EnableTls(m_Error) && server.Start(m_Error)) << m_Error;
  const auto session = [&](const std::string& mode, const std::string& rootCert) {
    auto made = std::make_unique<CQorvTSqlPostgres>();
    made->SetHost(server.Host());
    made->SetPort(server.Port());
    made->SetDatabase("postgres");
    made->SetUserName(CPgTestServer::kUser);
    made->SetPassword(server.Password());
    made->SetSslMode(mode);
    made->SetSslRootCert(rootCert);
    return made;
  };
  auto verified = session("verify-full", server.CaFile());
  EXPECT_EQ(Text(*verified, "SELECT ssl::text FROM pg_stat_ssl WHERE pid=pg_backend_pid()"), "true")
      << m_Error;
  // Another authority's certificate, and no setting at all, which verifies too.
  CTempDir dir;
  WriteFileBytes(
      dir.File("other.crt"),
      TestPki::CertPem(TestPki::MakeRootCert("Other Root", TestPki::SharedRsaKey(2048, 92)).get()));
  for (auto& refused :
       {session("verify-full", dir.File("other.crt")), session("", dir.File("missing.crt"))}) {
    m_Error.clear();
    EXPECT_EQ(refused->CreateQuery(m_Error), nullptr);
    EXPECT_NE(m_Error, "");
    EXPECT_EQ(m_Error.find(server.Password()), std::string::npos);
  }
}

TEST_F(PostgresTest, BadConnectionsFailClearlyAndQuicklyWithoutThePassword) {
  CSilentListener silent;
  struct CCase {
    std::string host;
    int port;
    std::string password;
    std::string expected;
  };
  // A host name with a label longer than DNS allows: the resolver refuses it without asking a
  // server, so the case stays on this machine.
  const std::string unknownHost = std::string(70, 'a') + ".invalid";
  const CCase cases[] = {
      {Server().Host(), Server().Port(), "Wrong-Secret-1", "password authentication failed"},
      {unknownHost, Server().Port(), Server().Password(), unknownHost},
      {Server().Host(), silent.Port(), Server().Password(), "timeout expired"},
  };
  for (const CCase& c : cases) {
    auto session = Session();
    session->SetHost(c.host);
    session->SetPort(c.port);
    session->SetPassword(c.password);
    session->SetConnectTimeout(2);
    m_Error.clear();
    const auto start = Clock::now();
    EXPECT_EQ(session->CreateQuery(m_Error), nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6)) << c.expected;
    EXPECT_NE(m_Error.find(c.expected), std::string::npos) << m_Error;
    EXPECT_EQ(m_Error.find(c.password), std::string::npos) << m_Error;
    EXPECT_EQ(session->GetConnectionCount(), 0);
  }
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM pg_tables WHERE schemaname='public'"), "0");
}

TEST_F(PostgresTest, ALateAnswerFailsAfterTheCommandTimeOutAndTheNextCallGetsANewConnection) {
  auto session = Session();
  session->SetCommandTimeout(1);
  const std::string first = Text(*session, "SELECT pg_backend_pid()::text");
  ASSERT_NE(first, "") << m_Error;
  // Alone, and inside a transaction, which then fails until it is rolled back.
  for (const bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
    if (inTransaction) {
      ASSERT_TRUE(session->BeginTransaction(m_Error)) << m_Error;
    }
    m_Error.clear();
    const auto start = Clock::now();
    EXPECT_EQ(Text(*session, "SELECT pg_sleep(30)::text"), "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    EXPECT_NE(m_Error.find("did not answer within 1 seconds"), std::string::npos) << m_Error;
    if (inTransaction) {
      EXPECT_EQ(Text(*session, "SELECT 1::text"), "");
      session->Rollback();
    }
    EXPECT_EQ(Text(*session, "SELECT 2::text"), "2") << m_Error;
  }
  EXPECT_NE(Text(*session, "SELECT pg_backend_pid()::text"), first);
}

TEST_F(PostgresTest, ACommitOfAFailedTransactionFails) {
  auto session = Session();
  auto query = session->CreateQuery(m_Error);
  ASSERT_TRUE(query && query->ExecDirect("CREATE TABLE t(v BIGINT PRIMARY KEY)", m_Error));
  ASSERT_TRUE(session->BeginTransaction(m_Error)) << m_Error;
  ASSERT_TRUE(query->ExecDirect("INSERT INTO t VALUES(1)", m_Error)) << m_Error;
  EXPECT_FALSE(query->ExecDirect("INSERT INTO t VALUES(1)", m_Error));
  EXPECT_FALSE(session->Commit(m_Error));
  EXPECT_EQ(m_Error, "The transaction failed and was rolled back.");
  EXPECT_EQ(m_Db.Scalar("SELECT COUNT(*) FROM t"), "0");
}

TEST_F(PostgresTest, ACopySentWithTheStatementsAfterItAnswersWhenAskedAndOnlyThen) {
  auto session = Session();
  session->SetCommandTimeout(1);
  auto query = session->CreateQuery(m_Error);
  ASSERT_TRUE(query && query->ExecDirect("CREATE TABLE t(v BIGINT PRIMARY KEY)", m_Error));
  query.reset();
  const std::string copy = "COPY t FROM STDIN;";
  // The statements run while the caller goes on; the connection takes nothing else meanwhile.
  ASSERT_TRUE(session->BeginTransaction(m_Error)) << m_Error;
  ASSERT_TRUE(session->StartCopy(copy + "INSERT INTO t SELECT v+10 FROM t", "1\n2\n", m_Error))
      << m_Error;
  EXPECT_EQ(Text(*session, "SELECT 1::text"), "");
  EXPECT_EQ(m_Error, "The connection waits for the answers of a COPY.");
  ASSERT_TRUE(session->FinishCopy(m_Error)) << m_Error;
  EXPECT_FALSE(session->FinishCopy(m_Error));
  EXPECT_EQ(m_Error, "No COPY is on its way.");
  ASSERT_TRUE(session->Commit(m_Error)) << m_Error;
  EXPECT_EQ(m_Db.Scalar("SELECT string_agg(v::text,',' ORDER BY v) FROM t"), "1,2,11,12");

  // A failure of the data or of a later statement comes with the answers, and the transaction
  // cannot commit.
  const struct {
    const char* name;
    std::string sql;
    const char* rows;
    const char* failure;
  } failures[] = {
      {"bad data", copy + "SELECT 1", "x\n", "invalid input syntax for type bigint"},
      {"a later statement", copy + "INSERT INTO t VALUES(1)", "5\n", "duplicate key value"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    ASSERT_TRUE(session->BeginTransaction(m_Error)) << m_Error;
    ASSERT_TRUE(session->StartCopy(failure.sql, failure.rows, m_Error)) << m_Error;
    EXPECT_FALSE(session->FinishCopy(m_Error));
    EXPECT_NE(m_Error.find(failure.failure), std::string::npos) << m_Error;
    EXPECT_FALSE(session->Commit(m_Error));
    EXPECT_EQ(m_Db.Scalar("SELECT count(*) FROM t"), "4");
  }

  // A late answer fails after the command time-out, and the next call gets a new connection.
  const std::string backend = Text(*session, "SELECT pg_backend_pid()::text");
  ASSERT_TRUE(session->BeginTransaction(m_Error)) << m_Error;
  ASSERT_TRUE(session->StartCopy(copy + "SELECT pg_sleep(30)", "7\n", m_Error)) << m_Error;
  const auto start = Clock::now();
  EXPECT_FALSE(session->FinishCopy(m_Error));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  EXPECT_NE(m_Error.find("did not answer within 1 seconds"), std::string::npos) << m_Error;
  session->Rollback();
  EXPECT_NE(Text(*session, "SELECT pg_backend_pid()::text"), backend);
  EXPECT_EQ(m_Db.Scalar("SELECT count(*) FROM t"), "4");
}

TEST_F(PostgresTest, AServerRestartFailsOneCallAndTheNextGetsANewConnection) {
  CPgTestServer server;
  ASSERT_TRUE(server.Start(m_Error)) << m_Error;
  CQorvTSqlPostgres session;
  session.SetHost(server.Host());
  session.SetPort(server.Port());
  session.SetDatabase("postgres");
  session.SetUserName(CPgTestServer::kUser);
  session.SetPassword(server.Password());
  session.SetSslMode("disable");
  ASSERT_EQ(Text(session, "SELECT 1"), "1") << m_Error;
  ASSERT_TRUE(server.Restart(m_Error)) << m_Error;
  EXPECT_EQ(Text(session, "SELECT 2"), "");
  EXPECT_NE(m_Error, "");
  EXPECT_EQ(Text(session, "SELECT 3"), "3") << m_Error;
  EXPECT_EQ(session.GetConnectionCount(), 1);
  // Inside a transaction the lost connection stays until the transaction ends, so the commit
  // cannot pass for one.
  ASSERT_TRUE(session.BeginTransaction(m_Error)) << m_Error;
  ASSERT_TRUE(server.Restart(m_Error)) << m_Error;
  EXPECT_EQ(Text(session, "SELECT 4"), "");
  EXPECT_EQ(Text(session, "SELECT 5"), "");
  EXPECT_FALSE(session.Commit(m_Error));
  EXPECT_EQ(Text(session, "SELECT 6"), "6") << m_Error;
}

TEST_F(PostgresTest, EightProcessesTakeEightThousandDistinctIds) {
  constexpr int kProcesses = 8, kEach = 1000;
  {
    auto session = Session();
    ASSERT_TRUE(session->OpenWithVersion(nullptr, 1, m_Error)) << m_Error;
  }
  CTempDir dir;
  std::vector<pid_t> children;
  for (int child = 0; child < kProcesses; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Half of the processes take their ids inside transactions, half one statement each.
      auto session = Session();
      std::ofstream out(dir.File("ids-" + std::to_string(child)));
      std::string error;
      auto query = session->CreateQuery(error);
      for (int i = 0; query && i < kEach; ++i) {
        int64_t id = 0;
        const bool inTransaction = child % 2 == 0;
        if (inTransaction && !session->BeginTransaction(error)) break;
        if (!session->NextId(query.get(), "tbl_trade_bills", id, error)) break;
        if (inTransaction && !session->Commit(error)) break;
        out << id << "\n";
      }
      out.close();
      if (!error.empty()) WriteFileBytes(dir.File("error-" + std::to_string(child)), error);
      std::_Exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);
  std::set<int64_t> ids;
  size_t count = 0;
  for (int child = 0; child < kProcesses; ++child) {
    std::ifstream in(dir.File("ids-" + std::to_string(child)));
    for (int64_t id; in >> id; ++count) ids.insert(id);
  }
  for (int child = 0; child < kProcesses; ++child)
    EXPECT_EQ(ReadFileBytes(dir.File("error-" + std::to_string(child))), "");
  EXPECT_EQ(count, static_cast<size_t>(kProcesses * kEach));
  EXPECT_EQ(ids.size(), count);
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), kProcesses * kEach);
  EXPECT_EQ(m_Db.Scalar("SELECT nextid FROM tbl_ids"), std::to_string(kProcesses * kEach + 1));
}
