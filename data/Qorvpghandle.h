#pragma once

#include "data/Qorvsqlhandle.h"

#include "data/Qorvpqapi.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CQorvTSqlConnection;

struct CQorvPgConnFree {
  void operator()(PGconn* conn) const { QorvPq().PQfinish(conn); }
};
struct CQorvPgResultFree {
  void operator()(PGresult* result) const { QorvPq().PQclear(result); }
};
using CQorvPgResult = std::unique_ptr<PGresult, CQorvPgResultFree>;

// A connection to a PostgreSQL server through libpq. The definition is a libpq connection
// string (ConnectionString) and its parts, the parts winning; the password goes to libpq as a
// keyword value, never through the environment or a command line, and is cut out of every
// message. Without an SSL mode in either, the server's certificate is verified (verify-full).
// Every connection speaks UTF-8 with ISO dates, standard strings and exact floats, whatever the
// server's defaults, so that texts, date-times and numbers read back as they were written.
// With a command time-out (CommandTimeout, seconds), a statement whose answer does not arrive in
// time fails and the connection is cut: the stalled party may be the server or the network, so
// the wait is bounded at this end, and the connection is not used again.
class CQorvPgHandle final : public CQorvSqlHandle {
 public:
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
  // Sends what `send` puts on the connection and returns the answer: the first failed result,
  // else the last one. Null when nothing could be sent or the command time-out passed.
  CQorvPgResult Run(const std::function<int(PGconn*)>& send);
  // Sends `sql`, statements of fixed text one of which is a COPY ... FROM STDIN, with `rows` as
  // that COPY's data in the text format; returns once all of it is sent, while the server runs
  // the statements. Until FinishCopy the connection runs nothing else.
  bool StartCopy(const std::string& sql, std::string_view rows, std::string& error);
  // Waits for the answers of what StartCopy sent, up to the command time-out from this call:
  // true when every statement succeeded, else false with the first failure.
  bool FinishCopy(std::string& error);
  // The message of a failed result (or of the connection when there is none) as a translated
  // "FireDAC->" key, without the password.
  std::string ErrorOf(const PGresult* result) const;
  // Forgets a statement the server prepared, unless the connection is gone or its transaction
  // has failed (the server forgets it with the connection then, or it stays unused).
  void Deallocate(const std::string& name);

 private:
  CQorvPgHandle(std::unique_ptr<PGconn, CQorvPgConnFree> conn, std::vector<std::string> secrets,
                int commandTimeout);
  bool Execute(const char* sql, std::string& error);
  std::chrono::steady_clock::time_point Deadline() const;
  // Sends what libpq holds for the server; false when the deadline passed first.
  bool Flush(std::chrono::steady_clock::time_point deadline);
  // Reads the answer as Run returns it; a COPY that waits for data ends it early.
  CQorvPgResult Collect(std::chrono::steady_clock::time_point deadline);
  // Hands `rows` to libpq in pieces and ends the data; false when the deadline passed first.
  bool PutCopyData(std::string_view rows, std::chrono::steady_clock::time_point deadline);
  // Waits until the socket is ready for `events`; false when the deadline passed first.
  bool WaitFor(short events, std::chrono::steady_clock::time_point deadline) const;
  // Gives up the connection whose answer is late; the server sees it closed.
  void Cut();

  std::unique_ptr<PGconn, CQorvPgConnFree> m_Conn;
  // What must never appear in a message.
  const std::vector<std::string> m_Secrets;
  // Seconds a statement's answer may take; 0 waits for ever.
  const int m_CommandTimeout;
  // An answer was late and the connection is cut.
  bool m_TimedOut = false;
  int64_t m_StatementCount = 0;
  // A transaction was begun and not yet ended by the caller.
  bool m_Begun = false;
  // StartCopy's answers are not read yet.
  bool m_Copying = false;
  bool m_Closing = false;
};
