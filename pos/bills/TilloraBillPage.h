#pragma once

#include "foundation/Qorvarray.h"
#include "gateways/OnlinePay.h"
#include "gateways/PayBillItem.h"
#include "pos/till/TilloraTill.h"

#include <string>
#include <vector>

// The gateway's own statement, or the till's record.
enum class ETilloraBillKind { Online, Local };

// The sums of a list of bills as the summary line shows them.
struct CTilloraBillTotals {
  int32_t Count = 0;
  double Income = 0;
  double Outgo = 0;
  double Cancelled = 0;
};

// The grid's columns, in order.
enum ETilloraBillColumn : int {
  kBillColumnName,
  kBillColumnStatus,
  kBillColumnTotal,
  kBillColumnIncome,
  kBillColumnOutgo,
  kBillColumnRemain,
  kBillColumnCustomer,
  kBillColumnTradeTime,
  kBillColumnSheetNo,
  kBillColumnTradeNo,
  kBillColumnRemark,
  kBillColumnCount,
};

struct CTilloraBillColumn {
  const char* Header;  // message key
  int Width;
};
extern const CTilloraBillColumn kTilloraBillColumns[kBillColumnCount];

// The bill pages without their window: which day and which kind of list, the paging through
// days and months, fetching one day of the current gateway, the grid's rows and sums, and the
// reprint and summary print. Fetch and the prints block (network, database, printer) and belong
// off the user-interface thread; everything else is quick.
class CTilloraBillPage {
 public:
  explicit CTilloraBillPage(CTilloraTill& till) : m_Till(till) {}

  // The date of the clock's now, without the time.
  double Today() const;
  // The day the page shows: the bill date, or today when it is 0.
  double ShownDay() const;
  // One of the navigator's paging commands ("BillToday", "BillPriorMonthPage", ...); false for
  // another command.
  bool Page(const std::string& command);
  // A later day exists to page to.
  bool CanPageLater() const { return ShownDay() < Today(); }

  std::string Title(const COnlinePay& gateway) const;
  std::string DateLine() const;
  // The shown day of `gateway`: its statement, or the recorded bills of its name and merchant
  // in id order. `bills` is emptied first.
  bool Fetch(COnlinePay& gateway, CQorvOwningArray<CPayBillItem>& bills, std::string& error) const;
  // The grid's cell texts, the last fetched bill first; `hasBalance` is the online gateway's.
  std::vector<std::vector<std::string>> Rows(const CQorvArray<CPayBillItem>& bills,
                                             bool hasBalance) const;
  CTilloraBillTotals Sum(const CQorvArray<CPayBillItem>& bills) const;
  static std::string SummaryLine(const CTilloraBillTotals& totals);
  // The reason a refund of the row proposes.
  static std::string RefundReason(const std::string& name);
  // The options' receipt copies: 1 to 3, or 0 when none are set.
  int32_t PrintCopies() const;
  // The recorded bill of the sheet printed again.
  bool PrintSheet(const std::string& sheetNo, std::string& error) const;
  // The day's summary of `bills` by payment money, or else by total money. Statement rows count
  // as paid, or as refunds when money went out.
  bool PrintSummary(const COnlinePay& gateway, bool byPayment,
                    const CQorvArray<CPayBillItem>& bills, std::string& error) const;
  // The export's proposed file name: the gateway's caption and the shown day.
  std::string ExportName(const COnlinePay& gateway) const;

  ETilloraBillKind Kind = ETilloraBillKind::Online;
  // 0: today.
  double BillDate = 0;

 private:
  CTilloraTill& m_Till;
};
