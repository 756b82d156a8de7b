#include "data/Qorvtsqlpostgres.h"

#include "data/Qorvpghandle.h"
#include "foundation/Qorvlocale.h"

#include <memory>

namespace {

// A 64-bit mask: the server's plain 1 is 32 bits wide and its shifts wrap at 32.
std::string Mask(int bit) {
  return "(CAST(1 AS BIGINT)<<" + std::to_string(bit) + ")";
}

}  // namespace

CQorvTSqlPostgres::CQorvTSqlPostgres(const IQorvClock& clock) : CQorvTSql(clock) {
  m_ConnectTimeout.Set(kDefaultConnectTimeout);
}

std::shared_ptr<CQorvPgHandle> CQorvTSqlPostgres::PgHandle(bool create, std::string& error) {
  CQorvTSqlConnection* connection = GetConnection(create, error);
  if (!connection) return nullptr;
  auto handle = std::dynamic_pointer_cast<CQorvPgHandle>(connection->GetHandle());
  if (!handle) error = Translate("Null pointer assigned.");
  return handle;
}

bool CQorvTSqlPostgres::EncryptPassword(std::string_view role, std::string_view password,
                                        std::string& verifier, std::string& error) {
  const auto handle = PgHandle(true, error);
  if (!handle) return false;
  const std::unique_ptr<char, decltype(&PQfreemem)> encrypted(
      QorvPq().PQencryptPasswordConn(handle->Conn(), std::string(password).c_str(),
                                     std::string(role).c_str(), "scram-sha-256"),
      QorvPq().PQfreemem);
  if (!encrypted) {
    error = handle->ErrorOf(nullptr);
    return false;
  }
  verifier = encrypted.get();
  return true;
}

bool CQorvTSqlPostgres::StartCopy(const std::string& sql, std::string_view rows,
                                  std::string& error) {
  const auto handle = PgHandle(true, error);
  return handle && handle->StartCopy(sql, rows, error);
}

bool CQorvTSqlPostgres::FinishCopy(std::string& error) {
  const auto handle = PgHandle(false, error);
  return handle && handle->FinishCopy(error);
}

std::string CQorvTSqlPostgres::QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

bool CQorvTSqlPostgres::SetConnectionParams(CQorvTSqlConnection& connection) {
  const int32_t port = m_Port.Get();
  connection.SetParam("DriverID", "PG");
  connection.SetParam("ConnectionString", m_ConnectionString.Get());
  connection.SetParam("Server", m_Host.Get());
  connection.SetParam("Port", port > 0 ? std::to_string(port) : std::string());
  connection.SetParam("Database", GetDatabase());
  connection.SetParam("User_Name", GetUserName());
  connection.SetParam("Password", GetPassword());
  connection.SetParam("SSLMode", m_SslMode.Get());
  connection.SetParam("SSLRootCert", m_SslRootCert.Get());
  connection.SetParam("ApplicationName", m_ApplicationName.Get());
  connection.SetParam("LoginTimeout", std::to_string(m_ConnectTimeout.Get()));
  connection.SetParam("CommandTimeout", std::to_string(m_CommandTimeout.Get()));
  return true;
}

std::string CQorvTSqlPostgres::BitSetSql(std::string_view x, int bit, bool on) {
  return on ? "(" + std::string(x) + " | " + Mask(bit) + ")"
            : "(" + std::string(x) + " & (~" + Mask(bit) + "))";
}

std::string CQorvTSqlPostgres::BitTestSql(std::string_view x, int bit, bool on) {
  return "((" + std::string(x) + " & " + Mask(bit) + ")=" + (on ? Mask(bit) : "0") + ")";
}

// Date-times are the program's stored text, read by the server as a time without zone.
std::string CQorvTSqlPostgres::DateTimeTypeName() {
  return "TIMESTAMP";
}
// Money is the program's double, as SQLite keeps it.
std::string CQorvTSqlPostgres::MoneyTypeName() {
  return "DOUBLE PRECISION";
}
// Texts have no length limit, as in SQLite: a value SQLite takes is never refused here.
std::string CQorvTSqlPostgres::ShortTextTypeName() {
  return "TEXT";
}
std::string CQorvTSqlPostgres::LongTextTypeName() {
  return "TEXT";
}
std::string CQorvTSqlPostgres::MemoTypeName() {
  return "TEXT";
}
std::string CQorvTSqlPostgres::BlobTypeName() {
  return "BYTEA";
}
std::string CQorvTSqlPostgres::VarTextTypeName() {
  return "TEXT";
}
std::string CQorvTSqlPostgres::DoubleTypeName() {
  return "DOUBLE PRECISION";
}

