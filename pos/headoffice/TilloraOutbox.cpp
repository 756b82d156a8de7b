#include "pos/headoffice/TilloraOutbox.h"

#include "pos/bills/TilloraDatabase.h"

#include <memory>
#include <random>

namespace {

// 128 random bits as 32 lower-case hex digits.
std::string NewTillKey() {
  std::random_device random;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 4; ++i) {
    uint32_t word = random();
    for (int j = 0; j < 8; ++j, word >>= 4) key += kDigits[word & 15];
  }
  return key;
}

std::unique_ptr<CQorvTSqlQuery> Statement(CQorvTSql& session, const std::string& sql,
                                          std::string& error) {
  std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  if (query) query->AddSql(sql);
  return query;
}

}  // namespace

CTilloraOutbox::CTilloraOutbox(CQorvTSql* session) : m_Connection(session), m_Session(session) {}

bool CTilloraOutbox::CreateTable(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error) {
  const std::string bigInt = session.BigIntTypeName();
  return query.ExecDirect("CREATE TABLE tbl_head_office_outbox (bill_id " + bigInt +
                              " NOT NULL,change_no " + bigInt + " NOT NULL,queued " +
                              session.DateTimeTypeName() + ",PRIMARY KEY(bill_id,change_no))",
                          error) &&
         query.ExecDirect(
             "INSERT INTO tbl_head_office_outbox(bill_id,change_no,queued) SELECT "
             "id,change_no,created FROM tbl_trade_bills",
             error) &&
         session.SetConfig(&query, kTilloraTillKeyName, NewTillKey(), error);
}

bool CTilloraOutbox::QueueIn(CQorvTSql& session, int64_t billId, int64_t changeNo, double now,
                             std::string& error) {
  const auto query = Statement(
      session,
      "INSERT INTO tbl_head_office_outbox(bill_id,change_no,queued) VALUES(:bill_id,:change_no,"
      ":queued)",
      error);
  return query && query->SetParamInt64("bill_id", billId, error) &&
         query->SetParamInt64("change_no", changeNo, error) &&
         query->SetParamDateTime("queued", now, error) && query->ExecSql(error);
}

bool CTilloraOutbox::QueueSheetIn(CQorvTSql& session, const std::string& sheetNo, double now,
                                  std::string& error) {
  const auto query = Statement(session,
                               "INSERT INTO tbl_head_office_outbox(bill_id,change_no,queued) "
                               "SELECT id,change_no,:queued FROM tbl_trade_bills WHERE "
                               "sheet_no=:sheet_no",
                               error);
  return query && query->SetParamDateTime("queued", now, error) &&
         query->SetParamText("sheet_no", sheetNo, error) && query->ExecSql(error);
}

bool CTilloraOutbox::Read(int limit, int64_t after, std::vector<CTilloraQueuedBill>& bills,
                          std::string& error) {
  bills.clear();
  if (!m_Connection.HasSession(error)) return false;
  // SQLite's id column of the bills has no type, so the list's ids must have none either ("+")
  // for the bills to be found by their index instead of a scan of the whole table.
  const auto query = Statement(
      *m_Session,
      "SELECT " + TilloraBillColumnsSql() +
          ",score_payment,voucher_payment,change_no FROM tbl_trade_bills WHERE id IN (SELECT "
          "+o.bill_id FROM (SELECT DISTINCT bill_id FROM tbl_head_office_outbox WHERE "
          "bill_id>:after ORDER BY bill_id LIMIT :limit) AS o) ORDER BY id",
      error);
  if (!query || !query->SetParamInt64("after", after, error) ||
      !query->SetParamInt64("limit", limit, error) || !query->Open(error))
    return false;
  while (!query->Eof()) {
    CTilloraQueuedBill queued;
    int at = TilloraReadBillColumns(*query, queued.Bill);
    queued.Bill.ScorePayment = query->GetFloatAt(at++);
    queued.Bill.VoucherPayment = query->GetFloatAt(at++);
    queued.ChangeNo = query->GetInt64At(at);
    if (query->TakeFieldError(error) || !query->Next(error)) {
      bills.clear();
      return false;
    }
    bills.push_back(std::move(queued));
  }
  return true;
}

bool CTilloraOutbox::Remove(const std::vector<CTilloraQueuedBill>& sent, std::string& error) {
  if (!m_Connection.HasSession(error)) return false;
  auto query = Statement(
      *m_Session,
      "DELETE FROM tbl_head_office_outbox WHERE bill_id=:bill_id AND change_no<=:change_no", error);
  if (!query || !m_Session->BeginTransaction(error)) return false;
  bool removed = true;
  for (const CTilloraQueuedBill& bill : sent) {
    removed = query->SetParamInt64("bill_id", bill.Bill.Id, error) &&
              query->SetParamInt64("change_no", bill.ChangeNo, error) && query->ExecSql(error);
    if (!removed) break;
  }
  query.reset();
  if (!removed) {
    m_Session->Rollback();
    return false;
  }
  return m_Session->Commit(error);
}

bool CTilloraOutbox::Waiting(int64_t& bills, double& oldest, std::string& error) {
  bills = 0;
  oldest = 0;
  if (!m_Connection.HasSession(error)) return false;
  const auto query = Statement(
      *m_Session, "SELECT COUNT(DISTINCT bill_id),MIN(queued) FROM tbl_head_office_outbox", error);
  if (!query || !query->Open(error)) return false;
  bills = query->GetInt64At(0);
  oldest = bills > 0 ? query->GetDateTimeAt(1) : 0;
  return !query->TakeFieldError(error);
}

bool CTilloraOutbox::TillKey(std::string& key, std::string& error) {
  key.clear();
  if (!m_Connection.HasSession(error)) return false;
  const std::unique_ptr<CQorvTSqlQuery> query = m_Session->CreateQuery(error);
  return query && m_Session->GetConfig(query.get(), kTilloraTillKeyName, "", key, error);
}
