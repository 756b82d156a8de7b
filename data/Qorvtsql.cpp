/*
 * Pools the connections of one database, one for each thread, and builds the SQL fragments of a
 * default dialect. A connection sits in m_Active under its thread's key while held and in m_Idle
 * otherwise, both guarded by m_PoolLock. Connecting is done outside that lock, so the state is
 * checked again before a connection is registered. Queries and transactions get the calling
 * thread's connection from GetConnection and so share it. Some fragment builders call other
 * virtual ones, so an engine that replaces one also changes those built on it.
 */
#include "data/Qorvtsql.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvthread.h"
#include "foundation/Qorvtimeout.h"

#include <chrono>
#include <new>
#include <thread>

// The clock is kept by reference and read again when the pool closes, so it must outlive the
// session.
CQorvTSql::CQorvTSql(const IQorvClock& clock) : m_Clock(clock) {
  m_MaxConnections.Set(kDefaultMaxConnections);
  m_BusyTimeout.Set(CQorvTSqlConnection::kDefaultBusyTimeout);
}

// The derived part is already gone here, which works because ClosePool calls none of the virtual
// dialect methods.
CQorvTSql::~CQorvTSql() {
  ClosePool();
}

std::string CQorvTSql::DriverName(int type) {
  switch (type) {
    case 1:
      return Translate("CQorvTSqlDriverName->SQLite");
    case 2:
      return Translate("CQorvTSqlDriverName->MySQL(InnoDB)/MariaDB");
    case 3:
      return Translate("CQorvTSqlDriverName->MS SQL Server");
    case 4:
      return Translate("CQorvTSqlDriverName->PostgreSQL");
    case -1:
      return Translate("CQorvTSqlDriverName->Middle Server");
    default:
      return {};
  }
}

std::string CQorvTSql::GetDescription() {
  return DriverName(GetDriverType()) + "(" + GetDatabase() + ")";
}

// A thread that ends without ReleaseConnection leaves its connection in m_Active under this key,
// where it still counts toward the limit.
int64_t CQorvTSql::CurrentThreadKey() {
  return GetCurrentThreadId();
}

CQorvTSqlConnection* CQorvTSql::GetConnection(bool create, std::string& error) {
  if (IsPaused()) {
    error = Translate("CQorvTSql->Database connect paused,please try later.");
    return nullptr;
  }
  const int64_t thread = CurrentThreadKey();
  if (CQorvTSqlConnection* connection = TakeConnection(thread)) return connection;
  if (!create) {
    error = Translate("CQorvTSql->No connection in pool.");
    return nullptr;
  }
  const int32_t max = m_MaxConnections.Get();
  if (GetConnectionCount() >= max) {
    // Waits up to 10 times 300 ms, 3 seconds in all, with the pool lock free so that other threads
    // can release theirs.
    for (int wait = 0; wait < kConnectionWaits; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kConnectionWaitMilliseconds));
      if (CQorvTSqlConnection* connection = TakeConnection(thread)) return connection;
    }
    error = TranslateFormat("CQorvTSql->Database max connections %d reached.", max);
    return nullptr;
  }
  return CreateConnection(thread, max, error);
}

CQorvTSqlConnection* CQorvTSql::TakeConnection(int64_t thread) {
  std::unique_ptr<CQorvTSqlConnection> lost;
  {
    CQorvLockGuard guard(m_PoolLock);
    if (CQorvTSqlConnection* held = m_Active.Find(thread)) {
      // A connection the engine lost is replaced, but not inside a transaction: every call
      // fails on it until the caller ends the transaction, so that its commit cannot succeed.
      if (held->IsConnected() || held->InTransaction()) return held;
      lost.reset(m_Active.Remove(thread, false));
    }
  }
  // Tries idle connections one by one. A candidate is in neither list while it is examined, and a
  // rejected one is deleted at the end of its pass.
  for (;;) {
    std::unique_ptr<CQorvTSqlConnection> candidate;
    {
      CQorvLockGuard guard(m_PoolLock);
      if (m_Idle.GetCount() == 0 || IsPaused()) return nullptr;
      candidate.reset(m_Idle.Get(0));
      m_Idle.Delete(0, false);
    }
    if (!candidate->IsConnected()) {
      std::string ignored;
      candidate->Connect(ignored);
    }
    // A connection left inside a transaction is not handed on either: deleting it rolls the
    // unfinished work back instead of mixing it into another thread's work.
    if (candidate->IsConnected() && !candidate->HasOpenDataSets() && !candidate->InTransaction()) {
      CQorvLockGuard guard(m_PoolLock);
      // ClosePool may have emptied the idle list since the candidate was taken out; registering it
      // now would give a paused session a live connection.
      if (IsPaused()) return nullptr;
      CQorvTSqlConnection* connection = candidate.release();
      return m_Active.Add(thread, connection) ? connection : nullptr;
    }
  }
}

