/*
 * Lays out the till's printed papers (bill receipts, summaries, day reports, reconciliations and a
 * test page) and sends them to a printer. Apart from the test page, each print function follows
 * the same path: it makes a CReceiptJob, opens it, adds lines through the helpers, calls EndLines
 * and then prints. The job chooses between the printer and the preview, and its destructor closes
 * the printer and hands over the preview's bytes on every way out, including failures. Text that
 * comes from bills goes through AddPlainLine, which strips control characters.
 */
#include "pos/bills/TilloraReceipts.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmath.h"
#include "gateways/PayStatement.h"
#include "pos/closeday/TilloraDayClose.h"
#include "pos/till/TilloraTill.h"
#include "printing/Qorvposprint.h"

namespace {

// In these patterns "mm" is the month, so minutes are written "nn".
constexpr const char* kTimeFormat = "yyyy-mm-dd hh:nn:ss";
constexpr const char* kDateFormat = "yyyy-mm-dd";
constexpr int kCentred = 2;

// Printed as it stands: a sample of the characters a receipt carries in the printer's code page.
constexpr const char* kChineseSample = "中文打印测试：收银台 一二三四五六七八九十";

// A port for the printer list's port entries, else the system printer of that title.
bool OpenSetupPrinter(const CTilloraPrinterSetup& setup, CQorvPosPrint& print, std::string& error) {
  const bool opened =
      setup.UsesPort ? print.OpenPort(setup.Serial, error) : print.OpenPrinter(setup.Title, error);
  // The model's settings are set only on an opened printer, and before the caller adds its first
  // line.
  if (opened) print.Settings = setup.Model;
  return opened;
}

void AddTrainingLine(CQorvPosPrint& print) {
  print.AddLine(" " + Translate("Tillora->TRAINING - NOT A PAYMENT") + " ", false, '*', kCentred);
}

// One job of the till's receipt printer, or of its preview when no printer is configured. A
// training till's job starts and ends with a line saying it is no payment.
class CReceiptJob {
 public:
  // The preview is used only when no printer is configured and the container has one; otherwise
  // m_Preview is null and the job goes to `spooler`. m_Print is built from m_Preview, so m_Preview
  // must stay declared before it.
  CReceiptJob(const COnlinePayItemsContainer& gateways, const IQorvClock& clock,
              IQorvRawSpooler& spooler)
      : m_Setup(gateways.Options),
        m_Preview(HasTilloraPrinter(gateways.Options) ? nullptr : gateways.ReceiptPreview),
        m_Print(m_Preview ? *m_Preview : spooler, clock),
        m_Training(gateways.Training) {
    // Changes the job's own copy of the setup; the till's options keep their empty title.
    if (m_Preview) m_Setup.UseSystemPrinter(CTilloraReceiptPreview::kPrinterName);
  }
  ~CReceiptJob() {
    // Close must come before EndJob, so that whatever closing still writes belongs to this job and
    // not to the next one.
    m_Print.Close();
    if (m_Preview) m_Preview->EndJob();
  }
  CReceiptJob(const CReceiptJob&) = delete;
  CReceiptJob& operator=(const CReceiptJob&) = delete;

  // Must succeed before lines are added. The training line goes in here, which puts it above
  // whatever the caller adds.
  bool Open(std::string& error) {
    if (!OpenSetupPrinter(m_Setup, m_Print, error)) return false;
    if (m_Training) AddTrainingLine(m_Print);
    return true;
  }
  // Once every line is added.
  void EndLines() {
    if (m_Training) AddTrainingLine(m_Print);
  }
  CQorvPosPrint& Print() { return m_Print; }

