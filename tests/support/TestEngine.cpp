#include "tests/support/TestEngine.h"

#include "data/Qorvtsqlpostgres.h"
#include "data/Qorvtsqlsqlite.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/TestSupport.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>
#include <atomic>

namespace {

struct CConnFree {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct CResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
struct CSqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct CStatementFree {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using CPgResult = std::unique_ptr<PGresult, CResultFree>;

std::unique_ptr<PGconn, CConnFree> PgConnect(const std::string& database) {
  std::string ignored;
  return std::unique_ptr<PGconn, CConnFree>(
      PQconnectdb(SharedPgTestServer(ignored).LocalConninfo(database).c_str()));
}

std::string PgScalar(PGconn* conn, const std::string& sql) {
  const CPgResult result(PQexec(conn, sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return "<error>";
  if (PQntuples(result.get()) == 0) return "<none>";
  return PQgetvalue(result.get(), 0, 0);
}

std::unique_ptr<sqlite3, CSqliteClose> SqliteOpen(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  return std::unique_ptr<sqlite3, CSqliteClose>(db);
}

std::string SqliteScalar(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* compiled = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &compiled, nullptr) != SQLITE_OK) return "<error>";
  const std::unique_ptr<sqlite3_stmt, CStatementFree> statement(compiled);
  const int stepped = sqlite3_step(compiled);
  if (stepped == SQLITE_DONE) return "<none>";
  if (stepped != SQLITE_ROW) return "<error>";
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(compiled, 0));
  return text ? text : "";
}

}  // namespace

std::string TestEngineName(const ::testing::TestParamInfo<ETestEngine>& info) {
  return info.param == ETestEngine::Sqlite ? "Sqlite" : "Postgres";
}

CTestDatabase::CTestDatabase(ETestEngine engine)
    : m_Engine(engine), m_Dir(std::make_unique<CTempDir>()) {
  if (engine == ETestEngine::Sqlite) {
    m_Name = m_Dir->File("test.db");
    return;
  }
  static std::atomic<int> count{0};
  m_Name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++count);
  CPgTestServer& server = SharedPgTestServer(m_Error);
  if (m_Error.empty()) server.CreateDatabase(m_Name, m_Error);
}

CTestDatabase::~CTestDatabase() = default;

std::unique_ptr<CQorvTSql> CTestDatabase::MakeSession(const IQorvClock& clock) const {
  if (m_Engine == ETestEngine::Sqlite) {
    auto session = std::make_unique<CQorvTSqlSqlite>(clock);
    session->SetDatabase(m_Name);
    session->SetBusyTimeout(200);
    return session;
  }
  std::string ignored;
  const CPgTestServer& server = SharedPgTestServer(ignored);
  auto session = std::make_unique<CQorvTSqlPostgres>(clock);
  session->SetHost(server.Host());
  session->SetPort(server.Port());
  session->SetDatabase(m_Name);
  session->SetUserName(CPgTestServer::kUser);
  session->SetPassword(server.Password());
  // The loopback test server speaks plain TCP; the TLS cases say so themselves.
  session->SetSslMode("disable");
  return session;
}

bool CTestDatabase::Exec(const std::string& sql) {
  if (m_Engine == ETestEngine::Sqlite)
    return sqlite3_exec(SqliteOpen(m_Name).get(), sql.c_str(), nullptr, nullptr, nullptr) ==
           SQLITE_OK;
  const CPgResult result(PQexec(PgConnect(m_Name).get(), sql.c_str()));
  const ExecStatusType status = PQresultStatus(result.get());
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string CTestDatabase::Scalar(const std::string& sql) {
  if (m_Engine == ETestEngine::Sqlite) return SqliteScalar(SqliteOpen(m_Name).get(), sql);
  return PgScalar(PgConnect(m_Name).get(), sql);
}

std::string CTestDatabase::Snapshot() {
  if (m_Engine == ETestEngine::Sqlite)
    return ReadFileBytes(m_Name) + "|" + ReadFileBytes(m_Name + "-wal");
  // Every relation, and every row of every table with the transaction that wrote it.
  const auto conn = PgConnect(m_Name);
  std::string snapshot =
      PgScalar(conn.get(),
               "SELECT string_agg(relname||':'||relkind,',' ORDER BY relname) FROM pg_class "
               "WHERE relnamespace='public'::regnamespace");
  const CPgResult tables(PQexec(conn.get(),
                                "SELECT tablename FROM pg_tables WHERE schemaname='public' "
                                "ORDER BY tablename"));
  for (int row = 0; row < PQntuples(tables.get()); ++row) {
    const std::string table = PQgetvalue(tables.get(), row, 0);
    snapshot += "|" + table + "=" +
                PgScalar(conn.get(),
                         "SELECT string_agg(xmin::text||':'||t::text,';' ORDER BY "
                         "t::text) FROM \"" +
                             table + "\" t");
  }
  return snapshot;
}
