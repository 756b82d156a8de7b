/*
 * Keeps a database row for each money request, from before it is sent until its outcome is known.
 * Write inserts the row with an empty outcome, which marks it open; both Settle methods and
 * SettleIn fill the outcome and the settling time of rows that are still open, so a first outcome
 * is not overwritten. GetOpen and IsOpen read the same mark. Write and the Settle methods run
 * their own transactions, whereas SettleIn joins the one its caller holds.
 */
#include "pos/trade/TilloraJournal.h"

#include "foundation/Qorvlocale.h"
#include "pos/bills/TilloraDatabase.h"

#include <memory>

namespace {

constexpr const char* kJournalTable = "tbl_payment_journal";

// Indexed by the enum's value, so the order must follow ETilloraJournalKind. The words are stored
// in the rows and also stand literally in SettleIn's SQL, so changing one here alone would leave
// rows unmatched.
constexpr const char* kKindNames[] = {"pay", "cancel", "refund"};

const char* KindName(ETilloraJournalKind kind) {
  return kKindNames[static_cast<int>(kind)];
}

ETilloraJournalKind KindOf(const std::string& name) {
  if (name == KindName(ETilloraJournalKind::Cancel)) return ETilloraJournalKind::Cancel;
  if (name == KindName(ETilloraJournalKind::Refund)) return ETilloraJournalKind::Refund;
  // Text that is neither cancel nor refund reads as a payment.
  return ETilloraJournalKind::Pay;
}

// Write inserts and GetOpen selects by this list. Its order binds the VALUES in Write and the
// positions 0 to 9 in ReadEntry; change them together.
constexpr const char* kColumns =
    "id,kind,gateway_name,sheet_no,refund_sheet_no,online_trade_no,subject,amount,total,"
    "request_time";

bool CreateIndexes(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error) {
  for (const char* column : {"sheet_no", "refund_sheet_no", "outcome"}) {
    const std::string name = std::string("idx_payment_journal_") + column;
    if (!query.ExecDirect(session.CreateIndexSql(name, kJournalTable, column), error)) return false;
  }
  return true;
}

bool BindEntry(CQorvTSqlQuery& query, const CTilloraJournalEntry& entry, double now,
               std::string& error) {
  return query.SetParamInt64("id", entry.Id, error) &&
         query.SetParamText("kind", KindName(entry.Kind), error) &&
         query.SetParamText("gateway_name", entry.GatewayName, error) &&
         query.SetParamText("sheet_no", entry.SheetNo, error) &&
         query.SetParamText("refund_sheet_no", entry.RefundSheetNo, error) &&
         query.SetParamText("online_trade_no", entry.OnlineTradeNo, error) &&
         query.SetParamText("subject", entry.Subject, error) &&
         query.SetParamValue("amount", entry.Amount, error) &&
         query.SetParamValue("total", entry.Total, error) &&
         query.SetParamDateTime("request_time", entry.RequestTime, error) &&
         query.SetParamDateTime("created", now, error);
}

// A row of "SELECT kColumns", in that order.
bool ReadEntry(CQorvTSqlQuery& query, CTilloraJournalEntry& entry, std::string& error) {
  entry.Id = query.GetInt64At(0);
  entry.Kind = KindOf(query.GetTextAt(1));
  entry.GatewayName = query.GetTextAt(2);
  entry.SheetNo = query.GetTextAt(3);
  entry.RefundSheetNo = query.GetTextAt(4);
  entry.OnlineTradeNo = query.GetTextAt(5);
  entry.Subject = query.GetTextAt(6);
  entry.Amount = query.GetFloatAt(7);
  entry.Total = query.GetFloatAt(8);
  entry.RequestTime = query.GetDateTimeAt(9);
  // The getters return plain values, so a field failure is asked for once, after the last column.
  return !query.TakeFieldError(error);
}

}  // namespace

CTilloraJournal::CTilloraJournal(CQorvTSql* session, const IQorvClock& clock)
    : m_Connection(session), m_Session(session), m_Clock(clock) {}

CTilloraJournal::~CTilloraJournal() = default;

bool CTilloraJournal::HasSession(std::string& error) const {
  return m_Connection.HasSession(error);
}

// Column types come from the session, so the statement fits its database. No transaction is
// started here; that is left to the caller.
bool CTilloraJournal::CreateTable(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error) {
  const std::string shortText = session.ShortTextTypeName();
  const std::string money = session.MoneyTypeName();
  const std::string dateTime = session.DateTimeTypeName();
  const std::string sql =
      std::string("CREATE TABLE ") + kJournalTable + " (" + TilloraIdColumnSql(session) + ",kind " +
      shortText + ",gateway_name " + shortText + ",sheet_no " + shortText + ",refund_sheet_no " +
      shortText + ",online_trade_no " + shortText + ",subject " + session.LongTextTypeName() +
      ",amount " + money + ",total " + money + ",request_time " + dateTime + ",created " +
      dateTime + ",settled " + dateTime + ",outcome " + shortText + ")";
  return query.ExecDirect(sql, error) && CreateIndexes(session, query, error);
}