 private:
  CTilloraPrinterSetup m_Setup;
  CTilloraReceiptPreview* const m_Preview;
  CQorvPosPrint m_Print;
  const bool m_Training;
};

// Numbers the columns by their last digit: a width of 12 gives "123456789012". On the test page a
// missing or wrapped digit shows where the paper ends.
std::string Ruler(int width) {
  std::string ruler;
  for (int column = 1; column <= width; ++column) ruler += static_cast<char>('0' + column % 10);
  return ruler;
}

void AddTitle(CQorvPosPrint& print, const char* key) {
  print.AddLine(Translate(key), true, ' ', kCentred);
}

// Bill fields may come from a caller program: control bytes in them would be printer commands.
void AddPlainLine(CQorvPosPrint& print, const std::string& text) {
  print.AddLine(CQorvStrings::RemoveControlChars(text), false, ' ', 0);
}

template <typename... Args>
void AddText(CQorvPosPrint& print, const char* key, const Args&... args) {
  // Control characters are removed from the finished text, so those in the arguments go as well as
  // those in the translation.
  AddPlainLine(print, TranslateFormat(key, args...));
}

// `payment` picks the title, while the refund bit picks the labels of the time and the amounts.
// `now` is the print time, passed in so that it is read once for all copies.
void AddReceiptLines(CQorvPosPrint& print, const CPayBillItem& bill, const std::string& gatewayText,
                     bool payment, double now) {
  const bool refund = bill.HasAttribute(kTradeStateRefund);
  AddTitle(print, payment ? "Tillora->Payment Recipet" : "Tillora->Refund Recipet");
  print.AddSeparatorLine('=');
  AddText(print, "Tillora->Sheet No.: %s", bill.SheetNo);
  AddText(print, "Tillora->Store: %s", bill.StoreStringId);
  AddText(print, "Tillora->Terminal: %s", bill.TerminalStringId);
  AddText(print, "Tillora->Operator: %s", bill.Realname);
  AddText(print, "Tillora->Payment gateway: %s", gatewayText);
  const std::string tradeTime = CQorvAppUtil::FormatDateTime(kTimeFormat, bill.TradeTime);
  AddText(print, refund ? "Tillora->Refund time: %s" : "Tillora->Receipt time: %s", tradeTime);
  AddText(print, "Tillora->Print time: %s", CQorvAppUtil::FormatDateTime(kTimeFormat, now));
  print.AddEmptyLine();
  AddText(print, "Tillora->Subject: %s", bill.Subject);
  AddText(print, refund ? "Tillora->Refund Total: %s" : "Tillora->Total: %s",
          CQorvMath::FormatMoney(bill.Total));
  AddText(print, refund ? "Tillora->Refund Payment: %s" : "Tillora->Payment: %s",
          CQorvMath::FormatMoney(bill.Payment));
  // A bill without a discount gets no discount line at all.
  if (bill.Discount != 0)
    AddText(print, "Tillora->Discount: %s", CQorvMath::FormatMoney(bill.Discount));
  print.AddEmptyLine();
  print.AddEmptyLine();
  AddText(print, "Tillora->Customer Signature:");
}

}  // namespace

bool PrintBillReceipt(const COnlinePayItemsContainer& gateways, const CPayBillItem& bill,
                      std::string& error, const IQorvClock& clock, IQorvRawSpooler& spooler) {
  const COptionsContainer& options = gateways.Options;
  const int copies = TilloraPrintCopiesCount(options.PrintCopies);
  // With no copies asked for, nothing is opened and the call succeeds, whatever the state of the
  // bill or the printer.
  if (copies == 0) return true;
  CReceiptJob job(gateways, clock, spooler);
  if (!job.Open(error)) return false;
  CQorvPosPrint& print = job.Print();
  const COnlinePay* gateway = gateways.FindGateway(bill.GatewayName);
  // A bill may name a gateway that the container does not find; the recorded name is then printed
  // in place of the caption.
  const std::string gatewayText = gateway ? gateway->Caption : bill.GatewayName;
  const bool payment = bill.HasAttribute(kTradeStatePaid);
  // A receipt needs the paid or the refund bit. The job is already open here, so returning lets
  // its destructor close it.
  if (!payment && !bill.HasAttribute(kTradeStateRefund)) {
    error = Translate("Tillora->Can't print not paymented sheet.");
    return false;
  }
  AddReceiptLines(print, bill, gatewayText, payment, clock.Now());
  job.EndLines();
  // The lines are added once and printed for each copy within one job. A failure stops the loop
  // and returns false, though earlier copies have already gone out.
  for (int copy = 0; copy < copies; ++copy)
    if (!print.Print(error)) return false;
  return true;
}

