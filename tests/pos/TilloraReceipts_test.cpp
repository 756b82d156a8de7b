/*
 * Prints receipts and summaries through the real printing path and compares the bytes at the far
 * end. The fixture saves options that map COM3 to a pseudo-terminal, loads them into the container
 * under test and fixes the clock, so the whole output is predictable. Other tests send the job to
 * a recording spooler or to the receipt preview instead. Tests change the loaded options in memory
 * before they print, and reading the terminal drains it for the next comparison.
 */
#include "pos/bills/TilloraReceipts.h"

#include "foundation/Qorvdatetime.h"
#include "tests/pos/PosTestSupport.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/printing/ReceiptFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kCom3Index = 4;  // in the printer list: LPT1, LPT2, COM1, COM2, COM3

// A date that can't be encoded fails the test but still returns 0, because EXPECT_TRUE doesn't
// leave the function.
double At(int year, int month, int day, int hour, int minute, int second) {
  double value = 0;
  EXPECT_TRUE(CQorvAppUtil::EncodeDateTime(year, month, day, hour, minute, second, 0, value));
  return value;
}

// The bytes of one copy of a job of the receipt model: init, two head feeds, the lines, three
// end feeds, cut and end.
std::string Job(const std::vector<std::string>& lines) {
  std::string bytes = kInit + " \r\n \r\n";
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes + " \r\n \r\n \r\n" + kCut + kEnd;
}

// Parentheses matter here: with braces the 32 would be taken as a character and the string would
// have two characters instead of 32.
const std::string kEquals(32, '=');
const std::string kHyphens(32, '-');

// Raw documents for a system printer, kept instead of sent.
class CRecordingSpooler final : public IQorvRawSpooler {
 public:
  bool WriteRaw(const std::string& documentName, const std::string& printerName,
                std::string_view bytes) override {
    // The view is copied into the joined string, so the record stays valid after the caller's
    // buffer is gone.
    documents.push_back(documentName + "|" + printerName + "|" + std::string(bytes));
    return true;
  }
  std::vector<std::string> documents;
};

// The amounts differ on purpose, so a wrong field shows up in the output: the receipt prints Total
// 12.50, Payment 11.00 and Discount 1.50, while the summary by payment takes Income, 10.00.
CPayBillItem PaidBill() {
  CPayBillItem bill;
  bill.GatewayName = "Alipay";
  bill.SheetNo = "20240305070809045";
  bill.StoreStringId = "S-77";
  bill.TerminalStringId = "T-01";
  bill.Username = "anna";
  bill.Realname = "OP-1";
  bill.TradeTime = At(2024, 3, 5, 7, 8, 9);
  bill.Subject = "Tea";
  bill.Total = 12.5;
  bill.Payment = 11;
  bill.Discount = 1.5;
  bill.Income = 10;
  bill.Attributes = 1 << kTradeStatePending | 1 << kTradeStatePaid;
  return bill;
}

// Keeps the sheet number, the trade time and even Income 10 of the paid bill, but replaces its
// attributes. A summary must therefore choose by state: it shows this bill as -3.00, from Outgo,
// and doesn't add the inherited Income.
CPayBillItem RefundBill() {
  CPayBillItem bill = PaidBill();
  bill.GatewayName = "Paypal";  // a gateway the till no longer knows
  bill.Subject = "Tea refund";
  bill.Total = 4;
  bill.Payment = 3;
  bill.Discount = 0;
  bill.Outgo = 3;
  bill.Attributes = 1 << kTradeStateRefund;
  return bill;
}

class BillPrintingTest : public ::testing::Test {
 protected:
  // Two containers share one store: the first writes the options and the second reads them, so the
  // tests also depend on the port map and the printer model surviving a save and a load.
  void SetUp() override {
    ASSERT_TRUE(pty.IsOpen());
    clock.SetNow(At(2024, 3, 5, 7, 9, 10));
    // The printer on COM3, mapped to the pseudo-terminal, stored and loaded back as at a
    // start of the till.
    COnlinePayItemsContainer setup(TestGatewayFactory(), place.Store());
    setup.LoadGateways();
    // Set after LoadGateways, so that loading can't replace these values before they are saved.
    setup.Options.PrinterPortIndex = kCom3Index;
    setup.Options.SerialSettings.PortMap.SetDevicePath("COM3", pty.SlavePath());
    setup.Options.PrinterSettings = ReceiptModel();
    setup.Options.PrintCopies = "OneCopy";
    std::string error;
    ASSERT_TRUE(setup.Options.Save(error)) << error;
    gateways.LoadGateways();
    // The loaded serial port counts from 0, so COM3 is 2, two less than its index in the printer
    // list.
    ASSERT_EQ(gateways.Options.SerialSettings.Port, 2);
  }

