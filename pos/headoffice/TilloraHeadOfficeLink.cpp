#include "pos/headoffice/TilloraHeadOfficeLink.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>

namespace {

enum class EKind { Text, Fen, DateTime, Flags };

struct CColumn {
  const char* name;
  EKind kind;
  std::string CPayBillItem::*text = nullptr;
  double CPayBillItem::*number = nullptr;
};

constexpr CColumn kColumns[] = {
    {"gateway_name", EKind::Text, &CPayBillItem::GatewayName},
    {"merchant_id", EKind::Text, &CPayBillItem::MerchantStringId},
    {"sheet_no", EKind::Text, &CPayBillItem::SheetNo},
    {"online_trade_no", EKind::Text, &CPayBillItem::OnlineTradeNo},
    {"subject", EKind::Text, &CPayBillItem::Subject},
    {"customer_name", EKind::Text, &CPayBillItem::CustomerName},
    {"open_id", EKind::Text, &CPayBillItem::OpenStringId},
    {"user_name", EKind::Text, &CPayBillItem::Username},
    {"user_real_name", EKind::Text, &CPayBillItem::Realname},
    {"remark", EKind::Text, &CPayBillItem::Remark},
    {"attributes", EKind::Flags},
    {"total_fen", EKind::Fen, nullptr, &CPayBillItem::Total},
    {"discount_fen", EKind::Fen, nullptr, &CPayBillItem::Discount},
    {"payment_fen", EKind::Fen, nullptr, &CPayBillItem::Payment},
    {"income_fen", EKind::Fen, nullptr, &CPayBillItem::Income},
    {"outgo_fen", EKind::Fen, nullptr, &CPayBillItem::Outgo},
    {"remain_fen", EKind::Fen, nullptr, &CPayBillItem::Remain},
    {"score_payment_fen", EKind::Fen, nullptr, &CPayBillItem::ScorePayment},
    {"voucher_payment_fen", EKind::Fen, nullptr, &CPayBillItem::VoucherPayment},
    {"trade_time", EKind::DateTime, nullptr, &CPayBillItem::TradeTime},
    {"created", EKind::DateTime, nullptr, &CPayBillItem::Created},
};

const char* TypeName(EKind kind) {
  switch (kind) {
    case EKind::Text:
      return "TEXT";
    case EKind::DateTime:
      return "TIMESTAMP";
    case EKind::Fen:
    case EKind::Flags:
      return "BIGINT";
  }
  return "";
}

std::string ColumnList(const char* prefix) {
  std::string list;
  for (const CColumn& column : kColumns) list += std::string(",") + prefix + column.name;
  return list;
}

// The batch's rows, COPY'd in, live until the transaction ends. Fixed names in pg_temp, so
// that no other schema on the search path can stand in for the table.
const std::string& StagingSql() {
  static const std::string sql =
      "CREATE TEMPORARY TABLE IF NOT EXISTS pg_temp.tillora_bills_staging (bill_id BIGINT NOT "
      "NULL,change_no BIGINT NOT NULL," +
      TilloraHeadOfficeBillColumnsSql() + ") ON COMMIT DELETE ROWS";
  return sql;
}

const std::string& CopySql() {
  static const std::string sql =
      "COPY pg_temp.tillora_bills_staging (bill_id,change_no" + ColumnList("") + ") FROM STDIN";
  return sql;
}

// The batch's till, as the transaction's settings (a statement sent with its data takes no
// parameters).
constexpr const char* kTillSettingsSql =
    "SELECT set_config('tillora.till_key',:till_key,true),set_config('tillora.store_id',"
    ":store_id,true),set_config('tillora.terminal_id',:terminal_id,true)";

// The highest bill id the head office holds of the till, read once for the transaction: a bill
// above it is new there. Both statements split the batch by this one value; were each to read it
// anew, bills another session committed between them would fall between the two and be written
// by neither.
constexpr const char* kLastBillSql =
    "SELECT set_config('tillora.last_bill',coalesce(max(o.bill_id),-1)::text,true) FROM "
    "tillora_bills AS o WHERE o.store_id=current_setting('tillora.store_id') AND "
    "o.terminal_id=current_setting('tillora.terminal_id')";
constexpr const char* kLastBill = "(SELECT current_setting('tillora.last_bill')::bigint)";

// The staged rows that meet `condition`, as rows of tillora_bills.
std::string InsertStagedSql(bool training, const std::string& condition) {
  return "INSERT INTO tillora_bills AS b (store_id,terminal_id,bill_id,change_no,training" +
         ColumnList("") +
         ") SELECT current_setting('tillora.store_id'),current_setting('tillora.terminal_id'),"
         "r.bill_id,r.change_no," +
         (training ? "true" : "false") + ColumnList("r.") +
         " FROM pg_temp.tillora_bills_staging AS r WHERE " + condition;
}

// Stages the batch and writes it in two statements. A bill the head office may hold already is
// upserted, keeping a row whose change number is the same or newer. A bill above the highest id
// it holds is inserted plainly, which saves the conflict check of every row of a backlog; should
// another session insert one meanwhile, the key refuses it and the batch is sent again later.
std::string SendSql(bool training) {
  std::string updates = "change_no=EXCLUDED.change_no,training=EXCLUDED.training";
  for (const CColumn& column : kColumns)
    updates += std::string(",") + column.name + "=EXCLUDED." + column.name;
  return StagingSql() + ";" + CopySql() + ";" + kLastBillSql + ";" +
         InsertStagedSql(training, std::string("r.bill_id<=") + kLastBill) +
         " ON CONFLICT (store_id,terminal_id,bill_id) DO UPDATE SET " + updates +
         ",received=now() WHERE b.change_no<EXCLUDED.change_no;" +
         InsertStagedSql(training, std::string("r.bill_id>") + kLastBill);
}

// A text as a field of COPY's text format. A text that is no valid UTF-8 goes with
// replacement characters rather than stop the queue; ASCII, most of what a bill holds, needs no
// check.
void AppendText(std::string& out, const std::string& text) {
  std::string checked;
  std::string_view valid = text;
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    checked = CQorvStrings::FromUtf8(text);
    valid = checked;
  }
  for (const char c : valid) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

void AppendRow(std::string& out, const CTilloraQueuedBill& queued) {
  const CPayBillItem& bill = queued.Bill;
  out += std::to_string(bill.Id) + '\t' + std::to_string(queued.ChangeNo);
  for (const CColumn& column : kColumns) {
    out += '\t';
    switch (column.kind) {
      case EKind::Text:
        AppendText(out, bill.*column.text);
        break;
      case EKind::Fen:
        out += std::to_string(std::llround(bill.*column.number * 100));
        break;
      case EKind::DateTime:
        out += CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", bill.*column.number);
        break;
      case EKind::Flags:
        out += std::to_string(bill.Attributes);
        break;
    }
  }
  out += '\n';
}

}  // namespace

