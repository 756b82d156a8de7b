#pragma once

#include "data/Qorvstatementcache.h"
#include "foundation/Qorvmap.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
class CQorvTSql;

// One connection to a SQLite database file, described by a parameter list of name=value lines
// (Database, LockingMode, BusyTimeout; the others are kept for the definition). Connecting
// creates a missing file when its folder exists, and sets WAL journaling, synchronous=FULL and
// the busy time-out, so that connections of several threads to one file wait for each other
// instead of failing and a committed transaction survives a crash. Engine failures come back
// as "FireDAC->" + the engine's message, translated. A connection is used by one thread at a
// time.
class CQorvTSqlConnection {
 public:
  static constexpr int32_t kDefaultBusyTimeout = 10000;

  // The open engine handle. Queries share it, so a query that outlives the connection object
  // it was made on (a connection deleted by the pool) still finalizes on a live handle; the
  // engine connection closes when the last holder lets go.
  class CHandle {
   public:
    explicit CHandle(sqlite3* db) : m_Db(db) {}
    ~CHandle();
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    sqlite3* Db() const { return m_Db; }
    // The engine's last message as a translated "FireDAC->" key.
    std::string LastError() const;
    void DataSetOpened() { ++m_OpenDataSets; }
    void DataSetClosed() { --m_OpenDataSets; }
    int32_t OpenDataSets() const { return m_OpenDataSets; }
    // The statements compiled on this connection that no query uses now.
    CQorvStatementCache& Statements() { return m_Statements; }

   private:
    sqlite3* const m_Db;
    std::atomic<int32_t> m_OpenDataSets{0};
    CQorvStatementCache m_Statements;
  };

  explicit CQorvTSqlConnection(CQorvTSql* session) : m_Session(session) {}
  CQorvTSqlConnection(const CQorvTSqlConnection&) = delete;
  CQorvTSqlConnection& operator=(const CQorvTSqlConnection&) = delete;

  CQorvTSql* GetSession() const { return m_Session; }

  // Parameter names match without case; setting an existing name replaces its value.
  void ClearParams() { m_Params.clear(); }
  void SetParam(std::string_view name, std::string_view value);
  std::string GetParam(std::string_view name) const;
  // One "name=value" line per parameter, in the order they were set.
  std::string GetParamsText() const;
  void SetParamsText(std::string_view text);

  bool Connect(std::string& error);
  void Disconnect() { m_Handle.reset(); }
  bool IsConnected() const { return m_Handle != nullptr; }
  std::shared_ptr<CHandle> GetHandle() const { return m_Handle; }
  // True while a query made on this connection is open.
  bool HasOpenDataSets() const { return m_Handle && m_Handle->OpenDataSets() > 0; }
  bool InTransaction() const;

  // The transaction takes the write lock at its start (waiting up to the busy time-out), so a
  // read followed by a write inside it never fails on a snapshot another connection moved on.
  bool StartTransaction(std::string& error);
  bool Commit(std::string& error);
  bool Rollback(std::string& error);

 private:
  bool Execute(const char* sql, std::string& error);

  CQorvTSql* const m_Session;
  std::vector<CQorvNameValueItem> m_Params;
  std::shared_ptr<CHandle> m_Handle;
};
