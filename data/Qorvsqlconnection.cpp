#include "data/Qorvsqlconnection.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"

#include <sqlite3.h>

CQorvTSqlConnection::CHandle::~CHandle() {
  m_Statements.Clear();
  sqlite3_close_v2(m_Db);
}

std::string CQorvTSqlConnection::CHandle::LastError() const {
  return Translate(std::string("FireDAC->") + sqlite3_errmsg(m_Db));
}

void CQorvTSqlConnection::SetParam(std::string_view name, std::string_view value) {
  for (auto& item : m_Params) {
    if (CQorvStrings::SameTextAscii(item.name, name)) {
      item.value = value;
      return;
    }
  }
  m_Params.push_back({std::string(name), std::string(value)});
}

std::string CQorvTSqlConnection::GetParam(std::string_view name) const {
  for (const auto& item : m_Params)
    if (CQorvStrings::SameTextAscii(item.name, name)) return item.value;
  return {};
}

std::string CQorvTSqlConnection::GetParamsText() const {
  std::string text;
  for (const auto& item : m_Params) text += item.name + "=" + item.value + "\n";
  return text;
}

void CQorvTSqlConnection::SetParamsText(std::string_view text) {
  m_Params.clear();
  std::vector<std::string> lines;
  CQorvStrings::SplitText(text, "\n", lines);
  for (const auto& line : lines) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) SetParam(line.substr(0, equals), line.substr(equals + 1));
  }
}

bool CQorvTSqlConnection::Connect(std::string& error) {
  Disconnect();
  sqlite3* db = nullptr;
  // No URI interpretation: the database parameter is always a plain file path.
  const int opened =
      sqlite3_open_v2(GetParam("Database").c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  m_Handle = std::make_shared<CHandle>(db);
  if (opened != SQLITE_OK) {
    error = m_Handle->LastError();
    Disconnect();
    return false;
  }
  sqlite3_busy_timeout(db, CQorvStrings::TextToInt(GetParam("BusyTimeout"), kDefaultBusyTimeout));
  const bool exclusive = CQorvStrings::SameTextAscii(GetParam("LockingMode"), "Exclusive");
  // Setting the journal mode reads the file header, so a file that is not a database fails
  // here before anything is written to it.
  if (!Execute(exclusive ? "PRAGMA locking_mode=EXCLUSIVE" : "PRAGMA locking_mode=NORMAL", error) ||
      !Execute("PRAGMA journal_mode=WAL", error) || !Execute("PRAGMA synchronous=FULL", error)) {
    Disconnect();
    return false;
  }
  return true;
}

bool CQorvTSqlConnection::InTransaction() const {
  return m_Handle && sqlite3_get_autocommit(m_Handle->Db()) == 0;
}

bool CQorvTSqlConnection::StartTransaction(std::string& error) {
  if (!IsConnected() && !Connect(error)) return false;
  return Execute("BEGIN IMMEDIATE", error);
}

bool CQorvTSqlConnection::Commit(std::string& error) {
  return Execute("COMMIT", error);
}

bool CQorvTSqlConnection::Rollback(std::string& error) {
  return Execute("ROLLBACK", error);
}

bool CQorvTSqlConnection::Execute(const char* sql, std::string& error) {
  if (!m_Handle) {
    error = Translate("CQorvTSql->No connection in pool.");
    return false;
  }
  if (sqlite3_exec(m_Handle->Db(), sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  error = m_Handle->LastError();
  return false;
}