CQorvTSqlConnection* CQorvTSql::CreateConnection(int64_t thread, int32_t max, std::string& error) {
  auto connection = std::make_unique<CQorvTSqlConnection>(this);
  // The first connection's parameters are stored as text and reused for later ones, so the
  // database, user and password must be set before the first connection is made.
  const std::string params = m_ConnectionParams.Get();
  if (!params.empty()) {
    connection->SetParamsText(params);
  } else {
    connection->ClearParams();
    if (!SetConnectionParams(*connection)) return nullptr;
    m_ConnectionParams.Set(connection->GetParamsText());
  }
  if (!connection->Connect(error)) return nullptr;
  CQorvLockGuard guard(m_PoolLock);
  if (IsPaused()) {
    error = Translate("CQorvTSql->Database connect paused,please try later.");
    return nullptr;
  }
  // Checked again because the lock was free while connecting. With a limit of 256 and 255
  // connections, two threads can both pass the check in GetConnection; the second to get here
  // finds 256, and its new connection is deleted.
  if (m_Idle.GetCount() + m_Active.GetCount() >= max) {
    error = TranslateFormat("CQorvTSql->Database max connections %d reached.", max);
    return nullptr;
  }
  CQorvTSqlConnection* registered = connection.release();
  if (!m_Active.Add(thread, registered)) {
    error = Translate("Memory not enough.");
    return nullptr;
  }
  return registered;
}

// Moves the connection to the idle list in whatever state it is; TakeConnection checks it before
// handing it on. Does nothing when the thread holds none.
void CQorvTSql::ReleaseConnection() {
  const int64_t thread = CurrentThreadKey();
  CQorvLockGuard guard(m_PoolLock);
  std::unique_ptr<CQorvTSqlConnection> connection(m_Active.Remove(thread, false));
  if (connection && m_Idle.Add(connection.get())) static_cast<void>(connection.release());
}

bool CQorvTSql::HoldsConnection() {
  const int64_t thread = CurrentThreadKey();
  CQorvLockGuard guard(m_PoolLock);
  return m_Active.Find(thread) != nullptr;
}

// The query borrows the thread's connection, so queries made on one thread run inside the
// transaction BeginTransaction opened there. Finish with them before calling ReleaseConnection.
std::unique_ptr<CQorvTSqlQuery> CQorvTSql::CreateQuery(std::string& error) {
  if (IsPaused()) {
    error = Translate("CQorvTSql->Database connect paused,please try later.");
    return nullptr;
  }
  CQorvTSqlConnection* connection = GetConnection(true, error);
  if (!connection) return nullptr;
  return std::make_unique<CQorvTSqlQuery>(this, connection);
}

std::unique_ptr<CQorvTPagerQuery> CQorvTSql::CreatePagerQuery(CQorvPager* pager,
                                                              std::string& error) {
  if (IsPaused()) {
    error = Translate("CQorvTSql->Database connect paused,please try later.");
    return nullptr;
  }
  CQorvTSqlConnection* connection = GetConnection(true, error);
  if (!connection) return nullptr;
  return std::make_unique<CQorvTPagerQuery>(this, connection, pager);
}

bool CQorvTSql::BeginTransaction(std::string& error) {
  CQorvTSqlConnection* connection = GetConnection(true, error);
  return connection && connection->StartTransaction(error);
}

// Asks for no new connection, as that would have no transaction to commit. The rollback writes its
// error to a separate string, so the caller keeps the reason the commit failed.
bool CQorvTSql::Commit(std::string& error) {
  CQorvTSqlConnection* connection = GetConnection(false, error);
  if (!connection) return false;
  if (connection->Commit(error)) return true;
  std::string ignored;
  connection->Rollback(ignored);
  return false;
}

