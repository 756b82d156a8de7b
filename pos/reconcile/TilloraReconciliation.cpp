/*
 * Pairs the till's bills with a gateway's statement rows and sorts whatever disagrees into
 * categories. CReconciler walks the bills first, and each bill takes at most one row out of a
 * CStatementIndex, which marks it used. The rows still unused afterwards are the ones the till
 * lacks, so the row pass depends on the bill pass being finished. A bill near the day's end may
 * also be looked up in a second index, over the next statement. Amounts are compared as whole fen,
 * so floating-point noise cannot cause a mismatch.
 */
#include "pos/reconcile/TilloraReconciliation.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace {

using ECategory = ETilloraReconcileCategory;

using ESeverity = ETilloraReconcileSeverity;

struct SCategoryNames {
  const char* Name;
  const char* TextKey;
  ESeverity Severity;
};

// Indexed by the category's numeric value, so the entries must keep the order of the enum; a new
// category needs an entry at the same position and a higher kTilloraReconcileCategories.
constexpr SCategoryNames kCategoryNames[kTilloraReconcileCategories] = {
    {"matched", "Tillora.Reconcile->Matched", ESeverity::None},
    {"missing_locally", "Tillora.Reconcile->Paid at the gateway, no paid bill here",
     ESeverity::Money},
    {"missing_in_statement", "Tillora.Reconcile->Paid here, unknown to the gateway",
     ESeverity::Money},
    {"pending", "Tillora.Reconcile->Paid here at the day's end, expected in the next statement",
     ESeverity::Waits},
    {"state_differs", "Tillora.Reconcile->Not paid here, paid at the gateway", ESeverity::State},
    {"amount_differs", "Tillora.Reconcile->The amounts differ", ESeverity::Money},
    {"refund_missing_locally", "Tillora.Reconcile->Refunded at the gateway, no refund here",
     ESeverity::Money},
    {"refund_missing_in_statement", "Tillora.Reconcile->Refunded here, unknown to the gateway",
     ESeverity::Money},
    {"refund_amount_differs", "Tillora.Reconcile->The refunded amounts differ", ESeverity::Money},
    {"statement_totals_differ", "Tillora.Reconcile->The statement's totals differ from its rows",
     ESeverity::Money},
};

// Stands both for "no row found" and for the end of a chain in m_Next.
constexpr uint32_t kNone = UINT32_MAX;

enum class ELocalKind { Paid, Refund, Unpaid };

// The refund mark is tested first, so a bill carrying both marks counts as a refund.
ELocalKind KindOf(const CPayBillItem& bill) {
  if (bill.HasAttribute(kTradeStateRefund)) return ELocalKind::Refund;
  if (bill.HasAttribute(kTradeStatePaid)) return ELocalKind::Paid;
  return ELocalKind::Unpaid;
}

// A refund's money is in Outgo and other bills' is in Income; reading the wrong field would
// compare the wrong amount.
int64_t LocalFen(const CPayBillItem& bill) {
  return MoneyToFen(KindOf(bill) == ELocalKind::Refund ? bill.Outgo : bill.Income);
}

int64_t StatementFen(const CPayBillItem& row) {
  return MoneyToFen(IsStatementRefund(row) ? row.Outgo : row.Income);
}

// A statement's rows behind four hash maps: payments and refunds, each by sheet number and,
// for rows without one, by trade number. Rows under one key are chained, so a trade refunded
// twice keeps both refunds.
class CStatementIndex {
 public:
  // Rows are kept as pointers and the map keys are views of their strings, so the statement must
  // outlive the index and stay unchanged meanwhile.
  explicit CStatementIndex(const CPayStatement& statement)
      : m_RefundsNamed(statement.RefundsNamed) {
    const size_t count = static_cast<size_t>(statement.Rows.GetCount());
    m_Rows.reserve(count);
    m_Fen.reserve(count);
    m_Next.assign(count, kNone);
    m_Used.assign(count, false);
    m_PaymentsBySheet.reserve(count);
    for (const CPayBillItem* row : statement.Rows) Add(*row);
  }

