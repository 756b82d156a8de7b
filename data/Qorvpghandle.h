#pragma once

#include "data/Qorvsqlhandle.h"

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CQorvTSqlConnection;

struct CQorvPgConnFree {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct CQorvPgResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using CQorvPgResult = std::unique_ptr<PGresult, CQorvPgResultFree>;

// A connection to a PostgreSQL server through libpq. The definition is a libpq connection
// string (ConnectionString) and its parts, the parts winning; the password goes to libpq as a
// keyword value, never through the environment or a command line, and is cut out of every
// message. Without an SSL mode in either, the server's certificate is verified (verify-full).
// Every connection speaks UTF-8 with ISO dates, standard strings and exact floats, whatever the
// server's defaults, so that texts, date-times and numbers read back as they were written.
class CQorvPgHandle final : public CQorvSqlHandle {
 public:
  static constexpr const char* kDefaultSslMode = "verify-full";

  static std::shared_ptr<CQorvPgHandle> Open(const CQorvTSqlConnection& connection,
                                             std::string& error);
  ~CQorvPgHandle() override;

  std::unique_ptr<CQorvSqlStatement> Compile(const std::string& sql, std::string& error) override;
  bool Begin(std::string& error) override;
  bool Commit(std::string& error) override;
  bool Rollback(std::string& error) override;
  bool InTransaction() const override;
  bool IsAlive() const override;

  PGconn* Conn() const { return m_Conn.get(); }
  // The message of a failed result (or of the connection when there is none) as a translated
  // "FireDAC->" key, without the password.
  std::string ErrorOf(const PGresult* result) const;
  // Forgets a statement the server prepared, unless the connection is gone or its transaction
  // has failed (the server forgets it with the connection then, or it stays unused).
  void Deallocate(const std::string& name);

 private:
  CQorvPgHandle(std::unique_ptr<PGconn, CQorvPgConnFree> conn, std::vector<std::string> secrets);
  bool Execute(const char* sql, std::string& error);

  std::unique_ptr<PGconn, CQorvPgConnFree> m_Conn;
  // What must never appear in a message.
  const std::vector<std::string> m_Secrets;
  int64_t m_StatementCount = 0;
  // A transaction was begun and not yet ended by the caller.
  bool m_Begun = false;
  bool m_Closing = false;
};