// Lists the given bills and adds them up. `byPayment` chooses the amounts: Income and Outgo when
// true, the bill's Total when false. `day` is only printed as the query date; it does not filter
// `bills`, so the caller must pass that day's bills.
bool PrintBillSummary(const COnlinePayItemsContainer& gateways, const CPayGatewayItem& gateway,
                      bool byPayment, const CQorvArray<CPayBillItem>& bills, std::string& error,
                      double day, const IQorvClock& clock, IQorvRawSpooler& spooler) {
  CReceiptJob job(gateways, clock, spooler);
  if (!job.Open(error)) return false;
  CQorvPosPrint& print = job.Print();
  AddTitle(print,
           byPayment ? "Tillora->Online Payment Summary" : "Tillora->Offline Payment Summary");
  print.AddSeparatorLine('=');
  AddText(print, "Tillora->Payment gateway: %s", gateway.Caption);
  AddText(print, "Tillora->Query Date: %s", CQorvAppUtil::FormatDateTime(kDateFormat, day));
  AddText(print, "Tillora->Print time: %s", CQorvAppUtil::FormatDateTime(kTimeFormat, clock.Now()));
  print.AddSeparatorLine('-');
  double income = 0, outgo = 0;
  for (const CPayBillItem* bill : bills) {
    // Stays "***" for a bill that is neither paid nor refunded. Such a bill is listed and counted
    // but adds to no sum.
    std::string amount = "***";
    // The refund bit is tested first, so a bill that also has the paid bit counts once, as outgo.
    if (bill->HasAttribute(kTradeStateRefund)) {
      const double value = byPayment ? bill->Outgo : bill->Total;
      outgo += value;
      // 0 - value: a refund of nothing prints 0.00, not -0.00.
      amount = CQorvMath::FormatMoney(0 - value);
    } else if (bill->HasAttribute(kTradeStatePaid)) {
      const double value = byPayment ? bill->Income : bill->Total;
      income += value;
      amount = CQorvMath::FormatMoney(value);
    }
    AddPlainLine(print, bill->Subject);
    // This line holds only a formatted date and amount, no text from the bill, so it needs no
    // stripping.
    print.AddLine(CQorvAppUtil::FormatDateTime(kDateFormat, bill->TradeTime) + "  " + amount, false,
                  ' ', 0);
  }
  // Without bills this separator would directly follow the one above the list.
  if (bills.GetCount() > 0) print.AddSeparatorLine('-');
  AddText(print, "Tillora->Items Count: %s", std::to_string(bills.GetCount()));
  AddText(print, "Tillora->Sum Income: %s", CQorvMath::FormatMoney(income));
  AddText(print, "Tillora->Sum Outgo: %s", CQorvMath::FormatMoney(outgo));
  // Outgo is summed as a positive number and subtracted here: payments of 100 and 50 with a refund
  // of 30 give income 150, outgo 30 and total 120.
  AddText(print, "Tillora->Sum Total: %s", CQorvMath::FormatMoney(income - outgo));
  print.AddEmptyLine();
  AddText(print, "Tillora->Cashier Signature:");
  job.EndLines();
  return print.Print(error);
}

// Prints the report's stored lines without recomputing them. It prints once, since the copies
// option applies to bill receipts only.
bool PrintDayReport(const COnlinePayItemsContainer& gateways, const STilloraDayReport& report,
                    bool reprint, std::string& error, const IQorvClock& clock,
                    IQorvRawSpooler& spooler) {
  CReceiptJob job(gateways, clock, spooler);
  if (!job.Open(error)) return false;
  CQorvPosPrint& print = job.Print();
  // Used under the title and again at the end. On a training till the training lines lie outside
  // both marks, because Open and EndLines add them first and last.
  const auto addReprint = [&print, reprint] {
    if (reprint)
      print.AddLine(" " + Translate("Tillora.DayReport->REPRINT") + " ", false, '*', kCentred);
  };
  print.AddLine(DayReportTitle(report), true, ' ', kCentred);
  addReprint();
  print.AddSeparatorLine('=');
  for (const std::string& line : report.Lines) {
    // An empty string in the report stands for a dashed separator, not for a blank line.
    if (line.empty())
      print.AddSeparatorLine('-');
    else
      AddPlainLine(print, line);
  }
  print.AddSeparatorLine('=');
  addReprint();
  job.EndLines();
  return print.Print(error);
}

