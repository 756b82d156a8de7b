#include "tests/data/DataTestSupport.h"

#include "foundation/Qorvlog.h"
#include "tests/support/TestSupport.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

CRawDb::CRawDb(const std::string& path) {
  sqlite3_open(path.c_str(), &m_Db);
}

CRawDb::~CRawDb() {
  sqlite3_close_v2(m_Db);
}

bool CRawDb::Exec(const std::string& sql) {
  return sqlite3_exec(m_Db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string CRawDb::Scalar(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(m_Db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return "<error>";
  std::string result = "<error>";
  const int stepped = sqlite3_step(statement);
  if (stepped == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    result = text ? text : "";
  } else if (stepped == SQLITE_DONE) {
    result = "<none>";
  }
  sqlite3_finalize(statement);
  return result;
}

std::unique_ptr<CQorvTSqlSqlite> MakeSession(const std::string& path, const IQorvClock& clock) {
  auto session = std::make_unique<CQorvTSqlSqlite>(clock);
  session->SetDatabase(path);
  session->SetBusyTimeout(200);
  return session;
}

void RunOnThread(const std::function<void()>& work) {
  std::thread(work).join();
}

CLogCapture::CLogCapture(const std::string& path) : m_Path(path) {
  QorvLog().Open(path);
}

CLogCapture::~CLogCapture() {
  QorvLog().Close();
}

std::string CLogCapture::Text() const {
  return ReadFileBytes(m_Path);
}

std::string ReadOnlyFolder(const std::string& scratch) {
  const std::string folder = scratch + "/read-only";
  std::filesystem::create_directory(folder);
  ::chmod(folder.c_str(), 0555);
  const std::string probe = folder + "/probe";
  if (!std::ofstream(probe)) return folder;
  std::filesystem::remove(probe);
  return "/sys";
}