  // Asks for one byte more than expected, so that surplus output makes the comparison fail instead
  // of staying unread. With 0 expected it checks for silence.
  std::string Arrived(size_t expected) { return pty.Read(expected + 1, 300); }

  CPosTestPlace place;
  CPtyPair pty;
  CQorvManualClock clock;
  // Declared after place because its initialiser uses the store of place; members are built in the
  // order of declaration and destroyed in reverse.
  COnlinePayItemsContainer gateways{TestGatewayFactory(), place.Store()};
};

// The title is centred in 32 columns: 8 spaces, 15 characters, 9 spaces. A line holding one space
// is a blank line on paper.
const std::vector<std::string> kPaymentReceipt = {
    "        Payment Recipet         ",
    kEquals,
    "Sheet No.: 20240305070809045",
    "Store: S-77",
    "Terminal: T-01",
    "Operator: OP-1",
    "Payment gateway: Alipay Pay",
    "Receipt time: 2024-03-05 07:08:09",
    "Print time: 2024-03-05 07:09:10",
    " ",
    "Subject: Tea",
    "Total: 12.50",
    "Payment: 11.00",
    "Discount: 1.50",
    " ",
    " ",
    "Customer Signature:",
};

// Differs from the payment receipt in its labels and has no discount line. A gateway that can't be
// found is printed by the name stored in the bill.
const std::vector<std::string> kRefundReceipt = {
    "         Refund Recipet         ",
    kEquals,
    "Sheet No.: 20240305070809045",
    "Store: S-77",
    "Terminal: T-01",
    "Operator: OP-1",
    "Payment gateway: Paypal",
    "Refund time: 2024-03-05 07:08:09",
    "Print time: 2024-03-05 07:09:10",
    " ",
    "Subject: Tea refund",
    "Refund Total: 4.00",
    "Refund Payment: 3.00",
    " ",
    " ",
    "Customer Signature:",
};

}  // namespace

TEST_F(BillPrintingTest, ReceiptsArriveAtThePortByteForByte) {
  const struct {
    CPayBillItem bill;
    std::vector<std::string> lines;
  } cases[] = {{PaidBill(), kPaymentReceipt}, {RefundBill(), kRefundReceipt}};
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(PrintBillReceipt(gateways, c.bill, error, clock)) << error;
    const std::string expected = Job(c.lines);
    EXPECT_EQ(Arrived(expected.size()), expected);
  }
}

TEST_F(BillPrintingTest, ControlBytesInBillFieldsNeverReachThePrinter) {
  // The control bytes go and the printable ones stay, so the subject becomes "TeVAa" and the sheet
  // number "2024p0305070809045"; 7F counts as a control byte too. The literal is split before the
  // last "a" because a hex escape takes in every hex digit that follows. The sheet number needs
  // its length of 8 because it contains a zero byte.
  CPayBillItem bill = PaidBill();
  // A cut and a cash-drawer kick hidden in texts that came from a caller program.
  bill.Subject =
      "Te\x1dVA\x10"
      "a";
  bill.SheetNo = std::string("2024\x1bp\0\x19", 8) + "0305070809045\x7f";
  std::vector<std::string> lines = kPaymentReceipt;
  for (std::string& line : lines) {
    if (line == "Subject: Tea") line = "Subject: TeVAa";
    if (line == "Sheet No.: 20240305070809045") line = "Sheet No.: 2024p0305070809045";
  }
  std::string error;
  ASSERT_TRUE(PrintBillReceipt(gateways, bill, error, clock)) << error;
  const std::string expected = Job(lines);
  EXPECT_EQ(Arrived(expected.size()), expected);
}

TEST_F(BillPrintingTest, EachCopyIsAWholeJob) {
  const struct {
    const char* copies;
    int count;
  } cases[] = {{"OneCopy", 1}, {"TwoCopies", 2}, {"ThreeCopies", 3}};
  for (const auto& c : cases) {
    gateways.Options.PrintCopies = c.copies;
    std::string error;
    ASSERT_TRUE(PrintBillReceipt(gateways, PaidBill(), error, clock)) << error;
    std::string expected;
    // Copies are complete jobs one after another, so each has its own init, feeds and cut.
    for (int i = 0; i < c.count; ++i) expected += Job(kPaymentReceipt);
    EXPECT_EQ(Arrived(expected.size()), expected) << c.copies;
  }
}