bool PrintReconciliation(const COnlinePayItemsContainer& gateways,
                         const std::string& gatewayCaption, double day,
                         const STilloraReconcileResult& result, std::string& error,
                         const IQorvClock& clock, IQorvRawSpooler& spooler) {
  CReceiptJob job(gateways, clock, spooler);
  if (!job.Open(error)) return false;
  CQorvPosPrint& print = job.Print();
  AddTitle(print, "Tillora.Reconcile->Reconciliation");
  print.AddSeparatorLine('=');
  AddText(print, "Tillora->Payment gateway: %s", gatewayCaption);
  AddText(print, "Tillora->Query Date: %s", CQorvAppUtil::FormatDateTime(kDateFormat, day));
  AddText(print, "Tillora->Print time: %s", CQorvAppUtil::FormatDateTime(kTimeFormat, clock.Now()));
  AddText(print, "Tillora.Reconcile->Statement rows: %s, local rows: %s, matched: %s",
          std::to_string(result.StatementRows), std::to_string(result.LocalRows),
          std::to_string(result.Matched));
  AddText(print, "Tillora.DayReport->Fees: %s", FenToYuanText(result.FeesFen));
  // Only mismatches are listed, one block per row; matched rows appear just as a number in the
  // counts above.
  for (const STilloraReconcileRow& row : result.Mismatches) {
    print.AddSeparatorLine('-');
    AddText(print, ReconcileCategoryTextKey(row.Category));
    // A row without a sheet number is named by its online trade number instead.
    AddPlainLine(print, row.SheetNo.empty() ? row.OnlineTradeNo : row.SheetNo);
    AddText(print, "Tillora.Reconcile->Here %s, at the gateway %s",
            row.LocalFen ? FenToYuanText(*row.LocalFen) : "-",
            row.StatementFen ? FenToYuanText(*row.StatementFen) : "-");
  }
  print.AddSeparatorLine('=');
  job.EndLines();
  return print.Print(error);
}

// Copies the options, so a setup can be changed afterwards without touching them.
CTilloraPrinterSetup::CTilloraPrinterSetup(const COptionsContainer& options)
    : UsesPort(options.UsesPrinterPort()),
      Title(options.PrinterTitle),
      Serial(options.SerialSettings),
      Model(options.PrinterSettings) {}

// Clearing UsesPort makes OpenSetupPrinter go by the title. Serial and Model stay, so a preview
// job is laid out with the configured model's settings.
void CTilloraPrinterSetup::UseSystemPrinter(const std::string& name) {
  UsesPort = false;
  Title = name;
}

// Either a port or a system printer's title counts. When this is false, CReceiptJob turns to the
// preview.
bool HasTilloraPrinter(const COptionsContainer& options) {
  return options.UsesPrinterPort() || !options.PrinterTitle.empty();
}

// Works from the given setup instead of the till's options, and without a CReceiptJob: a test page
// carries no training lines and is not diverted to the preview.
bool PrintTestPage(const CTilloraPrinterSetup& setup, const std::string& modelName,
                   std::string& error, const IQorvClock& clock, IQorvRawSpooler& spooler) {
  CQorvPosPrint print(spooler, clock);
  if (!OpenSetupPrinter(setup, print, error)) return false;
  AddTitle(print, "Tillora->Printer Test Page");
  print.AddSeparatorLine('=');
  AddText(print, "Tillora->Printer model: %s", modelName);
  AddText(print, "Tillora->Printer port: %s", setup.Title);
  AddText(print, "Tillora->Print time: %s", CQorvAppUtil::FormatDateTime(kTimeFormat, clock.Now()));
  print.AddSeparatorLine('-');
  // As wide as the model's full line, so a width setting too large for the paper becomes visible.
  print.AddLine(Ruler(setup.Model.MaxWidthChars), false, ' ', 0);
  print.AddLine(kChineseSample, false, ' ', 0);
  print.AddSeparatorLine('-');
  AddText(print, "Tillora->Every line above is whole: the printer is ready.");
  // The result is kept so that the printer is closed after a failed print too.
  const bool printed = print.Print(error);
  print.Close();
  return printed;
}

// Prints the receipt of a recorded bill. The lookup comes first and its failure ends the call with
// its own message, so an unknown sheet number fails even when the copies option is zero.
bool PrintSheetReceipt(CTilloraTill& till, const std::string& sheetNo, std::string& error) {
  CPayBillItem bill;
  return till.Bills().GetBillBySheetNo(sheetNo, bill, error) &&
         PrintBillReceipt(till.Gateways(), bill, error, till.Clock());
}
