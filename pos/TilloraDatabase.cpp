#include "pos/TilloraDatabase.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"

#include <memory>
#include <new>

namespace {

constexpr const char* kBillsTable = "tbl_trade_bills";

enum class EColumnKind { ShortText, LongText, Money, DateTime, BigInt };

struct CColumn {
  const char* name;
  EColumnKind kind;
};

struct CIndex {
  const char* name;
  const char* column;
  bool longText;
};

// The columns after "id" that the table is created with, in order.
constexpr CColumn kVersion2Columns[] = {
    {"gateway_name", EColumnKind::ShortText},
    {"subject", EColumnKind::LongText},
    {"customer_name", EColumnKind::LongText},
    {"sheet_no", EColumnKind::ShortText},
    {"online_trade_no", EColumnKind::ShortText},
    {"total", EColumnKind::Money},
    {"discount", EColumnKind::Money},
    {"income", EColumnKind::Money},
    {"outgo", EColumnKind::Money},
    {"remain", EColumnKind::Money},
    {"trade_time", EColumnKind::DateTime},
    {"created", EColumnKind::DateTime},
    {"user_name", EColumnKind::ShortText},
    {"user_real_name", EColumnKind::ShortText},
    {"terminal_id", EColumnKind::ShortText},
    {"store_id", EColumnKind::ShortText},
    {"attributes", EColumnKind::BigInt},
    {"remark", EColumnKind::LongText},
};

constexpr CIndex kVersion2Indexes[] = {
    {"idx_trade_bills_gateway_name", "gateway_name", false},
    {"idx_trade_bills_subject", "subject", true},
    {"idx_trade_bills_customer_name", "customer_name", true},
    {"idx_trade_bills_sheet_no", "sheet_no", false},
    {"idx_trade_bills_online_trade_no", "online_trade_no", false},
    {"idx_trade_bills_attributes", "attributes", false},
    {"idx_trade_bills_trade_time", "trade_time", false},
    // The name is spelled "stort"; existing files carry it.
    {"idx_trade_bills_stort_id", "store_id", false},
    {"idx_trade_bills_terminal_id", "terminal_id", false},
    {"idx_trade_bills_user_name", "user_name", false},
    {"idx_trade_bills_user_real_name", "user_real_name", false},
};

constexpr CColumn kVersion3Columns[] = {
    {"payment", EColumnKind::Money},         {"open_id", EColumnKind::ShortText},
    {"score_payment", EColumnKind::Money},   {"voucher_payment", EColumnKind::Money},
    {"merchant_id", EColumnKind::ShortText},
};

constexpr CIndex kVersion3Indexes[] = {
    {"idx_trade_bills_merchant_id", "merchant_id", false},
};

// The columns every read returns, in order.
constexpr const char* kRowColumns =
    "id,gateway_name,merchant_id,subject,customer_name,open_id,sheet_no,online_trade_no,total,"
    "payment,discount,income,outgo,remain,trade_time,created,user_name,user_real_name,"
    "terminal_id,store_id,attributes,remark";

constexpr const char* kInsertBill =
    "INSERT INTO tbl_trade_bills(id,gateway_name,merchant_id,subject,customer_name,open_id,"
    "sheet_no,online_trade_no,total,payment,discount,income,outgo,remain,trade_time,created,"
    "user_name,user_real_name,terminal_id,store_id,attributes,remark) "
    "VALUES(:id,:gateway_name,:merchant_id,:subject,:customer_name,:open_id,:sheet_no,"
    ":online_trade_no,:total,:payment,:discount,:income,:outgo,:remain,:trade_time,:created,"
    ":user_name,:user_real_name,:terminal_id,:store_id,:attributes,:remark)";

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

template <size_t N>
bool CreateIndexes(CQorvTSql& session, CQorvTSqlQuery& query, const CIndex (&indexes)[N],
                   std::string& error) {
  for (const CIndex& index : indexes) {
    const std::string sql =
        index.longText ? session.CreateFulltextIndexSql(index.name, kBillsTable, index.column)
                       : session.CreateIndexSql(index.name, kBillsTable, index.column);
    if (!query.ExecDirect(sql, error)) return false;
  }
  return true;
}

bool CreateTable(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error) {
  std::string sql = std::string("CREATE TABLE ") + kBillsTable + " (id PRIMARY KEY NOT NULL";
  for (const CColumn& column : kVersion2Columns)
    sql += std::string(",") + column.name + " " + TypeName(session, column.kind);
  sql += ")";
  return query.ExecDirect(sql, error) && CreateIndexes(session, query, kVersion2Indexes, error);
}

bool AddVersion3Columns(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error) {
  for (const CColumn& column : kVersion3Columns) {
    const std::string sql = std::string("ALTER TABLE ") + kBillsTable + " ADD " + column.name +
                            " " + TypeName(session, column.kind);
    if (!query.ExecDirect(sql, error)) return false;
  }
  return CreateIndexes(session, query, kVersion3Indexes, error);
}

bool BindBill(CQorvTSqlQuery& query, int64_t id, const CPayBillItem& bill, std::string& error) {
  return query.SetParamInt64("id", id, error) &&
         query.SetParamText("gateway_name", bill.GatewayName, error) &&
         query.SetParamText("merchant_id", bill.MerchantStringId, error) &&
         query.SetParamText("subject", bill.Subject, error) &&
         query.SetParamText("customer_name", bill.CustomerName, error) &&
         query.SetParamText("open_id", bill.OpenStringId, error) &&
         query.SetParamText("sheet_no", bill.SheetNo, error) &&
         query.SetParamText("online_trade_no", bill.OnlineTradeNo, error) &&
         query.SetParamValue("total", bill.Total, error) &&
         query.SetParamValue("payment", bill.Payment, error) &&
         query.SetParamValue("discount", bill.Discount, error) &&
         query.SetParamValue("income", bill.Income, error) &&
         query.SetParamValue("outgo", bill.Outgo, error) &&
         query.SetParamValue("remain", bill.Remain, error) &&
         query.SetParamDateTime("trade_time", bill.TradeTime, error) &&
         query.SetParamDateTime("created", bill.Created, error) &&
         query.SetParamText("user_name", bill.Username, error) &&
         query.SetParamText("user_real_name", bill.Realname, error) &&
         query.SetParamText("terminal_id", bill.TerminalStringId, error) &&
         query.SetParamText("store_id", bill.StoreStringId, error) &&
         query.SetParamInt64("attributes", static_cast<int64_t>(bill.Attributes), error) &&
         query.SetParamText("remark", bill.Remark, error);
}

// Score and voucher payments are not read: a bill read back has them 0.
bool ReadBill(CQorvTSqlQuery& query, CPayBillItem& bill, std::string& error) {
  bill.Id = query.GetInt64("id");
  bill.GatewayName = query.GetText("gateway_name");
  bill.MerchantStringId = query.GetText("merchant_id");
  bill.Subject = query.GetText("subject");
  bill.CustomerName = query.GetText("customer_name");
  bill.OpenStringId = query.GetText("open_id");
  bill.SheetNo = query.GetText("sheet_no");
  bill.OnlineTradeNo = query.GetText("online_trade_no");
  bill.Total = query.GetFloat("total");
  bill.Payment = query.GetFloat("payment");
  bill.Discount = query.GetFloat("discount");
  bill.Income = query.GetFloat("income");
  bill.Outgo = query.GetFloat("outgo");
  bill.Remain = query.GetFloat("remain");
  bill.TradeTime = query.GetDateTime("trade_time");
  bill.Created = query.GetDateTime("created");
  bill.Username = query.GetText("user_name");
  bill.Realname = query.GetText("user_real_name");
  bill.TerminalStringId = query.GetText("terminal_id");
  bill.StoreStringId = query.GetText("store_id");
  bill.Attributes = static_cast<uint64_t>(query.GetInt64("attributes"));
  bill.Remark = query.GetText("remark");
  bill.ScorePayment = 0;
  bill.VoucherPayment = 0;
  return !query.TakeFieldError(error);
}

std::string NotExist(const std::string& sheetNo) {
  return TranslateFormat("Tillora->Query order failed,order \"%s\" not exist.", sheetNo);
}

}  // namespace