// With an open payment, an open cancel and an open refund that all carry sheet number S1, Trade
// closes the first two and leaves the refund, which closes only under its own refund number. The
// row count is not checked, so a call that matches no open row is not told apart.
bool CTilloraJournal::SettleIn(CQorvTSql& session, ETilloraSettles what, const std::string& sheetNo,
                               const std::string& outcome, double now, std::string& error) {
  if (what == ETilloraSettles::Nothing) return true;
  const std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  if (!query) return false;
  query->AddSql(
      "UPDATE tbl_payment_journal SET outcome=:outcome,settled=:settled WHERE outcome=''");
  query->AddSql(what == ETilloraSettles::Trade
                    ? " AND sheet_no=:sheet_no AND kind IN ('pay','cancel')"
                    : " AND refund_sheet_no=:sheet_no AND kind='refund'");
  return query->SetParamText("outcome", outcome, error) &&
         query->SetParamDateTime("settled", now, error) &&
         query->SetParamText("sheet_no", sheetNo, error) && query->ExecSql(error);
}

bool CTilloraJournal::Write(CTilloraJournalEntry& entry, std::string& error) {
  if (!HasSession(error)) return false;
  std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  if (!m_Session->BeginTransaction(error)) return false;
  int64_t id = -1;
  bool written = m_Session->NextId(query.get(), kJournalTable, id, error);
  if (written) {
    CTilloraJournalEntry stored = entry;
    stored.Id = id;
    // NextId was given the same query, so its SQL and parameters are cleared before the insert.
    query->ClearSql();
    query->ClearParams();
    // The outcome is written as '' because the column has no default: a NULL would not match
    // outcome='' and the row would never be found open.
    query->AddSql(std::string("INSERT INTO tbl_payment_journal(") + kColumns +
                  ",created,outcome) VALUES(:id,:kind,:gateway_name,:sheet_no,:refund_sheet_no,"
                  ":online_trade_no,:subject,:amount,:total,:request_time,:created,'')");
    written = BindEntry(*query, stored, m_Clock.Now(), error) && query->ExecSql(error);
  }
  // The query is destroyed before the commit or rollback, so it is no longer in use when the
  // transaction ends.
  query.reset();
  if (!written) {
    m_Session->Rollback();
    return false;
  }
  // The commit is durable (WAL, synchronous=FULL) before the request leaves.
  if (!m_Session->Commit(error)) return false;
  // Set only after the commit, so a failed Write leaves the caller's entry as it was.
  entry.Id = id;
  return true;
}

// Closes just the row with the entry's Id, which Write must have set. A row settled earlier keeps
// its outcome, and the call does not report that nothing changed.
bool CTilloraJournal::Settle(const CTilloraJournalEntry& entry, const std::string& outcome,
                             std::string& error) {
  if (!HasSession(error)) return false;
  std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  query->AddSql(
      "UPDATE tbl_payment_journal SET outcome=:outcome,settled=:settled WHERE id=:id AND "
      "outcome=''");
  if (!m_Session->BeginTransaction(error)) return false;
  const bool written = query->SetParamText("outcome", outcome, error) &&
                       query->SetParamDateTime("settled", m_Clock.Now(), error) &&
                       query->SetParamInt64("id", entry.Id, error) && query->ExecSql(error);
  query.reset();
  if (!written) {
    m_Session->Rollback();
    return false;
  }
  return m_Session->Commit(error);
}

bool CTilloraJournal::Settle(ETilloraSettles what, const std::string& sheetNo,
                             const std::string& outcome, std::string& error) {
  if (!HasSession(error) || !m_Session->BeginTransaction(error)) return false;
  if (!SettleIn(*m_Session, what, sheetNo, outcome, m_Clock.Now(), error)) {
    m_Session->Rollback();
    return false;
  }
  return m_Session->Commit(error);
}

bool CTilloraJournal::IsOpen(int64_t id, bool& open, std::string& error) {
  // `open` is false on failure too, so the return value must be read first. An unknown id and a
  // settled row both give true with `open` false.
  open = false;
  if (!HasSession(error)) return false;
  const std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  query->AddSql("SELECT id FROM tbl_payment_journal WHERE id=:id AND outcome=''");
  if (!query->SetParamInt64("id", id, error) || !query->Open(error)) return false;
  open = !query->Eof();
  return true;
}

bool CTilloraJournal::GetOpen(std::vector<CTilloraJournalEntry>& entries, std::string& error) {
  entries.clear();
  if (!HasSession(error)) return false;
  const std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  if (!query) return false;
  query->AddSql(std::string("SELECT ") + kColumns +
                " FROM tbl_payment_journal WHERE outcome='' ORDER BY id");
  if (!query->Open(error)) return false;
  while (!query->Eof()) {
    CTilloraJournalEntry entry;
    // An entry is kept only after the cursor has moved on without error; a failure empties the
    // list, so a caller gets all open rows or none.
    if (!ReadEntry(*query, entry, error) || !query->Next(error)) {
      entries.clear();
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}