TEST_F(BillPrintingTest, WithoutCopiesNoPrinterIsOpened) {
  // The port would fail to open.
  gateways.Options.SerialSettings.PortMap.SetDevicePath("COM3", place.Dir().File("missing"));
  // "twocopies" shows that the names are matched with their case and that an unknown name means no
  // copies. Printing nothing counts as success.
  for (const char* copies : {"", "None", "twocopies"}) {
    gateways.Options.PrintCopies = copies;
    std::string error;
    EXPECT_TRUE(PrintBillReceipt(gateways, PaidBill(), error, clock)) << copies << ": " << error;
  }
}

TEST_F(BillPrintingTest, OnlyPaidBillsAndRefundsArePrinted) {
  for (const uint64_t attributes : {1u, 1u | 1u << kTradeStateCancelled, 0u}) {
    CPayBillItem bill = PaidBill();
    bill.Attributes = attributes;
    std::string error;
    EXPECT_FALSE(PrintBillReceipt(gateways, bill, error, clock));
    EXPECT_EQ(error, "Can't print not paymented sheet.");
  }
  // The refusal comes before any output: after three refused bills not even the init bytes have
  // arrived.
  EXPECT_EQ(Arrived(0), "");
}

// By payment the sums use Income and Outgo: 10.00 - 3.00 = 7.00. Otherwise they use Total: 12.50 -
// 4.00 = 8.50. The pending bill counts among the three items, but it prints *** and adds nothing
// to the sums.
TEST_F(BillPrintingTest, SummariesByPaymentAndByTotal) {
  CQorvOwningArray<CPayBillItem> bills;
  bills.Add(new CPayBillItem(PaidBill()));
  bills.Add(new CPayBillItem(RefundBill()));
  CPayBillItem pending = PaidBill();
  pending.Subject = "Coffee";
  pending.Attributes = 1 << kTradeStatePending;
  bills.Add(new CPayBillItem(pending));
  const COnlinePay& alipay = *gateways.FindGateway("Alipay");
  const double day = At(2024, 3, 5, 0, 0, 0);
  const struct {
    bool byPayment;
    std::vector<std::string> lines;
  } cases[] = {
      {true,
       {"     Online Payment Summary     ", kEquals, "Payment gateway: Alipay Pay",
        "Query Date: 2024-03-05", "Print time: 2024-03-05 07:09:10", kHyphens, "Tea",
        "2024-03-05  10.00", "Tea refund", "2024-03-05  -3.00", "Coffee", "2024-03-05  ***",
        kHyphens, "Items Count: 3", "Sum Income: 10.00", "Sum Outgo: 3.00", "Sum Total: 7.00", " ",
        "Cashier Signature:"}},
      {false,
       {"    Offline Payment Summary     ", kEquals, "Payment gateway: Alipay Pay",
        "Query Date: 2024-03-05", "Print time: 2024-03-05 07:09:10", kHyphens, "Tea",
        "2024-03-05  12.50", "Tea refund", "2024-03-05  -4.00", "Coffee", "2024-03-05  ***",
        kHyphens, "Items Count: 3", "Sum Income: 12.50", "Sum Outgo: 4.00", "Sum Total: 8.50", " ",
        "Cashier Signature:"}},
  };
  // Copies are for receipts: a summary prints once.
  gateways.Options.PrintCopies = "TwoCopies";
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(PrintBillSummary(gateways, alipay, c.byPayment, bills, error, day, clock)) << error;
    const std::string expected = Job(c.lines);
    EXPECT_EQ(Arrived(expected.size()), expected);
  }

  // Without bills the summary still prints, with zero sums and a single hyphen rule instead of
  // two.
  CQorvOwningArray<CPayBillItem> none;
  std::string error;
  ASSERT_TRUE(PrintBillSummary(gateways, alipay, true, none, error, day, clock)) << error;
  const std::string expected =
      Job({"     Online Payment Summary     ", kEquals, "Payment gateway: Alipay Pay",
           "Query Date: 2024-03-05", "Print time: 2024-03-05 07:09:10", kHyphens, "Items Count: 0",
           "Sum Income: 0.00", "Sum Outgo: 0.00", "Sum Total: 0.00", " ", "Cashier Signature:"});
  EXPECT_EQ(Arrived(expected.size()), expected);
}

