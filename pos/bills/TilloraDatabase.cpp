/*
 * Keeps the till's bills in tbl_trade_bills and brings the database's schema up to date when it is
 * opened. One list of columns, kColumns, drives the CREATE and ALTER statements, the column lists,
 * the binding and the reading, so they agree on names and order. InsertBill and MarkState each
 * write the bill, the journal and the head office's outbox in one transaction, so all three are
 * stored or none. CTilloraTradeRecords answers its lookups through short-lived CTilloraDatabase
 * objects.
 */
#include "pos/bills/TilloraDatabase.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"
#include "pos/closeday/TilloraDayReports.h"
#include "pos/headoffice/TilloraOutbox.h"

#include <memory>
#include <new>

namespace {

constexpr const char* kBillsTable = "tbl_trade_bills";

enum class EColumnKind { ShortText, LongText, Money, DateTime, BigInt };

// At most one of the three member pointers is set, and it picks how the value is bound and read. A
// new column needs the number of a new upgrade step: under an old number, files already past that
// step would not get it, while the bill queries would ask for it.
struct CColumn {
  const char* name;
  EColumnKind kind;
  // 2: made with the table; 3 and 5: added by the upgrade to that version, in this order.
  int version;
  // Where a bill keeps the value; a column without one is not inserted nor read back.
  std::string CPayBillItem::*text = nullptr;
  double CPayBillItem::*number = nullptr;
  uint64_t CPayBillItem::*flags = nullptr;
};

// An index belongs to the step that makes its column: merchant_id comes with 3, so its index
// cannot be made together with the table.
struct CIndex {
  const char* name;
  const char* column;
  bool longText;
  int version;
};

// Every column after "id", in the order the table gets them.
constexpr CColumn kColumns[] = {
    {"gateway_name", EColumnKind::ShortText, 2, &CPayBillItem::GatewayName},
    {"subject", EColumnKind::LongText, 2, &CPayBillItem::Subject},
    {"customer_name", EColumnKind::LongText, 2, &CPayBillItem::CustomerName},
    {"sheet_no", EColumnKind::ShortText, 2, &CPayBillItem::SheetNo},
    {"online_trade_no", EColumnKind::ShortText, 2, &CPayBillItem::OnlineTradeNo},
    {"total", EColumnKind::Money, 2, nullptr, &CPayBillItem::Total},
    {"discount", EColumnKind::Money, 2, nullptr, &CPayBillItem::Discount},
    {"income", EColumnKind::Money, 2, nullptr, &CPayBillItem::Income},
    {"outgo", EColumnKind::Money, 2, nullptr, &CPayBillItem::Outgo},
    {"remain", EColumnKind::Money, 2, nullptr, &CPayBillItem::Remain},
    {"trade_time", EColumnKind::DateTime, 2, nullptr, &CPayBillItem::TradeTime},
    {"created", EColumnKind::DateTime, 2, nullptr, &CPayBillItem::Created},
    {"user_name", EColumnKind::ShortText, 2, &CPayBillItem::Username},
    {"user_real_name", EColumnKind::ShortText, 2, &CPayBillItem::Realname},
    {"terminal_id", EColumnKind::ShortText, 2, &CPayBillItem::TerminalStringId},
    {"store_id", EColumnKind::ShortText, 2, &CPayBillItem::StoreStringId},
    {"attributes", EColumnKind::BigInt, 2, nullptr, nullptr, &CPayBillItem::Attributes},
    {"remark", EColumnKind::LongText, 2, &CPayBillItem::Remark},
    {"payment", EColumnKind::Money, 3, nullptr, &CPayBillItem::Payment},
    {"open_id", EColumnKind::ShortText, 3, &CPayBillItem::OpenStringId},
    // Score and voucher payments are written by the state updates only: a bill read back has
    // them 0.
    {"score_payment", EColumnKind::Money, 3},
    {"voucher_payment", EColumnKind::Money, 3},
    {"merchant_id", EColumnKind::ShortText, 3, &CPayBillItem::MerchantStringId},
    // How many times the bill was written: 1 when inserted, one more with each change. The head
    // office keeps a bill's state only over an older one.
    {"change_no", EColumnKind::BigInt, 5},
};

constexpr CIndex kIndexes[] = {
    {"idx_trade_bills_gateway_name", "gateway_name", false, 2},
    {"idx_trade_bills_subject", "subject", true, 2},
    {"idx_trade_bills_customer_name", "customer_name", true, 2},
    {"idx_trade_bills_sheet_no", "sheet_no", false, 2},
    {"idx_trade_bills_online_trade_no", "online_trade_no", false, 2},
    {"idx_trade_bills_attributes", "attributes", false, 2},
    {"idx_trade_bills_trade_time", "trade_time", false, 2},
    // The name is spelled "stort"; existing files carry it.
    {"idx_trade_bills_stort_id", "store_id", false, 2},
    {"idx_trade_bills_terminal_id", "terminal_id", false, 2},
    {"idx_trade_bills_user_name", "user_name", false, 2},
    {"idx_trade_bills_user_real_name", "user_real_name", false, 2},
    {"idx_trade_bills_merchant_id", "merchant_id", false, 3},
};

// score_payment, voucher_payment and change_no point at no member, so SelectBills leaves them out
// and InsertBillSql adds change_no by itself.
bool InRow(const CColumn& column) {
  return column.text || column.number || column.flags;
}

// "id" and the columns a bill keeps, comma-separated, each after `prefix`.
std::string RowColumnList(const char* prefix) {
  // With a colon as prefix the same walk gives the placeholders :id,:gateway_name,:subject and so
  // on, in step with the plain names.
  std::string list = std::string(prefix) + "id";
  for (const CColumn& column : kColumns)
    if (InRow(column)) list += std::string(",") + prefix + column.name;
  return list;
}

const std::string& SelectBills() {
  static const std::string sql = "SELECT " + RowColumnList("") + " FROM tbl_trade_bills";
  return sql;
}

const std::string& InsertBillSql() {
  // change_no is a literal 1, and InsertBill queues the outbox entry with the same 1. Score and
  // voucher payments are not named, so an insert does not store them.
  static const std::string sql = "INSERT INTO tbl_trade_bills(" + RowColumnList("") +
                                 ",change_no) VALUES(" + RowColumnList(":") + ",1)";
  return sql;
}

std::string TypeName(CQorvTSql& session, EColumnKind kind) {
  switch (kind) {
    case EColumnKind::ShortText:
      return session.ShortTextTypeName();
    case EColumnKind::LongText:
      return session.LongTextTypeName();
    case EColumnKind::Money:
      return session.MoneyTypeName();
    case EColumnKind::DateTime:
      return session.DateTimeTypeName();
    case EColumnKind::BigInt:
      return session.BigIntTypeName();
  }
  return {};
}

bool CreateIndexes(CQorvTSql& session, CQorvTSqlQuery& query, int version, std::string& error) {
  for (const CIndex& index : kIndexes) {
    if (index.version != version) continue;
    const std::string sql =
        index.longText ? session.CreateFulltextIndexSql(index.name, kBillsTable, index.column)
                       : session.CreateIndexSql(index.name, kBillsTable, index.column);
    if (!query.ExecDirect(sql, error)) return false;
  }
  return true;
}

bool CreateTable(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error) {
  // A new file gets only the columns of version 2 here and the rest from the later steps, so new
  // and upgraded files end up with the same columns.
  std::string sql = std::string("CREATE TABLE ") + kBillsTable + " (" + TilloraIdColumnSql(session);
  for (const CColumn& column : kColumns)
    if (column.version == 2)
      sql += std::string(",") + column.name + " " + TypeName(session, column.kind);
  sql += ")";
  return query.ExecDirect(sql, error) && CreateIndexes(session, query, 2, error);
}

bool AddColumns(CQorvTSql& session, CQorvTSqlQuery& query, int version, std::string& error) {
  for (const CColumn& column : kColumns) {
    if (column.version != version) continue;
    const std::string sql = std::string("ALTER TABLE ") + kBillsTable + " ADD " + column.name +
                            " " + TypeName(session, column.kind);
    if (!query.ExecDirect(sql, error)) return false;
  }
  // The indexes come last because they may name a column just added, as the one on merchant_id
  // does in step 3.
  return CreateIndexes(session, query, version, error);
}

// The bills recorded before count as written once, and are queued for the head office.
bool AddChangeNumbers(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error) {
  // Existing rows get NULL in the new column, and NULL plus 1 is NULL, so the update to 1 is what
  // lets MarkState count on from here: an older bill that is then paid goes from 1 to 2.
  return AddColumns(session, query, 5, error) &&
         query.ExecDirect("UPDATE tbl_trade_bills SET change_no=1", error) &&
         CTilloraOutbox::CreateTable(session, query, error);
}

bool BindBill(CQorvTSqlQuery& query, int64_t id, const CPayBillItem& bill, std::string& error) {
  if (!query.SetParamInt64("id", id, error)) return false;
  for (const CColumn& column : kColumns) {
    bool bound = true;
    if (column.text) {
      bound = query.SetParamText(column.name, bill.*column.text, error);
    } else if (column.number) {
      bound = column.kind == EColumnKind::DateTime
                  ? query.SetParamDateTime(column.name, bill.*column.number, error)
                  : query.SetParamValue(column.name, bill.*column.number, error);
    } else if (column.flags) {
      // The bits pass through a signed column unchanged, a set top bit as a negative number;
      // reading casts them back.
      bound = query.SetParamInt64(column.name, static_cast<int64_t>(bill.*column.flags), error);
    }
    if (!bound) return false;
  }
  return true;
}

// A row of SelectBills, whose columns stand in its order: "id", then those a bill keeps.
bool ReadBill(CQorvTSqlQuery& query, CPayBillItem& bill, std::string& error) {
  // The readers return bare values, and a field error is asked for once, after the whole row.
  // TilloraReadBillColumns makes no such check, so a caller using it directly has to make it.
  TilloraReadBillColumns(query, bill);
  return !query.TakeFieldError(error);
}

std::string NotExist(const std::string& sheetNo) {
  return TranslateFormat("Tillora->Query order failed,order \"%s\" not exist.", sheetNo);
}

}  // namespace

