#pragma once

#include "data/Qorvpager.h"
#include "data/Qorvpagerquery.h"
#include "data/Qorvsqlconnection.h"
#include "data/Qorvsqlquery.h"
#include "foundation/Qorvarray.h"
#include "foundation/Qorvlock.h"
#include "foundation/Qorvmap.h"
#include "foundation/Qorvstringholder.h"
#include "foundation/Qorvsystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CQorvTSql;

// The owner's upgrade procedure. It gets the version the database has, performs the steps
// above it one after another on the calling thread's connection (CreateQuery), stores the
// version after each step with SetDbVersion, sets `version` to the version reached and returns
// true; on failure it returns false with an error text.
using QorvUpgradeProc =
    std::function<bool(void* owner, CQorvTSql& session, int32_t& version, std::string& error)>;

// The SQL session of one database: it hands every thread its own pooled connection, makes
// queries on the calling thread's connection, runs transactions, supplies the SQL fragments
// that differ between engines, and offers the shared services (named counters, user settings,
// schema versions). Nothing throws; failures return false, null or -1 with an error text.
// Any thread may use a session; a thread keeps its connection until it calls
// ReleaseConnection, which callers do after a unit of work.
class CQorvTSql {
 public:
  static constexpr int32_t kDefaultMaxConnections = 256;
  static constexpr int kConnectionWaits = 10;
  static constexpr int kConnectionWaitMilliseconds = 300;
  static constexpr uint32_t kPoolDrainMilliseconds = 180000;

  // The clock measures how long ClosePool waits for busy threads.
  explicit CQorvTSql(const IQorvClock& clock = QorvSystemClock());
  // Closes the pool.
  virtual ~CQorvTSql();
  CQorvTSql(const CQorvTSql&) = delete;
  CQorvTSql& operator=(const CQorvTSql&) = delete;

  void SetUpgradeProc(QorvUpgradeProc proc) { m_UpgradeProc = std::move(proc); }
  void SetUserName(std::string_view name) { m_UserName.Set(name); }
  std::string GetUserName() { return m_UserName.Get(); }
  void SetPassword(std::string_view password) { m_Password.Set(password); }
  std::string GetPassword() { return m_Password.Get(); }
  // For SQLite the full file path.
  void SetDatabase(std::string_view database) { m_Database.Set(database); }
  std::string GetDatabase() { return m_Database.Get(); }
  void SetMaxConnections(int32_t count) { m_MaxConnections.Set(count); }
  int32_t GetMaxConnections() { return m_MaxConnections.Get(); }
  // How long a connection waits for another one's lock on the file.
  void SetBusyTimeout(int32_t milliseconds) { m_BusyTimeout.Set(milliseconds); }
  int32_t GetBusyTimeout() { return m_BusyTimeout.Get(); }
  // The translated driver name with the database name in parentheses.
  std::string GetDescription();
  static std::string DriverName(int type);

  // The calling thread's connection: the one it holds, else an idle one, else (with
  // `create`) a new one while the pool is below its limit. At the limit it waits up to ten
  // times 300 ms for an idle connection. Not owned by the caller.
  CQorvTSqlConnection* GetConnection(bool create, std::string& error);
  void ReleaseConnection();
  // True when the calling thread holds a connection.
  bool HoldsConnection();
  std::unique_ptr<CQorvTSqlQuery> CreateQuery(std::string& error);
  std::unique_ptr<CQorvTPagerQuery> CreatePagerQuery(CQorvPager* pager, std::string& error);
  bool BeginTransaction(std::string& error);
  // A failed commit is rolled back.
  bool Commit(std::string& error);
  void Rollback();
  bool CommitQuiet();
  // Pauses the session for good, deletes the idle connections and waits up to three minutes
  // for the threads to release theirs; then deletes whatever is left.
  void ClosePool();
  int32_t GetConnectionCount();

