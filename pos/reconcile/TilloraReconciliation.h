#pragma once

#include "foundation/Qorvarray.h"
#include "gateways/PayBillItem.h"
#include "gateways/PayStatement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What reconciliation found for a bill, a statement row or the statement as a whole.
enum class ETilloraReconcileCategory {
  Matched,
  MissingLocally,      // paid at the gateway, no paid bill here: money the till's books lack
  MissingInStatement,  // paid here, unknown to the gateway: a payer who may not have paid
  Pending,             // paid here near the day's end: booked by the gateway the next day
  StateDiffers,        // waiting or cancelled here, paid there
  AmountDiffers,
  RefundMissingLocally,
  RefundMissingInStatement,
  RefundAmountDiffers,
  StatementTotalsDiffer,  // the statement's own totals line disagrees with its rows
};
inline constexpr size_t kTilloraReconcileCategories = 10;

// How much a category asks of the shop: nothing; wait for the next statement; a trade's state
// to settle; money one side lacks or counts otherwise, or a statement not to be trusted.
enum class ETilloraReconcileSeverity { None, Waits, State, Money };

// The category's name as scripts read it ("missing_locally").
const char* ReconcileCategoryName(ETilloraReconcileCategory category);
// The message key of the category's text for the cashier.
const char* ReconcileCategoryTextKey(ETilloraReconcileCategory category);
ETilloraReconcileSeverity ReconcileSeverityOf(ETilloraReconcileCategory category);

// One result row. The bill and statement row point into the reconciliation's input, which
// must outlive the result; either is null where that side has none.
struct STilloraReconcileRow {
  ETilloraReconcileCategory Category = ETilloraReconcileCategory::Matched;
  std::string SheetNo;
  std::string OnlineTradeNo;
  std::optional<int64_t> LocalFen;
  std::optional<int64_t> StatementFen;
  const CPayBillItem* Local = nullptr;
  const CPayBillItem* Statement = nullptr;
};

// One gateway's day: the local bills and the statement side by side.
struct STilloraReconcileInput {
  // The day's start, a date without time.
  double Day = 0;
  // BookingWindowOf the gateway.
  double BookingWindow = 0;
  // The till's bills of the gateway and merchant with trade times from Day - BookingWindow to
  // the day's end. Those before Day are the previous day's late trades: they match rows of this
  // statement, and are no one's mismatch here when they match none.
  const CQorvArray<CPayBillItem>* Local = nullptr;
  const CPayStatement* Statement = nullptr;
  // The next day's statement once that day is over: a trade pending at this day's end is
  // matched in it, or missing from both. Null while it cannot be had.
  const CPayStatement* NextDay = nullptr;
};

struct STilloraReconcileResult {
  size_t StatementRows = 0;
  size_t LocalRows = 0;  // the bills of the day itself, not the previous day's late trades
  size_t Matched = 0;
  int64_t FeesFen = 0;
  // Everything not matched, pending included: the local-led pass first, then the statement
  // rows no bill matched, then the statement's totals.
  std::vector<STilloraReconcileRow> Mismatches;

  size_t Count(ETilloraReconcileCategory category) const;
  // Every row matched or is pending.
  bool Reconciled() const;
};

// Reconciles one gateway's day: one pass led by the local bills, one by the statement rows,
// each a hash look-up by the sheet number or, where the sheet number is absent, by the
// gateway's trade number; payments and refunds apart; money compared in fen. Local bills that
// are neither paid nor refunds (waiting, cancelled) move no money: absent from the statement
// they count as matched, present in it they differ in state. Qt-free, no I/O, any thread.
STilloraReconcileResult ReconcileDay(const STilloraReconcileInput& input);