CTilloraDatabase::CTilloraDatabase(CQorvTSql* session, const IQorvClock& clock)
    : m_Session(session),
      m_Clock(clock),
      m_HeldConnection(!session || session->HoldsConnection()) {}

CTilloraDatabase::~CTilloraDatabase() {
  if (!m_HeldConnection) m_Session->ReleaseConnection();
}

bool CTilloraDatabase::HasSession(std::string& error) const {
  if (m_Session) return true;
  error = Translate("Null pointer assigned.");
  return false;
}

bool CTilloraDatabase::UpgradeSchema(CQorvTSql& session, int32_t& version, std::string& error) {
  const std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  if (!query) return false;
  if (version < 2) {
    version = 2;
    if (!CreateTable(session, *query, error) || !session.SetDbVersion(version, error)) return false;
  }
  if (version < 3) {
    version = 3;
    if (!AddVersion3Columns(session, *query, error) || !session.SetDbVersion(version, error))
      return false;
  }
  return true;
}

bool CTilloraDatabase::InsertBill(CPayBillItem& bill, std::string& error) {
  if (!HasSession(error)) return false;
  std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  if (!m_Session->BeginTransaction(error)) return false;
  int64_t id = -1;
  bool written = m_Session->NextId(query.get(), kBillsTable, id, error);
  if (written) {
    bill.Created = m_Clock.Now();
    query->ClearSql();
    query->ClearParams();
    query->AddSql(kInsertBill);
    written = BindBill(*query, id, bill, error) && query->ExecSql(error);
  }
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
  query->AddSql(std::string("SELECT ") + kRowColumns +
                " FROM tbl_trade_bills WHERE sheet_no=:sheet_no");
  if (!query->SetParamText("sheet_no", sheetNo, error) || !query->Open(error)) return false;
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
  bills.FreeAll();
  if (!HasSession(error)) return false;
  const std::unique_ptr<CQorvTPagerQuery> query = m_Session->CreatePagerQuery(&pager, error);
  if (!query) return false;
  query->AddSql(std::string("SELECT ") + kRowColumns +
                " FROM tbl_trade_bills WHERE merchant_id=:merchant_id AND "
                "gateway_name=:gateway_name and trade_time BETWEEN :date_from AND :date_to");
  query->SetOrderClause("ORDER BY id");
  if (!query->SetParamText("merchant_id", merchantId, error) ||
      !query->SetParamText("gateway_name", gatewayName, error) ||
      !query->SetParamDateTime("date_from", start, error) ||
      !query->SetParamDateTime("date_to", end, error) || !query->Open(error))
    return false;
  while (!query->Eof()) {
    CPayBillItem* bill = new (std::nothrow) CPayBillItem();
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
  return MarkState(sheetNo, bill, kTradeStateCancelled, error);
}

bool CTilloraDatabase::MarkPaid(const std::string& sheetNo, CPayBillItem& bill,
                                std::string& error) {
  return MarkState(sheetNo, bill, kTradeStatePaid, error);
}

bool CTilloraDatabase::MarkState(const std::string& sheetNo, CPayBillItem& bill, int bit,
                                 std::string& error) {
  if (!HasSession(error)) return false;
  std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  if (!m_Session->BeginTransaction(error)) return false;
  query->AddSql(
      "UPDATE tbl_trade_bills SET customer_name=:customer_name,online_trade_no=:online_trade_no,"
      "open_id=:open_id,score_payment=:score_payment,voucher_payment=:voucher_payment,"
      "attributes=" +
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
  query.reset();
  if (!written) {
    m_Session->Rollback();
    return false;
  }
  if (!m_Session->Commit(error)) return false;
  bill.SetAttribute(bit, true);
  return true;
}

double CTilloraDatabase::GetTradeTime(const std::string& sheetNo) {
  CPayBillItem bill;
  std::string ignored;
  return GetBillBySheetNo(sheetNo, bill, ignored) ? bill.TradeTime : m_Clock.Now();
}

double CTilloraTradeTimeSource::GetTradeTime(const std::string& sheetNo) {
  CTilloraDatabase database(m_Store.GetSession(), m_Clock);
  return database.GetTradeTime(sheetNo);
}

std::string GetTilloraDatabaseFileName() {
  return GetAppDataDir() + "/" + CQorvFileLib::GetFileNameWithoutExtension(GetAppFileName()) +
         ".inidb";
}

bool OpenTilloraDatabase(std::string& error) {
  return CQorvIniDb::OpenShared(
      true, GetTilloraDatabaseFileName(), kTilloraDatabaseVersion, error,
      [](void*, CQorvTSql& session, int32_t& version, std::string& upgradeError) {
        return CTilloraDatabase::UpgradeSchema(session, version, upgradeError);
      });
}