  size_t Size() const { return m_Rows.size(); }
  const CPayBillItem& Row(uint32_t index) const { return *m_Rows[index]; }
  int64_t Fen(uint32_t index) const { return m_Fen[index]; }
  bool Used(uint32_t index) const { return m_Used[index]; }

  // The unused statement row of a local bill, preferring one of the same money; kNone when
  // there is none. The row found is used up.
  uint32_t Take(const CPayBillItem& bill, int64_t fen) {
    uint32_t found = kNone;
    // Waiting and cancelled bills search the payments as well, which is how a trade paid at the
    // gateway but not here comes to light.
    if (KindOf(bill) != ELocalKind::Refund) {
      found = Find(m_PaymentsBySheet, bill.SheetNo, fen);
      // The trade number reaches only rows filed without a sheet number; a row that has one is not
      // found this way.
      if (found == kNone) found = Find(m_PaymentsByTrade, bill.OnlineTradeNo, fen);
    } else if (m_RefundsNamed) {
      found = Find(m_RefundsBySheet, bill.SheetNo, fen);
      if (found == kNone) found = Find(m_RefundsByTrade, bill.OnlineTradeNo, fen);
    } else {
      // The refund bill keeps the refunded trade's number in its remark.
      found = Find(m_RefundsByTrade, bill.Remark, fen);
    }
    // Marking the row keeps a second bill with the same number from claiming it, and keeps the row
    // pass from reporting it.
    if (found != kNone) m_Used[found] = true;
    return found;
  }

 private:
  using CHeads = std::unordered_map<std::string_view, uint32_t>;

  void Add(const CPayBillItem& row) {
    const auto index = static_cast<uint32_t>(m_Rows.size());
    m_Rows.push_back(&row);
    m_Fen.push_back(StatementFen(row));
    const bool refund = IsStatementRefund(row);
    // When m_RefundsNamed is false, a refund row is filed by trade number even if it has a sheet
    // number, because Take then looks refunds up by trade number alone. The two choices must stay
    // in step.
    const bool bySheet = !row.SheetNo.empty() && (!refund || m_RefundsNamed);
    CHeads& heads = refund ? (bySheet ? m_RefundsBySheet : m_RefundsByTrade)
                           : (bySheet ? m_PaymentsBySheet : m_PaymentsByTrade);
    const std::string_view key = bySheet ? row.SheetNo : row.OnlineTradeNo;
    // A row with neither number stays in m_Rows but in no map, so no bill can take it and it ends
    // up reported as missing locally.
    if (key.empty()) return;
    // Chained last first; Find walks the whole chain, so the order does not matter.
    const auto [head, added] = heads.try_emplace(key, index);
    if (!added) {
      // If rows 0, 3 and 5 share a key, the head becomes 5, which leads to 3, then 0, then kNone.
      m_Next[index] = head->second;
      head->second = index;
    }
  }

  uint32_t Find(const CHeads& heads, std::string_view key, int64_t fen) const {
    if (key.empty()) return kNone;
    const auto head = heads.find(key);
    if (head == heads.end()) return kNone;
    // Remembers the first unused row in case none has the right money. With refunds of 300 and 500
    // fen under one trade, a bill of 500 takes its equal, while a bill of 400 takes whichever
    // comes first and is then reported as differing in amount.
    uint32_t unused = kNone;
    for (uint32_t index = head->second; index != kNone; index = m_Next[index]) {
      if (m_Used[index]) continue;
      if (m_Fen[index] == fen) return index;
      if (unused == kNone) unused = index;
    }
    return unused;
  }