std::string TilloraHeadOfficeBillColumnsSql() {
  std::string list;
  for (const CColumn& column : kColumns)
    list += (list.empty() ? "" : ",") + std::string(column.name) + " " + TypeName(column.kind);
  return list;
}

CTilloraHeadOfficeLink::CTilloraHeadOfficeLink(CQorvTSqlPostgres& session,
                                               CTilloraTillIdentity identity)
    : m_Session(session), m_Identity(std::move(identity)) {}

bool CTilloraHeadOfficeLink::Register(bool& refused, std::string& error) {
  refused = false;
  std::unique_ptr<CQorvTSqlQuery> query = m_Session.CreateQuery(error);
  if (!query || !m_Session.BeginTransaction(error)) return false;
  query->AddSql(
      "UPDATE tillora_tills SET till_key=:till_key,registered=now() WHERE store_id=:store_id AND "
      "terminal_id=:terminal_id AND till_key IS NULL");
  bool read = query->SetParamText("till_key", m_Identity.TillKey, error) &&
              query->SetParamText("store_id", m_Identity.StoreId, error) &&
              query->SetParamText("terminal_id", m_Identity.TerminalId, error) &&
              query->ExecSql(error);
  std::string key;
  bool found = false;
  if (read) {
    query->ClearSql();
    query->ClearParams();
    query->AddSql(
        "SELECT till_key FROM tillora_tills WHERE store_id=:store_id AND terminal_id=:terminal_id");
    read = query->SetParamText("store_id", m_Identity.StoreId, error) &&
           query->SetParamText("terminal_id", m_Identity.TerminalId, error) && query->Open(error);
    found = read && !query->Eof();
    if (found) key = query->GetTextAt(0);
  }
  query.reset();
  if (!read) {
    m_Session.Rollback();
    return false;
  }
  if (found && key == m_Identity.TillKey) return m_Session.Commit(error);
  m_Session.Rollback();
  refused = true;
  error = found ? TranslateFormat(
                      "Tillora->Store %s terminal %s is registered at the head office to another "
                      "machine; this till sends nothing.",
                      m_Identity.StoreId, m_Identity.TerminalId)
                : TranslateFormat(
                      "Tillora->The head office knows no till of store %s terminal %s for this "
                      "login: run \"tillora-admin head-office add-till %s %s\".",
                      m_Identity.StoreId, m_Identity.TerminalId, m_Identity.StoreId,
                      m_Identity.TerminalId);
  return false;
}

std::string CTilloraHeadOfficeLink::Rows(const std::vector<CTilloraQueuedBill>& bills) {
  std::string rows;
  for (const CTilloraQueuedBill& bill : bills) AppendRow(rows, bill);
  return rows;
}

bool CTilloraHeadOfficeLink::StartSend(const std::string& rows, std::string& error) {
  std::unique_ptr<CQorvTSqlQuery> query = m_Session.CreateQuery(error);
  if (!query || !m_Session.BeginTransaction(error)) return false;
  // The policies compare the key of the transaction with the registered one.
  query->AddSql(kTillSettingsSql);
  bool started = query->SetParamText("till_key", m_Identity.TillKey, error) &&
                 query->SetParamText("store_id", m_Identity.StoreId, error) &&
                 query->SetParamText("terminal_id", m_Identity.TerminalId, error) &&
                 query->Open(error);
  query.reset();
  static const std::string sql[] = {SendSql(false), SendSql(true)};
  started = started && m_Session.StartCopy(sql[m_Identity.Training ? 1 : 0], rows, error);
  if (!started) m_Session.Rollback();
  return started;
}

// The commit waits for the statements' answers: a batch whose answer came too late, or not at
// all, is not committed by a server that goes on after the till gave up.
bool CTilloraHeadOfficeLink::FinishSend(std::string& error) {
  if (m_Session.FinishCopy(error)) return m_Session.Commit(error);
  m_Session.Rollback();
  return false;
}

bool CTilloraHeadOfficeLink::Send(const std::vector<CTilloraQueuedBill>& bills,
                                  std::string& error) {
  return bills.empty() || (StartSend(Rows(bills), error) && FinishSend(error));
}