void CQorvTSql::Rollback() {
  std::string ignored;
  if (CQorvTSqlConnection* connection = GetConnection(false, ignored))
    connection->Rollback(ignored);
}

bool CQorvTSql::CommitQuiet() {
  std::string ignored;
  return Commit(ignored);
}

// The caller holds m_PoolLock.
void CQorvTSql::DeleteIdleLocked() {
  m_Idle.FreeAll();
}

// The order matters: pausing first stops new registrations, and releasing the caller's own
// connection keeps the wait below from running its full time on it. Idle connections are deleted
// again at the end because threads that finish meanwhile put theirs into m_Idle.
void CQorvTSql::ClosePool() {
  m_Paused.Set(1);
  m_ConnectionParams.Clear();
  ReleaseConnection();
  {
    CQorvLockGuard guard(m_PoolLock);
    DeleteIdleLocked();
  }
  const CQorvTimeout timeout(true, m_Clock);
  while (!timeout.IsElapsed(kPoolDrainMilliseconds)) {
    {
      CQorvLockGuard guard(m_PoolLock);
      if (m_Active.IsEmpty()) {
        DeleteIdleLocked();
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Reached after 180000 ms. Threads that still hold a connection must not touch it or its queries
  // from here on.
  QorvLog().Write(Translate("CQorvTSql->Close database pool timeout,please check program."));
  CQorvLockGuard guard(m_PoolLock);
  m_Active.Clear();
  DeleteIdleLocked();
}

int32_t CQorvTSql::GetConnectionCount() {
  CQorvLockGuard guard(m_PoolLock);
  return m_Idle.GetCount() + m_Active.GetCount();
}

std::string CQorvTSql::SelectValueAs(int64_t value, std::string_view alias) {
  std::string sql = "SELECT " + std::to_string(value);
  if (!alias.empty()) sql += " AS " + std::string(alias);
  return sql;
}

std::string CQorvTSql::CreateUniqueIndexSql(std::string_view name, std::string_view table,
                                            std::string_view fields) {
  return "CREATE UNIQUE INDEX " + std::string(name) + " ON " + std::string(table) + "(" +
         std::string(fields) + ")";
}

std::string CQorvTSql::CreateIndexSql(std::string_view name, std::string_view table,
                                      std::string_view fields) {
  return "CREATE INDEX " + std::string(name) + " ON " + std::string(table) + "(" +
         std::string(fields) + ")";
}

std::string CQorvTSql::CreateFulltextIndexSql(std::string_view name, std::string_view table,
                                              std::string_view fields) {
  return CreateIndexSql(name, table, fields);
}

// For flags and bit 3 this gives (flags | (1<<3)) to set and (flags & (~(1<<3))) to clear. An
// expression with operators in x must bring its own parentheses.
std::string CQorvTSql::BitSetSql(std::string_view x, int bit, bool on) {
  const std::string mask = "(1<<" + std::to_string(bit) + ")";
  return on ? "(" + std::string(x) + " | " + mask + ")"
            : "(" + std::string(x) + " & (~" + mask + "))";
}

std::string CQorvTSql::BitTestSql(std::string_view x, int bit, bool on) {
  const std::string mask = "(1<<" + std::to_string(bit) + ")";
  return "((" + std::string(x) + " & " + mask + ")=" + (on ? mask : "0") + ")";
}

// No bits give an empty string, which the caller must not place after WHERE. The tests come from
// the virtual BitTestSql, so an engine's own mask is used here too.
std::string CQorvTSql::BitsConditionSql(std::string_view x,
                                        const std::vector<std::pair<int, bool>>& bits, bool any) {
  std::string sql;
  for (const auto& [bit, on] : bits) {
    if (!sql.empty()) sql += any ? " OR " : " AND ";
    sql += BitTestSql(x, bit, on);
  }
  return bits.size() > 1 ? "(" + sql + ")" : sql;
}

std::string CQorvTSql::CastAsBigInt(std::string_view x) {
  return "CAST(" + std::string(x) + " AS " + BigIntTypeName() + ")";
}

std::string CQorvTSql::IntegerTypeName() {
  return "INTEGER";
}
std::string CQorvTSql::BigIntTypeName() {
  return "BIGINT";
}
std::string CQorvTSql::DateTypeName() {
  return "DATE";
}
std::string CQorvTSql::DateTimeTypeName() {
  return "DATETIME";
}
std::string CQorvTSql::MoneyTypeName() {
  return "MONEY";
}
std::string CQorvTSql::ShortTextTypeName() {
  return "NVARCHAR(255)";
}
std::string CQorvTSql::LongTextTypeName() {
  return "LONGTEXT";
}
std::string CQorvTSql::MemoTypeName() {
  return "LONGTEXT";
}
std::string CQorvTSql::BlobTypeName() {
  return "LONGBLOB";
}
std::string CQorvTSql::VarTextTypeName() {
  return "VARCHAR";
}
std::string CQorvTSql::DoubleTypeName() {
  return "DOUBLE";
}
std::string CQorvTSql::NowFunction() {
  return "NOW()";
}
bool CQorvTSql::SupportsLimit() {
  return true;
}

// Turns it's into it''s and, for LIKE, 50% into 50[%]. The brackets suit engines that read them as
// a literal character; PostgreSQL overrides this with a backslash.
std::string CQorvTSql::QuoteText(std::string_view text, bool forLike) {
  std::string quoted;
  for (const char c : text) {
    if (c == '\'')
      quoted += "''";
    else if (forLike && (c == '%' || c == '_'))
      quoted += std::string("[") + c + "]";
    else
      quoted += c;
  }
  return quoted;
}

std::string CQorvTSql::IsEmptySql(std::string_view x) {
  const std::string e(x);
  return "(isnull(" + e + ")=-1 or len(trim(" + e + "))=0)";
}

std::string CQorvTSql::LowerSql(std::string_view x) {
  return "lower(" + std::string(x) + ")";
}
std::string CQorvTSql::TrimSql(std::string_view x) {
  return "trim(" + std::string(x) + ")";
}
std::string CQorvTSql::LengthSql(std::string_view x) {
  return "len(" + std::string(x) + ")";
}
std::string CQorvTSql::IntSql(std::string_view x) {
  return "int(" + std::string(x) + ")";
}

std::string CQorvTSql::IfSql(std::string_view condition, std::string_view a, std::string_view b) {
  return "iif(" + std::string(condition) + "," + std::string(a) + "," + std::string(b) + ")";
}

// Looks for y inside x. Both are lowered because the last argument, 0, asks for a binary
// comparison, which tells case apart.
std::string CQorvTSql::ContainsSql(std::string_view x, std::string_view y) {
  return "(instr(1,lower(" + std::string(x) + "),lower(" + std::string(y) + "),0)<>0)";
}

// The text in rest starts with the columns. Without LIMIT support, "name FROM t" with distinct and
// 5 becomes SELECT DISTINCT TOP 5 name FROM t; otherwise the limit goes at the end.
std::string CQorvTSql::SelectTopSql(std::string_view rest, bool distinct, int32_t count) {
  const std::string select = std::string("SELECT ") + (distinct ? "DISTINCT " : "");
  if (!SupportsLimit()) return select + "TOP " + std::to_string(count) + " " + std::string(rest);
  CQorvPager pager;
  pager.SetPageSize(count);
  return select + std::string(rest) + LimitClause(pager);
}

std::string CQorvTSql::CollateSuffix() {
  return {};
}
std::string CQorvTSql::QuoteName(std::string_view name) {
  return std::string(name);
}
int CQorvTSql::GetDriverType() {
  return 0;
}

// The offset comes before the count: first index 20 and size 10 give LIMIT 20,10, which is rows 21
// to 30.
std::string CQorvTSql::LimitClause(const CQorvPager& pager) {
  if (pager.IsEmpty()) return {};
  return " LIMIT " + std::to_string(pager.FirstIndex()) + "," + std::to_string(pager.PageSize());
}

std::string CQorvTSql::QuoteTextForLike(std::string_view text, bool forLike) {
  return QuoteText(text, forLike);
}

// The suffix is empty in the base, so ignoring case is left to the column's collation unless an
// engine overrides CollateSuffix or this method.
std::string CQorvTSql::NameMatchSql(std::string_view column, std::string_view parameter) {
  return std::string(column) + "=:" + std::string(parameter) + CollateSuffix();
}
