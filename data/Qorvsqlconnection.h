#pragma once

#include "data/Qorvsqlhandle.h"
#include "foundation/Qorvmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CQorvTSql;

// One connection of a session, described by a parameter list of name=value lines. DriverID
// chooses the engine: "PG" for a PostgreSQL server (Server, Port, Database, User_Name, Password,
// SSLMode, SSLRootCert, ApplicationName, LoginTimeout, CommandTimeout, ConnectionString),
// anything else for a SQLite file (Database, LockingMode, BusyTimeout; the others are kept for
// the definition).
// Engine failures come back as "FireDAC->" + the engine's message, translated. A connection is
// used by one thread at a time.
class CQorvTSqlConnection {
 public:
  static constexpr int32_t kDefaultBusyTimeout = 10000;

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
  // False also once the engine has lost the connection.
  bool IsConnected() const { return m_Handle && m_Handle->IsAlive(); }
  std::shared_ptr<CQorvSqlHandle> GetHandle() const { return m_Handle; }
  // True while a query made on this connection is open.
  bool HasOpenDataSets() const { return m_Handle && m_Handle->OpenDataSets() > 0; }
  bool InTransaction() const;

  bool StartTransaction(std::string& error);
  bool Commit(std::string& error);
  bool Rollback(std::string& error);

 private:
  static bool NotConnected(std::string& error);

  CQorvTSql* const m_Session;
  std::vector<CQorvNameValueItem> m_Params;
  std::shared_ptr<CQorvSqlHandle> m_Handle;
};
