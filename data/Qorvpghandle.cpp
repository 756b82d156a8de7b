#include "data/Qorvpghandle.h"

#include "data/Qorvpgstatement.h"
#include "data/Qorvsqlconnection.h"
#include "data/Qorvtsqlpostgres.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>

namespace {

// The connection's own settings, whatever the server or the role default to.
constexpr const char* kSessionSettings =
    "SET DateStyle='ISO, YMD';SET standard_conforming_strings=on;SET extra_float_digits=3";

struct CConninfoFree {
  void operator()(PQconninfoOption* options) const { QorvPq().PQconninfoFree(options); }
};

// The value the connection string gives `keyword`; empty when it gives none or does not parse.
std::string ConnectionStringValue(const std::string& conninfo, const char* keyword) {
  if (conninfo.empty()) return {};
  char* parseError = nullptr;
  const std::unique_ptr<PQconninfoOption, CConninfoFree> options(
      QorvPq().PQconninfoParse(conninfo.c_str(), &parseError));
  QorvPq().PQfreemem(parseError);
  for (const PQconninfoOption* option = options.get(); option && option->keyword; ++option)
    if (std::string_view(option->keyword) == keyword && option->val) return option->val;
  return {};
}

std::string Scrub(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

std::string TrimmedMessage(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The server's notices (a commit outside a transaction, for one) are not the program's output.
void IgnoreNotice(void*, const char*) {}

// libpq keyword and value arrays, ending in null pointers.
class CKeywords {
 public:
  void Add(const char* keyword, std::string value) {
    if (value.empty()) return;
    m_Keywords.push_back(keyword);
    m_Values.push_back(std::move(value));
  }
  std::vector<const char*> Keywords() const {
    std::vector<const char*> keywords = m_Keywords;
    keywords.push_back(nullptr);
    return keywords;
  }
  std::vector<const char*> Values() const {
    std::vector<const char*> values;
    for (const std::string& value : m_Values) values.push_back(value.c_str());
    values.push_back(nullptr);
    return values;
  }

 private:
  std::vector<const char*> m_Keywords;
  std::vector<std::string> m_Values;
};

}  // namespace

std::shared_ptr<CQorvPgHandle> CQorvPgHandle::Open(const CQorvTSqlConnection& connection,
                                                   std::string& error) {
  if (!QorvPqApi(error)) return nullptr;
  const std::string conninfo = connection.GetParam("ConnectionString");
  const std::vector<std::string> secrets = {connection.GetParam("Password"),
                                            ConnectionStringValue(conninfo, "password")};
  std::string sslMode = connection.GetParam("SSLMode");
  if (sslMode.empty() && ConnectionStringValue(conninfo, "sslmode").empty())
    sslMode = CQorvTSqlPostgres::kDefaultSslMode;
  CKeywords keywords;
  // The first dbname may be a whole connection string; the parts after it override it.
  keywords.Add("dbname", conninfo);
  keywords.Add("host", connection.GetParam("Server"));
  keywords.Add("port", connection.GetParam("Port"));
  keywords.Add("dbname", connection.GetParam("Database"));
  keywords.Add("user", connection.GetParam("User_Name"));
  keywords.Add("password", connection.GetParam("Password"));
  keywords.Add("sslmode", sslMode);
  keywords.Add("sslrootcert", connection.GetParam("SSLRootCert"));
  keywords.Add("application_name", connection.GetParam("ApplicationName"));
  keywords.Add("connect_timeout", connection.GetParam("LoginTimeout"));
  keywords.Add("client_encoding", "UTF8");
  std::unique_ptr<PGconn, CQorvPgConnFree> conn(
      QorvPq().PQconnectdbParams(keywords.Keywords().data(), keywords.Values().data(), 1));
  int commandTimeout = 0;
  const std::string timeout = connection.GetParam("CommandTimeout");
  std::from_chars(timeout.data(), timeout.data() + timeout.size(), commandTimeout);
  std::shared_ptr<CQorvPgHandle> handle(
      new CQorvPgHandle(std::move(conn), secrets, commandTimeout));
  if (!handle->Conn()) {
    error = Translate("Memory not enough.");
    return nullptr;
  }
  // Sending must not block on a full socket either, so that the time-out bounds it too.
  if (QorvPq().PQstatus(handle->Conn()) != CONNECTION_OK ||
      QorvPq().PQsetnonblocking(handle->Conn(), 1) != 0) {
    error = handle->ErrorOf(nullptr);
    return nullptr;
  }
  return handle->Execute(kSessionSettings, error) ? handle : nullptr;
}

CQorvPgHandle::CQorvPgHandle(std::unique_ptr<PGconn, CQorvPgConnFree> conn,
                             std::vector<std::string> secrets, int commandTimeout)
    : m_Conn(std::move(conn)), m_Secrets(std::move(secrets)), m_CommandTimeout(commandTimeout) {
  if (m_Conn) QorvPq().PQsetNoticeProcessor(m_Conn.get(), IgnoreNotice, nullptr);
}

CQorvPgHandle::~CQorvPgHandle() {
  // The server forgets the prepared statements with the connection.
  m_Closing = true;
  Statements().Clear();
}

std::string CQorvPgHandle::ErrorOf(const PGresult* result) const {
  if (m_TimedOut)
    return TranslateFormat("CQorvTSql->The server did not answer within %d seconds.",
                           m_CommandTimeout);
  if (m_Copying) return Translate("CQorvTSql->The connection waits for the answers of a COPY.");
  const char* message = result ? QorvPq().PQresultErrorMessage(result) : nullptr;
  if (!message || !*message) message = QorvPq().PQerrorMessage(m_Conn.get());
  return Translate("FireDAC->" + Scrub(TrimmedMessage(message), m_Secrets));
}

std::unique_ptr<CQorvSqlStatement> CQorvPgHandle::Compile(const std::string& sql,
                                                          std::string& error) {
  return CQorvPgStatement::Prepare(*this, "qorv_" + std::to_string(++m_StatementCount), sql, error);
}

CQorvPgResult CQorvPgHandle::Run(const std::function<int(PGconn*)>& send) {
  if (m_TimedOut || m_Copying || !send(m_Conn.get())) return nullptr;
  const auto deadline = Deadline();
  if (!Flush(deadline)) return nullptr;
  return Collect(deadline);
}

std::chrono::steady_clock::time_point CQorvPgHandle::Deadline() const {
  return m_CommandTimeout > 0
             ? std::chrono::steady_clock::now() + std::chrono::seconds(m_CommandTimeout)
             : std::chrono::steady_clock::time_point::max();
}

bool CQorvPgHandle::Flush(std::chrono::steady_clock::time_point deadline) {
  PGconn* const conn = m_Conn.get();
  // While the request is not all out, the server may be answering already and must be read.
  for (int pending = QorvPq().PQflush(conn); pending > 0; pending = QorvPq().PQflush(conn)) {
    if (!WaitFor(POLLOUT | POLLIN, deadline)) {
      Cut();
      return false;
    }
    if (!QorvPq().PQconsumeInput(conn)) break;
  }
  return true;
}

CQorvPgResult CQorvPgHandle::Collect(std::chrono::steady_clock::time_point deadline) {
  PGconn* const conn = m_Conn.get();
  CQorvPgResult answer;
  for (;;) {
    while (QorvPq().PQisBusy(conn)) {
      if (!WaitFor(POLLIN, deadline)) {
        Cut();
        return nullptr;
      }
      // A lost connection leaves its error as the next result.
      if (!QorvPq().PQconsumeInput(conn)) break;
    }
    CQorvPgResult next(QorvPq().PQgetResult(conn));
    if (!next) return answer;
    // libpq repeats this result until the data has been sent.
    if (QorvPq().PQresultStatus(next.get()) == PGRES_COPY_IN) return next;
    const ExecStatusType status = QorvPq().PQresultStatus(answer.get());
    if (!answer || (status != PGRES_FATAL_ERROR && status != PGRES_BAD_RESPONSE))
      answer = std::move(next);
  }
}

bool CQorvPgHandle::PutCopyData(std::string_view rows,
                                std::chrono::steady_clock::time_point deadline) {
  // Pieces well below libpq's limit of an int, small enough to keep its buffer small.
  constexpr size_t kPiece = 256 * 1024;
  PGconn* const conn = m_Conn.get();
  const auto waited = [&] {
    if (WaitFor(POLLOUT | POLLIN, deadline)) return QorvPq().PQconsumeInput(conn) != 0;
    Cut();
    return false;
  };
  for (size_t at = 0; at < rows.size();) {
    const size_t size = std::min(kPiece, rows.size() - at);
    const int put = QorvPq().PQputCopyData(conn, rows.data() + at, static_cast<int>(size));
    if (put < 0 || (put == 0 && !waited())) return false;
    if (put > 0) at += size;
  }
  for (int put = QorvPq().PQputCopyEnd(conn, nullptr); put <= 0;
       put = QorvPq().PQputCopyEnd(conn, nullptr))
    if (put < 0 || !waited()) return false;
  return Flush(deadline);
}

bool CQorvPgHandle::StartCopy(const std::string& sql, std::string_view rows, std::string& error) {
  const CQorvPgResult started(
      Run([&sql](PGconn* conn) { return QorvPq().PQsendQuery(conn, sql.c_str()); }));
  if (QorvPq().PQresultStatus(started.get()) != PGRES_COPY_IN) {
    error = ErrorOf(started.get());
    return false;
  }
  const auto deadline = Deadline();
  if (!PutCopyData(rows, deadline)) {
    // The server's own reason, when it refused the data, waits among the answers.
    const CQorvPgResult refused(m_TimedOut ? nullptr : Collect(deadline));
    error = ErrorOf(refused.get());
    return false;
  }
  m_Copying = true;
  return true;
}

bool CQorvPgHandle::FinishCopy(std::string& error) {
  if (!m_Copying) {
    error = Translate("CQorvTSql->No COPY is on its way.");
    return false;
  }
  m_Copying = false;
  const CQorvPgResult answer(Collect(Deadline()));
  if (QorvPq().PQresultStatus(answer.get()) == PGRES_COMMAND_OK) return true;
  error = ErrorOf(answer.get());
  return false;
}

bool CQorvPgHandle::WaitFor(short events, std::chrono::steady_clock::time_point deadline) const {
  pollfd socket{QorvPq().PQsocket(m_Conn.get()), events, 0};
  for (;;) {
    int wait = -1;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    const int ready = ::poll(&socket, 1, wait);
    // A failed poll is left to libpq's next read, which reports the socket's error.
    if (ready != 0 && !(ready < 0 && errno == EINTR)) return true;
  }
}

void CQorvPgHandle::Cut() {
  m_TimedOut = true;
  ::shutdown(QorvPq().PQsocket(m_Conn.get()), SHUT_RDWR);
}

bool CQorvPgHandle::Execute(const char* sql, std::string& error) {
  const CQorvPgResult result(Run([sql](PGconn* conn) { return QorvPq().PQsendQuery(conn, sql); }));
  if (QorvPq().PQresultStatus(result.get()) == PGRES_COMMAND_OK) return true;
  error = ErrorOf(result.get());
  return false;
}

bool CQorvPgHandle::Begin(std::string& error) {
  if (!Execute("BEGIN", error)) return false;
  m_Begun = true;
  return true;
}

bool CQorvPgHandle::Commit(std::string& error) {
  // The server answers a commit of a failed transaction with a rollback, not an error.
  const bool failed = QorvPq().PQtransactionStatus(m_Conn.get()) == PQTRANS_INERROR;
  m_Begun = false;
  if (!Execute("COMMIT", error)) return false;
  if (!failed) return true;
  error = Translate("CQorvTSql->The transaction failed and was rolled back.");
  return false;
}

bool CQorvPgHandle::Rollback(std::string& error) {
  m_Begun = false;
  return Execute("ROLLBACK", error);
}

bool CQorvPgHandle::InTransaction() const {
  // A cut connection stays busy with the statement it gave up on.
  if (m_TimedOut) return m_Begun;
  switch (QorvPq().PQtransactionStatus(m_Conn.get())) {
    case PQTRANS_ACTIVE:
    case PQTRANS_INTRANS:
    case PQTRANS_INERROR:
      return true;
    case PQTRANS_UNKNOWN:
      return m_Begun;
    default:
      return false;
  }
}

bool CQorvPgHandle::IsAlive() const {
  return !m_TimedOut && QorvPq().PQstatus(m_Conn.get()) == CONNECTION_OK;
}

void CQorvPgHandle::Deallocate(const std::string& name) {
  std::string ignored;
  const PGTransactionStatusType status = QorvPq().PQtransactionStatus(m_Conn.get());
  if (m_Closing || !IsAlive() || (status != PQTRANS_IDLE && status != PQTRANS_INTRANS)) return;
  const std::unique_ptr<char, decltype(&PQfreemem)> quoted(
      QorvPq().PQescapeIdentifier(m_Conn.get(), name.c_str(), name.size()), QorvPq().PQfreemem);
  if (quoted) Execute(("DEALLOCATE " + std::string(quoted.get())).c_str(), ignored);
}