  // The dialect.
  virtual bool SetConnectionParams(CQorvTSqlConnection& connection) = 0;
  virtual std::string SelectValueAs(int64_t value, std::string_view alias);
  virtual std::string CreateUniqueIndexSql(std::string_view name, std::string_view table,
                                           std::string_view fields);
  virtual std::string CreateIndexSql(std::string_view name, std::string_view table,
                                     std::string_view fields);
  virtual std::string CreateFulltextIndexSql(std::string_view name, std::string_view table,
                                             std::string_view fields);
  virtual std::string BitSetSql(std::string_view x, int bit, bool on);
  virtual std::string BitTestSql(std::string_view x, int bit, bool on);
  // The tests joined by " OR " (any) or " AND ", in parentheses when there is more than one.
  virtual std::string BitsConditionSql(std::string_view x,
                                       const std::vector<std::pair<int, bool>>& bits, bool any);
  virtual std::string CastAsBigInt(std::string_view x);
  virtual std::string IntegerTypeName();
  virtual std::string BigIntTypeName();
  virtual std::string DateTypeName();
  virtual std::string DateTimeTypeName();
  virtual std::string MoneyTypeName();
  virtual std::string ShortTextTypeName();
  virtual std::string LongTextTypeName();
  virtual std::string MemoTypeName();
  virtual std::string BlobTypeName();
  virtual std::string VarTextTypeName();
  virtual std::string DoubleTypeName();
  virtual std::string NowFunction();
  virtual bool SupportsLimit();
  // Doubles every "'" (no enclosing quotes are added); for a LIKE pattern also writes "%" as
  // "[%]" and "_" as "[_]".
  virtual std::string QuoteText(std::string_view text, bool forLike);
  virtual std::string IsEmptySql(std::string_view x);
  virtual std::string LowerSql(std::string_view x);
  virtual std::string TrimSql(std::string_view x);
  virtual std::string LengthSql(std::string_view x);
  virtual std::string IntSql(std::string_view x);
  virtual std::string IfSql(std::string_view condition, std::string_view a, std::string_view b);
  virtual std::string ContainsSql(std::string_view x, std::string_view y);
  virtual std::string SelectTopSql(std::string_view rest, bool distinct, int32_t count);
  virtual std::string CollateSuffix();
  virtual std::string QuoteName(std::string_view name);
  virtual int GetDriverType();
  // Empty when the pager's size is 0 or less.
  virtual std::string LimitClause(const CQorvPager& pager);
  virtual std::string QuoteTextForLike(std::string_view text, bool forLike);
  // The condition that finds a row of a system table by the name in `parameter` (":" + it),
  // without case.
  virtual std::string NameMatchSql(std::string_view column, std::string_view parameter);

  // The services. The counter and settings operations read and then write without a lock:
  // writers of one name on several threads run them inside a transaction.
  // Driver types (GetDriverType).
  static constexpr int kDriverSqlite = 1;
  static constexpr int kDriverPostgres = 4;
  static constexpr const char* kUserConfigTable = "tbl_user_config";
  static constexpr const char* kIdsTable = "tbl_ids";
  static constexpr const char* kDbVersionName = "__db_version";

  // The next value of the named counter (the first is 1); -1 on failure.
  bool NextId(CQorvTSqlQuery* query, std::string_view name, int64_t& id, std::string& error);
  bool GetConfig(CQorvTSqlQuery* query, std::string_view name, std::string_view defaultValue,
                 std::string& value, std::string& error);
  // Writes nothing when the stored value already equals `value` (case-sensitive).
  bool SetConfig(CQorvTSqlQuery* query, std::string_view name, std::string_view value,
                 std::string& error);
  bool GetConfig(std::string_view name, std::string_view defaultValue, std::string& value,
                 std::string& error);
  bool SetConfig(std::string_view name, std::string_view value, std::string& error);
  // The default when the stored text is not a decimal integer, or when reading fails.
  bool GetConfigInt(std::string_view name, int32_t& value, int32_t defaultValue,
                    std::string& error);
  bool SetConfigInt(std::string_view name, int32_t value, std::string& error);
  bool GetDbVersion(int32_t& version, std::string& error);
  bool SetDbVersion(int32_t version, std::string& error);
  virtual bool CreateSystemTables(std::string& error);
  // Opens the database at the required schema version in one transaction on the calling
  // thread's connection: a new database gets the system tables and version 1, an older one
  // goes through the upgrade procedure, a newer one is refused with nothing written. A failed
  // upgrade leaves nothing of its steps behind.
  bool OpenWithVersion(void* owner, int32_t required, std::string& error);

 protected:
  // NextId on a query that is there: reads the counter, then writes the next value.
  virtual bool AllocateId(CQorvTSqlQuery& query, std::string_view name, int64_t& id,
                          std::string& error);

 private:
  static int64_t CurrentThreadKey();
  // The connection the thread holds, else the first usable idle one.
  CQorvTSqlConnection* TakeConnection(int64_t thread);
  CQorvTSqlConnection* CreateConnection(int64_t thread, int32_t max, std::string& error);
  bool IsPaused() { return m_Paused.Get() != 0; }
  void DeleteIdleLocked();
  bool ReadConfig(CQorvTSqlQuery& query, std::string_view name, bool& found, std::string& value,
                  std::string& error);
  bool ExecOnConnection(std::string_view sql, std::string& error);
  bool RunUpgrade(void* owner, int32_t& version, bool changed, std::string& error);
  // Keeps the system tables a new database got (changed) or undoes everything.
  void FinishOpen(bool changed);

  QorvUpgradeProc m_UpgradeProc;
  CQorvSyncWideString m_ConnectionParams;
  CQorvSyncWideString m_UserName;
  CQorvSyncWideString m_Password;
  CQorvSyncWideString m_Database;
  CQorvLock m_PoolLock;
  CQorvIdObjectMap<CQorvTSqlConnection> m_Active;
  CQorvArray<CQorvTSqlConnection> m_Idle;
  CQorvIntLock m_MaxConnections;
  CQorvIntLock m_Paused;
  CQorvIntLock m_BusyTimeout;
  const IQorvClock& m_Clock;
};