const std::string& TilloraBillColumnsSql() {
  static const std::string list = RowColumnList("");
  return list;
}

// Reads by position, so the query must start with the columns of TilloraBillColumnsSql. Returns
// the position after them: id at 0 and the 21 kept columns at 1 to 21 give 22, where a longer
// query's own columns begin.
int TilloraReadBillColumns(CQorvTSqlQuery& query, CPayBillItem& bill) {
  int at = 0;
  bill.Id = query.GetInt64At(at++);
  for (const CColumn& column : kColumns) {
    // A column that is not selected must not move the position: merchant_id is read at 21, right
    // after open_id at 20, though two payment columns stand between them in kColumns.
    if (!InRow(column)) continue;
    if (column.text) {
      bill.*column.text = query.GetTextAt(at);
    } else if (column.number) {
      bill.*column.number =
          column.kind == EColumnKind::DateTime ? query.GetDateTimeAt(at) : query.GetFloatAt(at);
    } else {
      bill.*column.flags = static_cast<uint64_t>(query.GetInt64At(at));
    }
    ++at;
  }
  bill.ScorePayment = 0;
  bill.VoucherPayment = 0;
  return at;
}

CTilloraDatabase::CTilloraDatabase(CQorvTSql* session, const IQorvClock& clock)
    : m_Connection(session), m_Session(session), m_Clock(clock) {}

