#include "data/Qorvsqlitehandle.h"

#include "data/Qorvsqlconnection.h"
#include "data/Qorvsqlitestatement.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"

#include <sqlite3.h>

std::shared_ptr<CQorvSqliteHandle> CQorvSqliteHandle::Open(const CQorvTSqlConnection& connection,
                                                           std::string& error) {
  sqlite3* db = nullptr;
  // No URI interpretation: the database parameter is always a plain file path.
  const int opened =
      sqlite3_open_v2(connection.GetParam("Database").c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  std::shared_ptr<CQorvSqliteHandle> handle(new CQorvSqliteHandle(db));
  if (opened != SQLITE_OK) {
    error = ErrorOf(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, CQorvStrings::TextToInt(connection.GetParam("BusyTimeout"),
                                                   CQorvTSqlConnection::kDefaultBusyTimeout));
  const bool exclusive =
      CQorvStrings::SameTextAscii(connection.GetParam("LockingMode"), "Exclusive");
  // Setting the journal mode reads the file header, so a file that is not a database fails
  // here before anything is written to it.
  if (!handle->Execute(exclusive ? "PRAGMA locking_mode=EXCLUSIVE" : "PRAGMA locking_mode=NORMAL",
                       error) ||
      !handle->Execute("PRAGMA journal_mode=WAL", error) ||
      !handle->Execute("PRAGMA synchronous=FULL", error))
    return nullptr;
  return handle;
}

CQorvSqliteHandle::~CQorvSqliteHandle() {
  Statements().Clear();
  sqlite3_close_v2(m_Db);
}

std::string CQorvSqliteHandle::ErrorOf(sqlite3* db) {
  return Translate(std::string("FireDAC->") + sqlite3_errmsg(db));
}

std::unique_ptr<CQorvSqlStatement> CQorvSqliteHandle::Compile(const std::string& sql,
                                                              std::string& error) {
  return CQorvSqliteStatement::Compile(m_Db, sql, error);
}

bool CQorvSqliteHandle::InTransaction() const {
  return sqlite3_get_autocommit(m_Db) == 0;
}

bool CQorvSqliteHandle::Execute(const char* sql, std::string& error) {
  if (sqlite3_exec(m_Db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = ErrorOf(m_Db);
  return false;
}