TEST_F(BillPrintingTest, PrintersBeyondThePortsAreSystemPrintersByTitle) {
  // Ports fill the indexes 0 to 17, so 18 is the first that stands for a system printer.
  gateways.Options.PrinterPortIndex = 18;
  gateways.Options.PrinterTitle = "Receipts";
  CRecordingSpooler spooler;
  std::string error;
  ASSERT_TRUE(PrintBillReceipt(gateways, PaidBill(), error, clock, spooler)) << error;
  // The job reaches the spooler as four documents, beginning with init and finishing with end, and
  // the serial port stays silent.
  ASSERT_EQ(spooler.documents.size(), 4u);
  EXPECT_EQ(spooler.documents[0], "POS DATA|Receipts|" + kInit);
  EXPECT_EQ(spooler.documents[3], "POS DATA|Receipts|" + kEnd);
  EXPECT_EQ(Arrived(0), "");

  // A system printer is found by its title, so an empty one is refused before anything is spooled;
  // the count of documents stays at 4.
  gateways.Options.PrinterTitle = "";
  CQorvOwningArray<CPayBillItem> none;
  EXPECT_FALSE(PrintBillReceipt(gateways, PaidBill(), error, clock, spooler));
  EXPECT_EQ(error, "No printer name assigned.");
  EXPECT_FALSE(
      PrintBillSummary(gateways, *gateways.GetGateway(0), true, none, error, 0, clock, spooler));
  EXPECT_EQ(error, "No printer name assigned.");
  EXPECT_EQ(spooler.documents.size(), 4u);
}

TEST_F(BillPrintingTest, APortThatFailsEndsTheJobWithTheDriversMessage) {
  gateways.Options.SerialSettings.PortMap.SetDevicePath("COM3", place.Dir().File("missing"));
  std::string error;
  EXPECT_FALSE(PrintBillReceipt(gateways, PaidBill(), error, clock));
  EXPECT_EQ(error,
            "Can't open printer port \"COM3\",the error message is \"No such file or directory\".");

  // A printer that stops taking bytes halfway through the first copy: the copy fails and the
  // second one is not tried.
  gateways.Options.SerialSettings.PortMap.SetDevicePath("COM3", pty.SlavePath());
  // Nobody reads the terminal while the receipt prints, so its buffer fills and the write runs
  // into this timeout.
  gateways.Options.SerialSettings.WriteTimeout = 150;
  gateways.Options.PrintCopies = "TwoCopies";
  CPayBillItem bill = PaidBill();
  bill.Subject = std::string(200000, 'x');
  EXPECT_FALSE(PrintBillReceipt(gateways, bill, error, clock));
  EXPECT_EQ(error, "Send user data to printer failed.");
  // The read limit of 1048576 is far above the 200000 bytes of the subject, so a short result
  // means that the sending stopped, not the reading. The prefix check covers init, the first head
  // feed and the space of the second: 4 bytes after kInit.
  const std::string arrived = pty.Read(1 << 20, 100);
  EXPECT_EQ(arrived.substr(0, kInit.size() + 4), kInit + " \r\n ");
  EXPECT_LT(arrived.size(), bill.Subject.size());
}

TEST_F(BillPrintingTest, WithoutAPrinterATrainingReceiptGoesToThePreviewMarkedAsTraining) {
  gateways.Options.PrinterPortIndex = -1;
  gateways.Options.PrinterTitle.clear();
  std::string error;
  EXPECT_FALSE(PrintBillReceipt(gateways, PaidBill(), error, clock)) << "no printer, no preview";

  CTilloraReceiptPreview preview;
  std::vector<std::string> jobs;
  preview.SetOnJob([&jobs](const std::string& bytes) { jobs.push_back(bytes); });
  gateways.ReceiptPreview = &preview;
  gateways.Training = true;
  ASSERT_TRUE(PrintBillReceipt(gateways, PaidBill(), error, clock)) << error;
  // The test doesn't end the job itself, so PrintBillReceipt must do that for the callback to run.
  ASSERT_EQ(jobs.size(), 1u);
  // Exactly 32 characters, so the mark fills a line without padding. It goes above the title and
  // below the signature, inside the feeds of the job.
  const std::string training = "*** TRAINING - NOT A PAYMENT ***";
  std::vector<std::string> lines = {training};
  lines.insert(lines.end(), kPaymentReceipt.begin(), kPaymentReceipt.end());
  lines.push_back(training);
  EXPECT_EQ(jobs[0], Job(lines));
  EXPECT_EQ(pty.Read(1, 100), "");  // nothing reached the port
}