  const bool m_RefundsNamed;
  // This vector and the three after it run in parallel: one row index refers to the same statement
  // row in all of them.
  std::vector<const CPayBillItem*> m_Rows;
  std::vector<int64_t> m_Fen;
  std::vector<uint32_t> m_Next;
  std::vector<bool> m_Used;
  CHeads m_PaymentsBySheet;
  CHeads m_PaymentsByTrade;
  CHeads m_RefundsBySheet;
  CHeads m_RefundsByTrade;
};

// Good for a single Run, since matching uses up statement rows and the finished result is moved
// out.
class CReconciler {
 public:
  explicit CReconciler(const STilloraReconcileInput& input)
      : m_Input(input), m_Statement(*input.Statement) {}

  STilloraReconcileResult Run() {
    m_Result.StatementRows = m_Statement.Size();
    m_Result.FeesFen = m_Input.Statement->FeesFen();
    if (m_Input.Local != nullptr)
      for (const CPayBillItem* bill : *m_Input.Local) LedByBill(*bill);
    for (uint32_t index = 0; index < m_Statement.Size(); ++index)
      if (!m_Statement.Used(index)) LedByRow(index);
    CheckTotals();
    return std::move(m_Result);
  }

 private:
  void LedByBill(const CPayBillItem& bill) {
    // A late trade is left out of LocalRows but still adds to Matched when its row is found and
    // agrees, so Matched can exceed LocalRows.
    const bool lateTrade = bill.TradeTime < m_Input.Day;
    if (!lateTrade) ++m_Result.LocalRows;
    const ELocalKind kind = KindOf(bill);
    const int64_t fen = LocalFen(bill);
    const uint32_t found = m_Statement.Take(bill, fen);
    if (found != kNone) {
      Compare(bill, fen, m_Statement.Row(found), m_Statement.Fen(found));
      return;
    }
    // The previous day's late trade was that day's to find; money that never moved agrees.
    if (lateTrade || kind == ELocalKind::Unpaid) {
      if (!lateTrade) ++m_Result.Matched;
      return;
    }
    const bool refund = kind == ELocalKind::Refund;
    // Only paid bills and refunds get this far. With a window of 32 minutes, one from 23:40 may
    // still be booked the next day, while one from 23:20 is missing now.
    if (bill.TradeTime >= m_Input.Day + 1 - m_Input.BookingWindow) {
      Pending(bill, fen);
      return;
    }
    Add(refund ? ECategory::RefundMissingInStatement : ECategory::MissingInStatement, &bill, fen,
        nullptr, std::nullopt);
  }

  void Pending(const CPayBillItem& bill, int64_t fen) {
    if (m_Input.NextDay == nullptr) {
      Add(ECategory::Pending, &bill, fen, nullptr, std::nullopt);
      return;
    }
    // Built when the first late bill needs it and then kept, because its used marks must hold
    // across calls or two bills could claim one row. Its leftover rows are not reported; they
    // belong to the next day's own reconciliation.
    if (!m_NextDay) m_NextDay = std::make_unique<CStatementIndex>(*m_Input.NextDay);
    const uint32_t found = m_NextDay->Take(bill, fen);
    if (found != kNone) {
      Compare(bill, fen, m_NextDay->Row(found), m_NextDay->Fen(found));
      return;
    }
    // Neither statement has the trade, so waiting longer would not help and it is reported as
    // missing.
    const bool refund = KindOf(bill) == ELocalKind::Refund;
    Add(refund ? ECategory::RefundMissingInStatement : ECategory::MissingInStatement, &bill, fen,
        nullptr, std::nullopt);
  }

  // State is judged before money: an unpaid bill with a row is a state mismatch even when the
  // amounts are equal.
  void Compare(const CPayBillItem& bill, int64_t fen, const CPayBillItem& row, int64_t rowFen) {
    const ELocalKind kind = KindOf(bill);
    if (kind == ELocalKind::Unpaid)
      Add(ECategory::StateDiffers, &bill, fen, &row, rowFen);
    else if (fen != rowFen)
      Add(kind == ELocalKind::Refund ? ECategory::RefundAmountDiffers : ECategory::AmountDiffers,
          &bill, fen, &row, rowFen);
    else
      ++m_Result.Matched;
  }

