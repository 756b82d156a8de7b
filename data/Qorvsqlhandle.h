#pragma once

#include "data/Qorvstatementcache.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// An open engine connection behind CQorvTSqlConnection. Queries share it, so a query that
// outlives the connection object it was made on (a connection deleted by the pool) still
// finalizes on a live handle; the engine connection closes when the last holder lets go. An
// engine's handle empties Statements() before it closes its connection.
class CQorvSqlHandle {
 public:
  virtual ~CQorvSqlHandle() = default;
  CQorvSqlHandle(const CQorvSqlHandle&) = delete;
  CQorvSqlHandle& operator=(const CQorvSqlHandle&) = delete;

  // Compiles one statement whose values are named parameters (":name").
  virtual std::unique_ptr<CQorvSqlStatement> Compile(const std::string& sql,
                                                     std::string& error) = 0;
  virtual bool Begin(std::string& error) = 0;
  virtual bool Commit(std::string& error) = 0;
  virtual bool Rollback(std::string& error) = 0;
  // True inside a transaction, also one the engine lost with its connection: that one stays
  // open to the caller until it is committed or rolled back, so its commit fails.
  virtual bool InTransaction() const = 0;
  // False once the engine has lost the connection.
  virtual bool IsAlive() const = 0;

  void DataSetOpened() { ++m_OpenDataSets; }
  void DataSetClosed() { --m_OpenDataSets; }
  int32_t OpenDataSets() const { return m_OpenDataSets; }
  // The statements compiled on this connection that no query uses now.
  CQorvStatementCache& Statements() { return m_Statements; }

 protected:
  CQorvSqlHandle() = default;

 private:
  std::atomic<int32_t> m_OpenDataSets{0};
  CQorvStatementCache m_Statements;
};