CTilloraDatabase::~CTilloraDatabase() = default;

bool CTilloraDatabase::HasSession(std::string& error) const {
  return m_Connection.HasSession(error);
}

// Runs the steps the file has not had, in order. A file at version 3 skips the first two, then
// gets the journal, the change numbers with the outbox, and the day reports. The new number is
// stored only after its step succeeded, and the first failure ends the upgrade, so a step can rely
// on the tables made by those before it.
bool CTilloraDatabase::UpgradeSchema(CQorvTSql& session, int32_t& version, std::string& error) {
  const std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  if (!query) return false;
  if (version < 2) {
    version = 2;
    if (!CreateTable(session, *query, error) || !session.SetDbVersion(version, error)) return false;
  }
  if (version < 3) {
    version = 3;
    if (!AddColumns(session, *query, 3, error) || !session.SetDbVersion(version, error))
      return false;
  }
  if (version < 4) {
    version = 4;
    if (!CTilloraJournal::CreateTable(session, *query, error) ||
        !session.SetDbVersion(version, error))
      return false;
  }
  if (version < 5) {
    version = 5;
    if (!AddChangeNumbers(session, *query, error) || !session.SetDbVersion(version, error))
      return false;
  }
  if (version < 6) {
    version = 6;
    if (!CTilloraDayReports::CreateTable(session, *query, error) ||
        !session.SetDbVersion(version, error))
      return false;
  }
  return true;
}

bool CTilloraDatabase::InsertBill(CPayBillItem& bill, std::string& error, ETilloraSettles settles,
                                  const char* outcome) {
  if (!HasSession(error)) return false;
  std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  if (!m_Session->BeginTransaction(error)) return false;
  int64_t id = -1;
  bool written = m_Session->NextId(query.get(), kBillsTable, id, error);
  if (written) {
    // One time serves the bill, the journal and the outbox. It stays in the bill even when the
    // write fails, while the id is set only after the commit.
    bill.Created = m_Clock.Now();
    query->ClearSql();
    query->ClearParams();
    query->AddSql(InsertBillSql());
    written = BindBill(*query, id, bill, error) && query->ExecSql(error) &&
              CTilloraJournal::SettleIn(*m_Session, settles, bill.SheetNo, outcome, bill.Created,
                                        error) &&
              CTilloraOutbox::QueueIn(*m_Session, id, 1, bill.Created, error);
  }
  // The statement is closed before the transaction ends, since in some databases an open one can
  // block a commit or rollback.
  query.reset();
  if (!written) {
    m_Session->Rollback();
    return false;
  }
  if (!m_Session->Commit(error)) return false;
  bill.Id = id;
  return true;
}