// The current time in UTC to the second, as SQLite's DATETIME() gives it.
std::string CQorvTSqlPostgres::NowFunction() {
  return "date_trunc('second',NOW() AT TIME ZONE 'UTC')";
}

// A B-tree entry cannot hold a long text; a hash index finds equal values of any length.
std::string CQorvTSqlPostgres::CreateFulltextIndexSql(std::string_view name, std::string_view table,
                                                      std::string_view fields) {
  return "CREATE INDEX " + std::string(name) + " ON " + std::string(table) + " USING hash(" +
         std::string(fields) + ")";
}

// Quotes are doubled; in a LIKE pattern the server's escape character "\" is written before
// "%", "_" and itself. The connection keeps standard strings on, so "\" is an ordinary
// character in quoted text.
std::string CQorvTSqlPostgres::QuoteText(std::string_view text, bool forLike) {
  std::string quoted;
  for (const char c : text) {
    if (c == '\'')
      quoted += "''";
    else if (forLike && (c == '%' || c == '_' || c == '\\'))
      quoted += std::string("\\") + c;
    else
      quoted += c;
  }
  return quoted;
}

std::string CQorvTSqlPostgres::IsEmptySql(std::string_view x) {
  const std::string e(x);
  return "(" + e + " IS NULL or length(trim(" + e + "))=0)";
}

std::string CQorvTSqlPostgres::LengthSql(std::string_view x) {
  return "length(" + std::string(x) + ")";
}

// Cut toward zero as SQLite's cast does; the server's own cast rounds.
std::string CQorvTSqlPostgres::IntSql(std::string_view x) {
  return "CAST(trunc(" + std::string(x) + ") AS BIGINT)";
}

std::string CQorvTSqlPostgres::IfSql(std::string_view condition, std::string_view a,
                                     std::string_view b) {
  return "(CASE WHEN " + std::string(condition) + " THEN " + std::string(a) + " ELSE " +
         std::string(b) + " END)";
}

std::string CQorvTSqlPostgres::ContainsSql(std::string_view x, std::string_view y) {
  return "(strpos(lower(" + std::string(x) + "),lower(" + std::string(y) + "))<>0)";
}

int CQorvTSqlPostgres::GetDriverType() {
  return 4;
}

std::string CQorvTSqlPostgres::LimitClause(const CQorvPager& pager) {
  if (pager.IsEmpty()) return {};
  return " LIMIT " + std::to_string(pager.PageSize()) + " OFFSET " +
         std::to_string(pager.FirstIndex());
}

std::string CQorvTSqlPostgres::NameMatchSql(std::string_view column, std::string_view parameter) {
  return "lower(" + std::string(column) + ")=lower(:" + std::string(parameter) + ")";
}

bool CQorvTSqlPostgres::CreateSystemTables(std::string& error) {
  if (!CQorvTSql::CreateSystemTables(error)) return false;
  const std::unique_ptr<CQorvTSqlQuery> query = CreateQuery(error);
  return query &&
         query->ExecDirect(
             CreateUniqueIndexSql("idx_user_config_lower_name", kUserConfigTable, "lower(name)"),
             error) &&
         query->ExecDirect(CreateUniqueIndexSql("idx_ids_lower_name", kIdsTable, "lower(name)"),
                           error);
}

bool CQorvTSqlPostgres::AllocateId(CQorvTSqlQuery& query, std::string_view name, int64_t& id,
                                   std::string& error) {
  // The update takes the value and moves it on in one statement; the row stays locked to the
  // end of the transaction, and a concurrent caller waits and then moves on from the value this
  // one wrote. A new counter is inserted at 1 unless another caller inserted it meanwhile, when
  // the update runs again.
  const std::string update = std::string("UPDATE ") + kIdsTable + " SET nextid=nextid+1 WHERE " +
                             NameMatchSql("name", "name") + " RETURNING nextid-1";
  const std::string insert = std::string("INSERT INTO ") + kIdsTable +
                             "(name,nextid) VALUES(:name,2) ON CONFLICT DO NOTHING RETURNING 1";
  for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
    for (const std::string* sql : {&update, &insert}) {
      query.ClearSql();
      query.AddSql(*sql);
      if (!query.SetParamText("name", name, error) || !query.Open(error)) return false;
      const int64_t taken = query.Eof() ? 0 : query.GetInt64At(0);
      query.Close();
      if (query.TakeFieldError(error)) return false;
      if (taken > 0) {
        id = taken;
        return true;
      }
    }
  }
  error = TranslateFormat("CQorvTSql->Counter %s changed %d rows instead of 1.", name, 0);
  return false;
}
