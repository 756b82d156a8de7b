#pragma once

#include "data/Qorvtsqlsqlite.h"

#include <functional>
#include <memory>
#include <string>

struct sqlite3;

// A plain engine connection of its own, so tests look at the file without the code under test.
class CRawDb {
 public:
  explicit CRawDb(const std::string& path);
  ~CRawDb();
  CRawDb(const CRawDb&) = delete;
  CRawDb& operator=(const CRawDb&) = delete;

  bool Exec(const std::string& sql);
  // The first column of the first row as text; "<none>" without a row, "<error>" on failure.
  std::string Scalar(const std::string& sql);

 private:
  sqlite3* m_Db = nullptr;
};

// A SQLite session on the file with a short busy time-out, not yet connected.
std::unique_ptr<CQorvTSqlSqlite> MakeSession(const std::string& path,
                                             const IQorvClock& clock = QorvSystemClock());

// Runs the work on a new thread and waits for it.
void RunOnThread(const std::function<void()>& work);

// Points the process log at a file for the life of the object.
class CLogCapture {
 public:
  explicit CLogCapture(const std::string& path);
  ~CLogCapture();
  CLogCapture(const CLogCapture&) = delete;
  CLogCapture& operator=(const CLogCapture&) = delete;

  std::string Text() const;

 private:
  std::string m_Path;
};

// A folder no file can be created in: a temporary folder without write permission, or a
// read-only system folder where permissions are not enforced (running as root).
std::string ReadOnlyFolder(const std::string& scratch);
