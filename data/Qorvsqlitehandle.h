#pragma once

#include "data/Qorvsqlhandle.h"

#include <memory>
#include <string>

struct sqlite3;
class CQorvTSqlConnection;

// A connection to a SQLite database file. Opening creates a missing file when its folder
// exists, and sets WAL journaling, synchronous=FULL and the busy time-out, so that connections
// of several threads to one file wait for each other instead of failing and a committed
// transaction survives a crash.
class CQorvSqliteHandle final : public CQorvSqlHandle {
 public:
  // Reads Database, LockingMode and BusyTimeout from the connection's parameters.
  static std::shared_ptr<CQorvSqliteHandle> Open(const CQorvTSqlConnection& connection,
                                                 std::string& error);
  ~CQorvSqliteHandle() override;

  // The engine's last message as a translated "FireDAC->" key.
  static std::string ErrorOf(sqlite3* db);

  std::unique_ptr<CQorvSqlStatement> Compile(const std::string& sql, std::string& error) override;
  // The transaction takes the write lock at its start (waiting up to the busy time-out), so a
  // read followed by a write inside it never fails on a snapshot another connection moved on.
  bool Begin(std::string& error) override { return Execute("BEGIN IMMEDIATE", error); }
  bool Commit(std::string& error) override { return Execute("COMMIT", error); }
  bool Rollback(std::string& error) override { return Execute("ROLLBACK", error); }
  bool InTransaction() const override;
  bool IsAlive() const override { return true; }

 private:
  explicit CQorvSqliteHandle(sqlite3* db) : m_Db(db) {}
  bool Execute(const char* sql, std::string& error);

  sqlite3* const m_Db;
};
