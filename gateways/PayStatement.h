#pragma once

#include "foundation/Qorvarray.h"
#include "gateways/PayBillItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Money in whole fen (cents), rounded half away from zero: statements and bills are compared in
// fen, never as doubles.
int64_t MoneyToFen(double amount);
// Fen as yuan with two decimals: "12.50", "-0.05".
std::string FenToYuanText(int64_t fen);

// The totals line a statement closes with, as the gateway wrote it.
struct SPayStatementTotals {
  int64_t Rows = 0;          // payments and refunds
  int64_t NetFen = 0;        // the payments' money less the refunds'
  int64_t FeesMillifen = 0;  // fees charged, in thousandths of a fen
};

// One day of a gateway's statement: its rows as bills (a row with Outgo is a refund, any other
// a payment of Income), the fees it charged and the totals line it closes with. Fees are kept
// in thousandths of a fen (five decimals of a yuan, the finest a statement writes) and rounded
// to fen once, for the day.
class CPayStatement {
 public:
  CQorvOwningArray<CPayBillItem> Rows;
  int64_t FeesMillifen = 0;
  // The format closes with a totals line; HasTotals tells whether this statement did.
  bool TotalsExpected = false;
  bool HasTotals = false;
  SPayStatementTotals Totals;
  // A refund row's SheetNo is the refund's own number. False where a refund row names the
  // refunded trade instead: its OnlineTradeNo is then that trade's number.
  bool RefundsNamed = true;

  // Empties the statement for another download.
  void Clear();
  int64_t FeesFen() const;
  // The totals line counted from the rows and fees.
  SPayStatementTotals CountedTotals() const;
  // Appends a row; false ("Memory not enough.") when it cannot be made or kept.
  bool AddRow(std::unique_ptr<CPayBillItem> row, std::string& error);
};

// A statement row gives money back.
inline bool IsStatementRefund(const CPayBillItem& row) {
  return row.Outgo != 0;
}

// Thousandths of a fen from a decimal text such as "-0.00036" or "12.5"; false when the text
// is no such number or has more than five decimals.
bool ParseMillifen(std::string_view text, int64_t& millifen);