  void LedByRow(uint32_t index) {
    const CPayBillItem& row = m_Statement.Row(index);
    // The local amount is left empty rather than 0, so a missing bill can be told from a bill of 0
    // fen.
    Add(IsStatementRefund(row) ? ECategory::RefundMissingLocally : ECategory::MissingLocally,
        nullptr, std::nullopt, &row, m_Statement.Fen(index));
  }

  void CheckTotals() {
    const CPayStatement& statement = *m_Input.Statement;
    if (!statement.TotalsExpected) return;
    const SPayStatementTotals counted = statement.CountedTotals();
    const SPayStatementTotals& written = statement.Totals;
    // A totals line that is expected but absent counts as a mismatch too, and StatementFen then
    // stays empty.
    if (statement.HasTotals && counted.Rows == written.Rows && counted.NetFen == written.NetFen &&
        counted.FeesMillifen == written.FeesMillifen)
      return;
    STilloraReconcileRow row;
    row.Category = ECategory::StatementTotalsDiffer;
    // In this row LocalFen is the net of the statement's own rows, not the till's money: rows
    // adding up to 10000 fen against a line of 9900 give 10000 and 9900. The two can be equal when
    // only the row count or the fees differ.
    row.LocalFen = counted.NetFen;
    if (statement.HasTotals) row.StatementFen = written.NetFen;
    m_Result.Mismatches.push_back(std::move(row));
  }

  void Add(ECategory category, const CPayBillItem* bill, std::optional<int64_t> fen,
           const CPayBillItem* row, std::optional<int64_t> rowFen) {
    // At least one of `bill` and `row` must be given. The bill names the result where there is
    // one, and the row lends its trade number when the bill has none.
    const CPayBillItem& named = bill != nullptr ? *bill : *row;
    STilloraReconcileRow result;
    result.Category = category;
    result.SheetNo = named.SheetNo;
    result.OnlineTradeNo =
        !named.OnlineTradeNo.empty() || row == nullptr ? named.OnlineTradeNo : row->OnlineTradeNo;
    result.LocalFen = fen;
    result.StatementFen = rowFen;
    result.Local = bill;
    result.Statement = row;
    m_Result.Mismatches.push_back(std::move(result));
  }

  const STilloraReconcileInput& m_Input;
  CStatementIndex m_Statement;
  std::unique_ptr<CStatementIndex> m_NextDay;
  STilloraReconcileResult m_Result;
};

}  // namespace

const char* ReconcileCategoryName(ETilloraReconcileCategory category) {
  return kCategoryNames[static_cast<size_t>(category)].Name;
}

const char* ReconcileCategoryTextKey(ETilloraReconcileCategory category) {
  return kCategoryNames[static_cast<size_t>(category)].TextKey;
}

ETilloraReconcileSeverity ReconcileSeverityOf(ETilloraReconcileCategory category) {
  return kCategoryNames[static_cast<size_t>(category)].Severity;
}

size_t STilloraReconcileResult::Count(ETilloraReconcileCategory category) const {
  // Matches leave no row in Mismatches, so they exist only as this counter.
  if (category == ECategory::Matched) return Matched;
  return static_cast<size_t>(std::count_if(
      Mismatches.begin(), Mismatches.end(),
      [category](const STilloraReconcileRow& row) { return row.Category == category; }));
}

bool STilloraReconcileResult::Reconciled() const {
  // An empty list passes, so a day without any trades is reconciled.
  return std::all_of(Mismatches.begin(), Mismatches.end(), [](const STilloraReconcileRow& row) {
    return row.Category == ECategory::Pending;
  });
}

STilloraReconcileResult ReconcileDay(const STilloraReconcileInput& input) {
  // The statement is dereferenced without a test and must not be null; Local may be null, and then
  // every statement row is reported as missing locally.
  return CReconciler(input).Run();
}