bool CTilloraDatabase::GetBillBySheetNo(const std::string& sheetNo, CPayBillItem& bill,
                                        std::string& error) {
  if (!HasSession(error)) return false;
  const std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  query->AddSql(SelectBills() + " WHERE sheet_no=:sheet_no");
  if (!query->SetParamText("sheet_no", sheetNo, error) || !query->Open(error)) return false;
  // No row is a failure here, with its own text; SheetNoExists reports the same case as success
  // with exists false.
  if (query->Eof()) {
    error = NotExist(sheetNo);
    return false;
  }
  return ReadBill(*query, bill, error);
}

bool CTilloraDatabase::SheetNoExists(const std::string& sheetNo, bool& exists, std::string& error) {
  exists = false;
  if (!HasSession(error)) return false;
  const std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  query->AddSql("SELECT id FROM tbl_trade_bills WHERE sheet_no=:sheet_no");
  if (!query->SetParamText("sheet_no", sheetNo, error) || !query->Open(error)) return false;
  exists = !query->Eof();
  return true;
}

bool CTilloraDatabase::GetBills(const std::string& gatewayName, const std::string& merchantId,
                                CQorvArray<CPayBillItem>& bills, CQorvPager& pager, double start,
                                double end, std::string& error) {
  // Emptied before the first check, so a failed call never leaves an earlier day's bills in the
  // list.
  bills.FreeAll();
  if (!HasSession(error)) return false;
  const std::unique_ptr<CQorvTPagerQuery> query = m_Session->CreatePagerQuery(&pager, error);
  if (!query) return false;
  query->AddSql(SelectBills() + " WHERE " + TilloraBillsOfDayCondition(*m_Session));
  query->SetOrderClause("ORDER BY id");
  if (!query->SetParamText("merchant_id", merchantId, error) ||
      !query->SetParamText("gateway_name", gatewayName, error) ||
      !query->SetParamDateTime("date_from", start, error) ||
      !query->SetParamDateTime("date_to", end, error) || !query->Open(error))
    return false;
  while (!query->Eof()) {
    CPayBillItem* bill = new (std::nothrow) CPayBillItem();
    // Once added, the bill belongs to the array, and FreeAll frees it when a later read fails.
    // Only a bill that was not added is deleted by hand; deleting null does nothing.
    if (!bill || !bills.Add(bill)) {
      delete bill;
      bills.FreeAll();
      error = Translate("Memory not enough.");
      return false;
    }
    if (!ReadBill(*query, *bill, error) || !query->Next(error)) {
      bills.FreeAll();
      return false;
    }
  }
  return true;
}

bool CTilloraDatabase::MarkCancelled(const std::string& sheetNo, CPayBillItem& bill,
                                     std::string& error) {
  return MarkState(sheetNo, bill, kTradeStateCancelled, "cancelled", error);
}

bool CTilloraDatabase::MarkPaid(const std::string& sheetNo, CPayBillItem& bill,
                                std::string& error) {
  return MarkState(sheetNo, bill, kTradeStatePaid, "paid", error);
}

