#pragma once

#include "data/Qorvconnectionuse.h"
#include "data/Qorvinidb.h"
#include "data/Qorvpager.h"
#include "data/Qorvtsql.h"
#include "foundation/Qorvarray.h"
#include "foundation/Qorvsystem.h"
#include "gateways/OnlinePay.h"
#include "gateways/PayBillItem.h"
#include "pos/trade/TilloraJournal.h"

#include <cstdint>
#include <memory>
#include <string>

// The schema version of the till's database file.
inline constexpr int32_t kTilloraDatabaseVersion = 6;

// The local record of trades and refunds: one row of tbl_trade_bills per bill, found by its
// sheet number. Ids come from the session's named counter "tbl_trade_bills", not from the
// database. Every insert and change also queues the bill for the head office
// (CTilloraOutbox) in the same transaction. A stateless handle over a session: make one for a piece
// of work on the calling thread (CQorvConnectionUse).
//
// Every operation that can fail returns false with a message: the session's for connection,
// statement and transaction failures, "Null pointer assigned." without a session. A failed
// insert or update leaves the table unchanged.
class CTilloraDatabase {
 public:
  explicit CTilloraDatabase(CQorvTSql* session, const IQorvClock& clock = QorvSystemClock());
  virtual ~CTilloraDatabase();
  CTilloraDatabase(const CTilloraDatabase&) = delete;
  CTilloraDatabase& operator=(const CTilloraDatabase&) = delete;

  // The upgrade procedure of the database opening: creates the table and its indexes
  // (version 2), then adds the payment, open id, score and voucher payment and merchant
  // columns and the merchant index (version 3), then the payment journal (version 4), then the
  // bills' change numbers, the head office's outbox and the till key (version 5), then the day
  // reports (version 6).
  // `version` is the version reached.
  static bool UpgradeSchema(CQorvTSql& session, int32_t& version, std::string& error);

  // Sets the bill's Created to now, inserts it with the next id, and sets its Id on success.
  // The journal rows `settles` names under the bill's sheet number are settled with `outcome`
  // in the same transaction.
  bool InsertBill(CPayBillItem& bill, std::string& error,
                  ETilloraSettles settles = ETilloraSettles::Nothing, const char* outcome = "");
  // False with "Query order failed,order "<sheet>" not exist." when there is no such row.
  bool GetBillBySheetNo(const std::string& sheetNo, CPayBillItem& bill, std::string& error);
  bool SheetNoExists(const std::string& sheetNo, bool& exists, std::string& error);
  // One page (the pager's) of the bills of a gateway and merchant whose trade time lies in
  // [start, end), in id order; the pager's total gets the count of all of them. `bills` is
  // emptied first and stays empty on failure.
  bool GetBills(const std::string& gatewayName, const std::string& merchantId,
                CQorvArray<CPayBillItem>& bills, CQorvPager& pager, double start, double end,
                std::string& error);
  // Sets the cancelled (paid) bit of the row and writes the customer, the gateway's trade
  // number, the open id and the score and voucher payments of `bill`; then sets the bit in
  // `bill`. False with the "not exist" message when no row has the sheet number. Either settles
  // the trade's journal rows in the same transaction.
  bool MarkCancelled(const std::string& sheetNo, CPayBillItem& bill, std::string& error);
  bool MarkPaid(const std::string& sheetNo, CPayBillItem& bill, std::string& error);
  // The row's trade time, or now when the sheet is not recorded; never fails.
  double GetTradeTime(const std::string& sheetNo);
  // The row's online trade number; empty when the sheet is not recorded.
  std::string GetOnlineTradeNo(const std::string& sheetNo);

 private:
  bool HasSession(std::string& error) const;
  bool MarkState(const std::string& sheetNo, CPayBillItem& bill, int bit, const char* outcome,
                 std::string& error);

  const CQorvConnectionUse m_Connection;
  CQorvTSql* const m_Session;
  const IQorvClock& m_Clock;
};

// Where gateways find recorded trades: one database handle per call, so the calling
// thread (the order-status thread) uses and gives back a connection of its own.
class CTilloraTradeRecords final : public IPayTradeRecords {
 public:
  explicit CTilloraTradeRecords(CQorvIniDb& store, const IQorvClock& clock = QorvSystemClock())
      : m_Store(store), m_Clock(clock) {}
  double GetTradeTime(const std::string& sheetNo) override;
  std::string GetOnlineTradeNo(const std::string& sheetNo) override;

 private:
  CQorvIniDb& m_Store;
  const IQorvClock& m_Clock;
};

// How GetBills picks one day of one gateway and merchant (parameters :merchant_id,
// :gateway_name, :date_from, :date_to). On SQLite the unary "+" keeps the engine from the
// merchant and gateway indexes, which hold a third of the table per value, on a file without
// statistics: a day is a few hundred rows of the trade time index. Engines with statistics plan
// it themselves.
std::string TilloraBillsOfDayCondition(CQorvTSql& session);
// "id" and the bill table's columns that a bill keeps, comma-separated, in the order
// TilloraReadBillColumns reads them.
const std::string& TilloraBillColumnsSql();
// Reads those columns of the current row into `bill` (its score and voucher payments 0) and
// returns the position of the next column; field errors wait in the query.
int TilloraReadBillColumns(CQorvTSqlQuery& query, CPayBillItem& bill);
// The key column of the till's tables: SQLite files keep it without a type.
std::string TilloraIdColumnSql(CQorvTSql& session);

// The database file: the data folder + "/" + the executable's name without extension +
// ".inidb".
std::string GetTilloraDatabaseFileName();
// Opens the file in `store` at the current version with UpgradeSchema, creating its folder when the
// first attempt fails.
bool OpenTilloraDatabase(CQorvIniDb& store, const std::string& path, std::string& error);
// The same in the database of a session not yet opened, of any engine.
bool OpenTilloraDatabase(CQorvIniDb& store, std::unique_ptr<CQorvTSql> session, std::string& error);
