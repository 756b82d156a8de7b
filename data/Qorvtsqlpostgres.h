#pragma once

#include "data/Qorvtsql.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CQorvPgHandle;

// The PostgreSQL dialect: the session over a PostgreSQL server, reached through libpq. The
// connection is defined by a libpq connection string, by its parts (host, port, database,
// user, password, SSL mode and root certificate, application name, connect and command
// time-outs), or by both, the parts winning. Without an SSL mode the server's certificate is
// verified (verify-full). Names in the system tables match without case through lower(), and a
// counter is moved on by one statement, so that processes sharing the database never get the
// same id.
class CQorvTSqlPostgres : public CQorvTSql {
 public:
  static constexpr int32_t kDefaultConnectTimeout = 10;  // seconds
  // The SSL mode of a session that sets none: libpq's own default checks nothing.
  static constexpr const char* kDefaultSslMode = "verify-full";
  // Rounds of update and insert NextId tries while other callers create and delete the counter.
  static constexpr int kIdAttempts = 3;

  explicit CQorvTSqlPostgres(const IQorvClock& clock = QorvSystemClock());

  // A libpq connection string ("host=... dbname=..." or "postgresql://..."); empty for none.
  void SetConnectionString(std::string_view conninfo) { m_ConnectionString.Set(conninfo); }
  // A host name, an address, or the folder of the server's Unix socket.
  void SetHost(std::string_view host) { m_Host.Set(host); }
  void SetPort(int32_t port) { m_Port.Set(port); }
  // libpq's sslmode: disable, prefer, require, verify-ca, verify-full.
  void SetSslMode(std::string_view mode) { m_SslMode.Set(mode); }
  // The file of the certificate authorities the server's certificate must come from.
  void SetSslRootCert(std::string_view path) { m_SslRootCert.Set(path); }
  void SetApplicationName(std::string_view name) { m_ApplicationName.Set(name); }
  // How long connecting may take before it fails; 0 waits for ever.
  void SetConnectTimeout(int32_t seconds) { m_ConnectTimeout.Set(seconds); }
  // How long a statement's answer may take before it fails and its connection is dropped;
  // 0 (the default) waits for ever.
  void SetCommandTimeout(int32_t seconds) { m_CommandTimeout.Set(seconds); }

  // The server's stored form of a role's password (SCRAM), made here so that a statement that
  // sets a password never carries the password itself; on the calling thread's connection.
  bool EncryptPassword(std::string_view role, std::string_view password, std::string& verifier,
                       std::string& error);
  // Runs `sql`, statements of fixed text one of which is a COPY ... FROM STDIN, with `rows` as
  // that COPY's data in the text format, on the calling thread's connection, inside its
  // transaction when one is open. Start returns once everything is sent, so that the caller
  // works while the server does; Finish waits for the answers (up to the command time-out from
  // its call), true when every statement succeeded, else false with the first failure. Between
  // the two the connection runs nothing else.
  bool StartCopy(const std::string& sql, std::string_view rows, std::string& error);
  bool FinishCopy(std::string& error);
  // `name` as a quoted identifier.
  static std::string QuoteIdentifier(std::string_view name);

  bool SetConnectionParams(CQorvTSqlConnection& connection) override;
  std::string BitSetSql(std::string_view x, int bit, bool on) override;
  std::string BitTestSql(std::string_view x, int bit, bool on) override;
  std::string DateTimeTypeName() override;
  std::string MoneyTypeName() override;
  std::string ShortTextTypeName() override;
  std::string LongTextTypeName() override;
  std::string MemoTypeName() override;
  std::string BlobTypeName() override;
  std::string VarTextTypeName() override;
  std::string DoubleTypeName() override;
  std::string NowFunction() override;
  std::string CreateFulltextIndexSql(std::string_view name, std::string_view table,
                                     std::string_view fields) override;
  std::string QuoteText(std::string_view text, bool forLike) override;
  std::string IsEmptySql(std::string_view x) override;
  std::string LengthSql(std::string_view x) override;
  std::string IntSql(std::string_view x) override;
  std::string IfSql(std::string_view condition, std::string_view a, std::string_view b) override;
  std::string ContainsSql(std::string_view x, std::string_view y) override;
  int GetDriverType() override;
  std::string LimitClause(const CQorvPager& pager) override;
  std::string NameMatchSql(std::string_view column, std::string_view parameter) override;
  // The tables, each with a unique index on the lower-case name.
  bool CreateSystemTables(std::string& error) override;

 protected:
  // One update takes the counter's value and moves it on.
  bool AllocateId(CQorvTSqlQuery& query, std::string_view name, int64_t& id,
                  std::string& error) override;

 private:
  // The engine connection of the calling thread's connection; null with the reason without one.
  std::shared_ptr<CQorvPgHandle> PgHandle(bool create, std::string& error);

  CQorvSyncWideString m_ConnectionString;
  CQorvSyncWideString m_Host;
  CQorvIntLock m_Port;
  CQorvSyncWideString m_SslMode;
  CQorvSyncWideString m_SslRootCert;
  CQorvSyncWideString m_ApplicationName;
  CQorvIntLock m_ConnectTimeout;
  CQorvIntLock m_CommandTimeout;
};