// Sets one state bit of a recorded bill and stores the customer, trade number, open id and the
// score and voucher payments from `bill`. The caller has to pass these filled, because an empty
// field overwrites the stored one. Returns true only after the bill, the journal and the outbox
// were committed together.
bool CTilloraDatabase::MarkState(const std::string& sheetNo, CPayBillItem& bill, int bit,
                                 const char* outcome, std::string& error) {
  if (!HasSession(error)) return false;
  std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  if (!m_Session->BeginTransaction(error)) return false;
  // The bit is set in SQL on the stored attributes, so the row's other bits stay, whatever
  // bill.Attributes holds. change_no counts up in the same statement: an inserted bill at 1 is at
  // 2 after MarkPaid and at 3 after a MarkCancelled that follows.
  query->AddSql(
      "UPDATE tbl_trade_bills SET customer_name=:customer_name,online_trade_no=:online_trade_no,"
      "open_id=:open_id,score_payment=:score_payment,voucher_payment=:voucher_payment,"
      "change_no=change_no+1,attributes=" +
      m_Session->BitSetSql("attributes", bit, true) + " WHERE sheet_no=:sheet_no");
  int64_t rows = 0;
  bool written = query->SetParamText("sheet_no", sheetNo, error) &&
                 query->SetParamText("customer_name", bill.CustomerName, error) &&
                 query->SetParamText("online_trade_no", bill.OnlineTradeNo, error) &&
                 query->SetParamText("open_id", bill.OpenStringId, error) &&
                 query->SetParamValue("score_payment", bill.ScorePayment, error) &&
                 query->SetParamValue("voucher_payment", bill.VoucherPayment, error) &&
                 query->ExecSqlCount(error, rows);
  // A state that reached no row is not recorded: reporting it as done would lose the trade.
  if (written && rows == 0) {
    error = NotExist(sheetNo);
    written = false;
  }
  const double now = m_Clock.Now();
  written =
      written &&
      CTilloraJournal::SettleIn(*m_Session, ETilloraSettles::Trade, sheetNo, outcome, now, error) &&
      CTilloraOutbox::QueueSheetIn(*m_Session, sheetNo, now, error);
  query.reset();
  if (!written) {
    m_Session->Rollback();
    return false;
  }
  if (!m_Session->Commit(error)) return false;
  // The caller's bill shows the state only once it is committed.
  bill.SetAttribute(bit, true);
  return true;
}

// A sheet that is not recorded and a failed read both give the current time; the reason is
// dropped.
double CTilloraDatabase::GetTradeTime(const std::string& sheetNo) {
  CPayBillItem bill;
  std::string ignored;
  return GetBillBySheetNo(sheetNo, bill, ignored) ? bill.TradeTime : m_Clock.Now();
}

// Empty for a bill without a number, an unknown sheet and a failed read alike.
std::string CTilloraDatabase::GetOnlineTradeNo(const std::string& sheetNo) {
  CPayBillItem bill;
  std::string ignored;
  return GetBillBySheetNo(sheetNo, bill, ignored) ? bill.OnlineTradeNo : std::string();
}

double CTilloraTradeRecords::GetTradeTime(const std::string& sheetNo) {
  // The session is fetched for each call, so the store may be opened after this object is made.
  return CTilloraDatabase(m_Store.GetSession(), m_Clock).GetTradeTime(sheetNo);
}

std::string CTilloraTradeRecords::GetOnlineTradeNo(const std::string& sheetNo) {
  return CTilloraDatabase(m_Store.GetSession(), m_Clock).GetOnlineTradeNo(sheetNo);
}

// Named after the program file: till.exe uses till.inidb in the data directory, so a renamed
// program opens another file.
std::string GetTilloraDatabaseFileName() {
  return GetAppDataDir() + "/" + CQorvFileLib::GetFileNameWithoutExtension(GetAppFileName()) +
         ".inidb";
}

namespace {

bool Upgrade(void*, CQorvTSql& session, int32_t& version, std::string& error) {
  return CTilloraDatabase::UpgradeSchema(session, version, error);
}

}  // namespace

bool OpenTilloraDatabase(CQorvIniDb& store, const std::string& path, std::string& error) {
  return store.Open(true, path, kTilloraDatabaseVersion, error, Upgrade);
}

bool OpenTilloraDatabase(CQorvIniDb& store, std::unique_ptr<CQorvTSql> session,
                         std::string& error) {
  return store.Open(std::move(session), kTilloraDatabaseVersion, error, Upgrade);
}

std::string TilloraBillsOfDayCondition(CQorvTSql& session) {
  // In SQLite a plus before a column keeps the planner from using that column's index. This leaves
  // the index on trade_time, which narrows the search to one day, while a gateway or merchant can
  // match much of the table.
  const char* const unindexed = session.GetDriverType() == CQorvTSql::kDriverSqlite ? "+" : "";
  // The caller binds merchant_id, gateway_name, date_from and date_to. The end is exclusive: for
  // the day from 45000 to 45001, a trade at exactly 45001 belongs to the next day.
  return std::string(unindexed) + "merchant_id=:merchant_id AND " + unindexed +
         "gateway_name=:gateway_name AND trade_time>=:date_from AND trade_time<:date_to";
}

std::string TilloraIdColumnSql(CQorvTSql& session) {
  // SQLite takes a column without a type and keeps the integer as bound. NOT NULL has to be said,
  // as SQLite otherwise allows NULL in such a key.
  if (session.GetDriverType() == CQorvTSql::kDriverSqlite) return "id PRIMARY KEY NOT NULL";
  return "id " + session.BigIntTypeName() + " PRIMARY KEY NOT NULL";
}
