/*
 * Drives CAliPay through payments, queries, cancels, refunds and statements against the simulator
 * that CGatewaysimTest provides, signatures and HTTPS included. Gateway builds a configured
 * client, Trade fills in the next order and PaidTrade pays it; a test then calls the client and
 * checks the reply container, the error text and the bill rows. The last digit of the payment code
 * chooses how the simulator answers. The clock belongs to the fixture, so a test moves it before
 * the call that should see the new time.
 */
#include "gateways/AliPay.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvstrings.h"
#include "gateways/PayEndpoints.h"
#include "tests/gateways/GatewaysimFixture.h"
#include "tests/secnet/TlsTestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const char kRsa2App[] = "Alipay";
const char kRsaApp[] = "Alipay.RSA1024";

}  // namespace

class AliPaySimTest : public CGatewaysimTest {
 protected:
  // A gateway configured with the simulator's merchant and the keys of `section`.
  std::unique_ptr<CAliPay> Gateway(const std::string& section = kRsa2App,
                                   const CQorvHttpSettings* http = nullptr) {
    auto gateway = std::make_unique<CAliPay>(http ? *http : HttpSettings(), m_Clock);
    gateway->MerchantStringId = Material(section, "merchant_string_id");
    gateway->AppStringId = Material(section, "app_string_id");
    // The bit length must come from the same section as the keys: it decides whether requests are
    // signed as RSA2 or RSA.
    gateway->RsaBitLen = CQorvStrings::TextToInt(Material(section, "rsa_bit_len"), 0);
    gateway->LocalPublicKey = MaterialFile(section, "local_public_key_file");
    gateway->LocalPrivateKey = MaterialFile(section, "local_private_key_file");
    gateway->RemotePublicKey = MaterialFile(section, "remote_public_key_file");
    gateway->StoreStringId = "store-1";
    gateway->TerminalStringId = "till-1";
    gateway->OperatorStringId = "op-1";
    // The statement tests here read the account log.
    gateway->StatementPath = kPayStatementAccountLog;
    std::string error;
    // LoadKeys works on the key texts above, so it runs after they are set. A failure in either
    // check is reported, but the gateway is still returned.
    EXPECT_TRUE(gateway->LoadKeys(false, error)) << error;
    EXPECT_TRUE(gateway->CheckOptions(error)) << error;
    return gateway;
  }

  // The trade in hand: one product of `amount`, paid with the payment code ending in `digit`.
  static void Trade(CAliPay& gateway, const std::string& sheetNo, int digit, double amount) {
    // Digits used in these tests: 0 pays at once, 1 waits and ends paid, 2 waits and ends closed,
    // 4, 5 and 9 are refused, 7 drops the connection and 8 breaks the reply's signature.
    gateway.SheetNo = sheetNo;
    gateway.Subject = "Coffee";
    gateway.AuthCode = PaymentCode(digit);
    // The amount charged is the sum over Products. Without this, a gateway used for 10 and then
    // for 5 would ask for 15 the second time.
    gateway.Products.FreeAll();
    auto* product = new PayProductItem;
    product->GoodsId = "g1";
    product->GoodsName = "Latte";
    product->Price = amount;
    product->Quantity = 1;
    gateway.Products.Add(product);
  }

  // Pays at once and returns the gateway's transaction number.
  static std::string PaidTrade(CAliPay& gateway, const std::string& sheetNo, double amount) {
    Trade(gateway, sheetNo, 0, amount);
    CQorvKeyValueContainer response;
    std::string error;
    EXPECT_TRUE(gateway.Pay(response, error)) << error;
    return response.GetString("trade_no");
  }

  // Times are doubles that count days, so DateOf gives midnight and 1.0 / 86400 is one second;
  // DayEnd is therefore 23:59:59 of the same day.
  static double DayStart() { return CQorvAppUtil::DateOf(SimulatorTestNow()); }
  static double DayEnd() { return DayStart() + 1 - 1.0 / 86400; }
};

TEST_F(AliPaySimTest, PaysAtOnceSigningByTheKeyLength) {
  const struct {
    const char* section;
    const char* signType;
  } cases[] = {{kRsa2App, "RSA2"}, {kRsaApp, "RSA"}};
  int sheet = 0;
  for (const auto& c : cases) {
    const std::string logPath = m_Dir.File(std::string(c.section) + ".log");
    ASSERT_TRUE(QorvLog().Open(logPath));
    auto gateway = Gateway(c.section);
    // Traffic logging puts the text to be signed and the fields sent into the log, which is where
    // the sign type can be seen.
    gateway->HttpClient->SetLogTraffic(true);
    Trade(*gateway, "2024030510000000" + std::to_string(sheet++), 0, 12.5);
    CQorvKeyValueContainer response;
    std::string error;
    ASSERT_TRUE(gateway->Pay(response, error)) << c.section << ": " << error;
    EXPECT_EQ(gateway->GetPayTradeState(response), kPayTradePaid);
    CPayBillItem bill;
    gateway->FillBillFromPay(response, bill);
    EXPECT_EQ(bill.SheetNo, gateway->SheetNo);
    EXPECT_FALSE(bill.OnlineTradeNo.empty());
    EXPECT_FALSE(bill.CustomerName.empty());
    EXPECT_DOUBLE_EQ(bill.Total, 12.5);
    EXPECT_DOUBLE_EQ(bill.Payment, 12.5);
    EXPECT_DOUBLE_EQ(bill.TradeTime, SimulatorTestNow());

    // The account-log interface takes the same sign type.
    CQorvPager pager;
    CQorvOwningArray<CPayBillItem> bills;
    ASSERT_TRUE(gateway->GetBill(pager, bills, error, DayStart(), DayEnd())) << error;
    ASSERT_GT(bills.GetCount(), 0);
    // Rows come oldest first, so the trade just paid is the last one.
    EXPECT_EQ(bills.Get(bills.GetCount() - 1)->SheetNo, gateway->SheetNo);
    // Closed before the file is read back, and so that the next key length can open a log of its
    // own.
    QorvLog().Close();

    const std::string log = ReadFileBytes(logPath);
    // Sorted keys put timestamp right after sign_type in the signed text of the trade call. The
    // "&" here and the line end below matter: without them RSA would also be found inside RSA2.
    EXPECT_THAT(log, HasSubstr(std::string("sign_type=") + c.signType + "&timestamp="));
    EXPECT_THAT(log, HasSubstr(std::string("sign_type=") + c.signType + "\r\n"));
    EXPECT_THAT(log, HasSubstr("Sign data:app_id="));
  }
}

TEST_F(AliPaySimTest, WaitingPaymentIsSettledByLaterQueries) {
  const struct {
    int digit;
    int32_t finalState;
  } cases[] = {{1, kPayTradePaid}, {2, kPayTradeClosed}};
  for (const auto& c : cases) {
    auto gateway = Gateway();
    const std::string sheetNo = "2024030510000001" + std::to_string(c.digit);
    Trade(*gateway, sheetNo, c.digit, 20);
    CQorvKeyValueContainer response;
    std::string error;
    // Pay returns true for a payment that still waits for the buyer, yet leaves a message in
    // error, so the outcome has to be read from GetPayTradeState.
    ASSERT_TRUE(gateway->Pay(response, error)) << error;
    EXPECT_EQ(gateway->GetPayTradeState(response), kPayTradeWaiting);
    EXPECT_EQ(error, "Payment failed,the error messgage is \"\".");

    // The simulator answers "waiting" to two queries before it settles the order.
    int32_t state = -1;
    for (const int32_t expected :
         {int32_t{kPayTradeWaiting}, int32_t{kPayTradeWaiting}, c.finalState}) {
      ASSERT_TRUE(gateway->QueryOrder(sheetNo, response, error, state, 0)) << error;
      EXPECT_EQ(state, expected) << c.digit;
    }
    CPayBillItem bill;
    // A fourth query, after the order has settled: the final state holds, and the row is filled
    // for a closed order too.
    ASSERT_TRUE(gateway->QueryOrderToBill(sheetNo, bill, error)) << error;
    EXPECT_EQ(bill.SheetNo, sheetNo);
    EXPECT_DOUBLE_EQ(bill.Total, 20);
    EXPECT_EQ(bill.StoreStringId, "store-1");
    EXPECT_EQ(bill.TerminalStringId, "till-1");
    if (c.finalState == kPayTradePaid) {
      EXPECT_DOUBLE_EQ(bill.Payment, 20);
      EXPECT_DOUBLE_EQ(bill.TradeTime, SimulatorTestNow());
      EXPECT_THAT(bill.OpenStringId, StartsWith("2088"));
    }
  }
}

TEST_F(AliPaySimTest, RefusedPaymentsAndUnknownOrders) {
  auto gateway = Gateway();
  const struct {
    int digit;
    const char* subMessage;
  } cases[] = {{4, "买家余额不足"}, {9, "系统错误"}, {5, "系统繁忙"}};
  for (const auto& c : cases) {
    Trade(*gateway, "2024030510000002" + std::to_string(c.digit), c.digit, 5);
    CQorvKeyValueContainer response;
    std::string error;
    EXPECT_FALSE(gateway->Pay(response, error)) << c.digit;
    EXPECT_EQ(error, std::string("Payment failed,the error messgage is \"") + c.subMessage + "\".");
    EXPECT_EQ(gateway->GetPayTradeState(response), kPayTradeFailed);
  }

  CQorvKeyValueContainer response;
  std::string error;
  // Starts at another number to show that a failed query sets the state to failed instead of
  // leaving it untouched.
  int32_t state = 7;
  EXPECT_FALSE(gateway->QueryOrder("20240305999999999", response, error, state, 0));
  EXPECT_EQ(error, "Query order failed,order \"20240305999999999\" not exist.");
  EXPECT_EQ(state, kPayTradeFailed);
  EXPECT_FALSE(gateway->CancelOrder("20240305999999999", error));
  EXPECT_EQ(error, "交易不存在.");
}

TEST_F(AliPaySimTest, CancelClosesAWaitingOrder) {
  auto gateway = Gateway();
  const std::string sheetNo = "20240305100000031";
  // Digit 1 would settle as paid if left alone, so the closed state at the end can only come from
  // the cancel.
  Trade(*gateway, sheetNo, 1, 8);
  CQorvKeyValueContainer response;
  std::string error;
  ASSERT_TRUE(gateway->Pay(response, error)) << error;
  ASSERT_TRUE(gateway->CancelOrder(sheetNo, error)) << error;
  int32_t state = -1;
  ASSERT_TRUE(gateway->QueryOrder(sheetNo, response, error, state, 0)) << error;
  EXPECT_EQ(state, kPayTradeClosed);
}

TEST_F(AliPaySimTest, RefundsInPartUpToThePayment) {
  auto gateway = Gateway();
  const std::string tradeNo = PaidTrade(*gateway, "20240305100000040", 10);
  ASSERT_FALSE(tradeNo.empty());

  CPayBillItem bill;
  std::string error;
  // 3 is the amount of this refund, 10 the original payment, and the last number names the refund
  // request. Each attempt has a number of its own, as one order may be refunded in several parts.
  ASSERT_TRUE(gateway->RefundOrder("20240305100000040", tradeNo, error, bill, "cold coffee", 3, 10,
                                   "20240305100000041"))
      << error;
  EXPECT_EQ(bill.Subject, "cold coffee");
  // The row stands for the refund: its SheetNo is the request number, and the sale is found
  // through the transaction number in Remark.
  EXPECT_EQ(bill.SheetNo, "20240305100000041");
  EXPECT_EQ(bill.Remark, tradeNo);
  EXPECT_EQ(bill.OnlineTradeNo, "");
  EXPECT_DOUBLE_EQ(bill.Total, 10);
  EXPECT_DOUBLE_EQ(bill.Payment, 3);
  EXPECT_FALSE(bill.CustomerName.empty());
  EXPECT_THAT(bill.OpenStringId, StartsWith("2088"));
  EXPECT_DOUBLE_EQ(bill.TradeTime, SimulatorTestNow());

  // 7.00 is left: more is refused and the row stays as it was.
  CPayBillItem refused;
  EXPECT_FALSE(gateway->RefundOrder("20240305100000040", tradeNo, error, refused, "again", 7.01, 10,
                                    "20240305100000042"));
  EXPECT_EQ(error, "Refund fee incorrect,the refund fee can't large than payment.");
  EXPECT_EQ(refused.Subject, "");
  EXPECT_EQ(refused.SheetNo, "");
  EXPECT_DOUBLE_EQ(refused.Payment, 0);

  // The rest: the row shows this refund, not the sum refunded so far.
  CPayBillItem rest;
  ASSERT_TRUE(gateway->RefundOrder("20240305100000040", tradeNo, error, rest, "rest", 7, 10,
                                   "20240305100000043"))
      << error;
  // By now 3 + 7 = 10 has been refunded in all, and Payment must still be 7.
  EXPECT_DOUBLE_EQ(rest.Payment, 7);
}

TEST_F(AliPaySimTest, StatementOfADayAndOfAWrongPartner) {
  const double minute = 1.0 / 1440;
  auto gateway = Gateway();
  const std::string firstTrade = PaidTrade(*gateway, "20240305100000050", 10);
  m_Clock.SetNow(SimulatorTestNow() + minute);
  PaidTrade(*gateway, "20240305100000051", 5);
  m_Clock.SetNow(SimulatorTestNow() + 2 * minute);
  CPayBillItem refund;
  std::string error;
  ASSERT_TRUE(gateway->RefundOrder("20240305100000050", firstTrade, error, refund, "r", 3, 10,
                                   "20240305100000052"))
      << error;

  CQorvPager pager;
  CQorvOwningArray<CPayBillItem> bills;
  ASSERT_TRUE(gateway->GetBill(pager, bills, error, DayStart(), DayEnd())) << error;
  ASSERT_EQ(bills.GetCount(), 3);
  // Remain is the running balance: 10, then 10 + 5 = 15, then 15 - 3 = 12. In the account log the
  // refund's SheetNo is the order number of its sale, not the request number ending in 52.
  const struct {
    const char* sheetNo;
    double income, outgo, remain, minutes;
  } rows[] = {{"20240305100000050", 10, 0, 10, 0},
              {"20240305100000051", 5, 0, 15, 1},
              {"20240305100000050", 0, 3, 12, 2}};
  for (int i = 0; i < 3; ++i) {
    const CPayBillItem& bill = *bills.Get(i);
    EXPECT_EQ(bill.SheetNo, rows[i].sheetNo) << i;
    EXPECT_DOUBLE_EQ(bill.Income, rows[i].income) << i;
    EXPECT_DOUBLE_EQ(bill.Outgo, rows[i].outgo) << i;
    EXPECT_DOUBLE_EQ(bill.Remain, rows[i].remain) << i;
    // Half a second of tolerance covers what is lost when a time travels as text in whole seconds
    // and is turned back into a fraction of a day.
    EXPECT_NEAR(bill.TradeTime, SimulatorTestNow() + rows[i].minutes * minute, 0.5 / 86400) << i;
    EXPECT_EQ(bill.Subject, "Coffee") << i;
    EXPECT_THAT(bill.CustomerName, StartsWith("*买家 15")) << i;
    EXPECT_FALSE(bill.OnlineTradeNo.empty()) << i;
  }

  // Pages count from 0 here and from 1 at the gateway.
  pager.SetPageSize(1);
  // Page 1 with one row per page is the second row; page 0 would give the order ending in 50.
  pager.SetPage(1);
  ASSERT_TRUE(gateway->GetBill(pager, bills, error, DayStart(), DayEnd())) << error;
  ASSERT_EQ(bills.GetCount(), 1);
  EXPECT_EQ(bills.Get(0)->SheetNo, "20240305100000051");
  // A day before any trade has no rows.
  ASSERT_TRUE(gateway->GetBill(CQorvPager(), bills, error, DayStart() - 1, DayEnd() - 1)) << error;
  EXPECT_EQ(bills.GetCount(), 0);

  // Fills bills again, so that the zero rows after the wrong merchant number show that a failure
  // empties the list.
  ASSERT_TRUE(gateway->GetBill(CQorvPager(), bills, error, DayStart(), DayEnd())) << error;
  gateway->MerchantStringId = "2088000000000000";
  EXPECT_FALSE(gateway->GetBill(CQorvPager(), bills, error, DayStart(), DayEnd()));
  EXPECT_EQ(error, "Please set valid merchant id in options.");
  EXPECT_EQ(bills.GetCount(), 0);
}

// The open platform's statement file: an address in a signed reply, a ZIP of GBK files over
// the simulator's HTTPS, read into the same rows as the account log's, refunds by their own
// request numbers; each with its fees and the summary's totals.
TEST_F(AliPaySimTest, TheStatementFileOfTheOpenPlatform) {
  auto gateway = Gateway();
  gateway->StatementPath = kPayStatementOpenPlatform;
  const double minute = 1.0 / 1440;
  const std::string firstTrade = PaidTrade(*gateway, "20240305100000060", 10);
  m_Clock.SetNow(SimulatorTestNow() + minute);
  PaidTrade(*gateway, "20240305100000061", 5);
  m_Clock.SetNow(SimulatorTestNow() + 2 * minute);
  CPayBillItem refund;
  std::string error;
  ASSERT_TRUE(gateway->RefundOrder("20240305100000060", firstTrade, error, refund, "r", 3, 10,
                                   "20240305100000062"))
      << error;
  // A day's file exists once the day is over: before, it is a day without a statement.
  CPayStatement statement;
  // The clock still stands within the day asked for. The call succeeds with no rows, so an empty
  // statement alone does not prove a day without sales.
  ASSERT_TRUE(gateway->GetStatement(DayStart(), statement, error)) << error;
  EXPECT_EQ(statement.Rows.GetCount(), 0);
  m_Clock.SetNow(DayStart() + 1.5);
  ASSERT_TRUE(gateway->GetStatement(DayStart(), statement, error)) << error;
  ASSERT_EQ(statement.Rows.GetCount(), 3);
  const struct {
    const char* sheetNo;
    double income, outgo;
  } rows[] = {
      {"20240305100000060", 10, 0}, {"20240305100000061", 5, 0}, {"20240305100000062", 0, 3}};
  for (int i = 0; i < 3; ++i) {
    const CPayBillItem& row = *statement.Rows.Get(i);
    EXPECT_EQ(row.SheetNo, rows[i].sheetNo) << i;
    EXPECT_EQ(row.Income, rows[i].income) << i;
    EXPECT_EQ(row.Outgo, rows[i].outgo) << i;
    EXPECT_EQ(row.Subject, "Coffee") << i;
    EXPECT_EQ(row.TerminalStringId, "till-1") << i;
  }
  // The refund's SheetNo is its request number here, so the sale's transaction number is what
  // links the two rows.
  EXPECT_EQ(statement.Rows.Get(2)->OnlineTradeNo, firstTrade);
  // In fen: 10.00 costs 6, 5.00 costs 3, and 3.00 gives back 1.8, rounded to 2, which leaves 7.
  EXPECT_EQ(statement.FeesFen(), 6 + 3 - 2);  // 0.6 % of each, a refund's given back
  EXPECT_TRUE(statement.HasTotals);
  EXPECT_EQ(statement.Totals.NetFen, 1200);
  EXPECT_EQ(statement.Totals.Rows, 3);

  CQorvOwningArray<CPayBillItem> bills;
  ASSERT_TRUE(gateway->GetBill(CQorvPager(), bills, error, DayStart(), DayEnd())) << error;
  EXPECT_EQ(bills.GetCount(), 3);
  EXPECT_FALSE(gateway->HasBillBalance());
  // A day without trades: the gateway's "no bill".
  ASSERT_TRUE(gateway->GetStatement(DayStart() - 1, statement, error)) << error;
  EXPECT_EQ(statement.Rows.GetCount(), 0);
}

TEST_F(AliPaySimTest, ReplyWithABrokenSignatureIsNotUsed) {
  auto gateway = Gateway();
  const std::string sheetNo = "20240305100000068";
  Trade(*gateway, sheetNo, 8, 9);
  CQorvKeyValueContainer response;
  std::string error;
  EXPECT_FALSE(gateway->Pay(response, error));
  EXPECT_EQ(error, "Verify sign failed,please be sure the keys in options is correct.");
  // A reply that does not verify leaves nothing behind for a caller to read by mistake.
  EXPECT_TRUE(response.IsEmpty());
  // The order's true state comes from a query that verifies.
  int32_t state = -1;
  ASSERT_TRUE(gateway->QueryOrder(sheetNo, response, error, state, 0)) << error;
  // Paid, although Pay returned false: a false result does not prove that no money moved, so the
  // order has to be queried before it is charged again.
  EXPECT_EQ(state, kPayTradePaid);

  // A request signed by a key the gateway does not know is refused without a signature, and
  // that refusal is not taken either.
  auto mixed = Gateway();
  mixed->LocalPublicKey = MaterialFile(kRsaApp, "local_public_key_file");
  mixed->LocalPrivateKey = MaterialFile(kRsaApp, "local_private_key_file");
  // Gateway already loaded the matching pair, so the new texts take effect only with this second
  // load.
  ASSERT_TRUE(mixed->LoadKeys(false, error)) << error;
  EXPECT_FALSE(mixed->QueryOrder(sheetNo, response, error, state, 0));
  EXPECT_EQ(error, "Verify sign failed,please be sure the keys in options is correct.");
  EXPECT_TRUE(response.IsEmpty());
}

TEST_F(AliPaySimTest, BrokenTransfersGiveOneMessageAndLeaveTheGatewayUsable) {
  // The dropped connection comes from the payment code and the garbage reply from the fault
  // settings, hence the ordinary digit 0 in the second case.
  const struct {
    const char* name;
    SGatewaysimFaults faults;
    int digit;
    const char* message;
  } cases[] = {
      {"dropped connection", {}, 7, ""},
      {"garbage reply", {0, 0, 1}, 0, "Parse JSON from stream failed."},
  };
  int sheet = 0;
  for (const auto& c : cases) {
    // A fresh connection, so that the call is not sent a second time.
    auto gateway = Gateway();
    SetFaults(c.faults);
    Trade(*gateway, "2024030510000007" + std::to_string(sheet++), c.digit, 3);
    CQorvKeyValueContainer response;
    // An old value in the container shows that a failure clears it.
    response.SetValue("stale", "x");
    std::string error;
    EXPECT_FALSE(gateway->Pay(response, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    if (*c.message) {
      EXPECT_THAT(error, HasSubstr(c.message)) << c.name;
    }
    EXPECT_EQ(error.find("\r\n"), std::string::npos) << c.name;
    EXPECT_TRUE(response.IsEmpty()) << c.name;

    SetFaults({});
    int32_t state = -1;
    EXPECT_TRUE(gateway->QueryOrder(gateway->SheetNo, response, error, state, 0))
        << c.name << ": " << error;
    // In both cases the simulator booked the payment and only the answer was lost, so the order is
    // paid.
    EXPECT_EQ(state, kPayTradePaid) << c.name;
  }
}

TEST_F(AliPaySimTest, AServerThatNeverAnswersTimesOut) {
  // It takes the connection and never answers, not even the TLS handshake.
  const CTlsTestServer silent(m_Server->Material().ServerCert(), m_Server->Material().ServerKey(),
                              nullptr, false);
  const std::string table = m_Dir.File("silent.ini");
  WriteFileBytes(table,
                 "[Endpoints]\r\nAlipayPayInterfaceUrl=" + silent.Url("/gateway.do") + "\r\n");
  SetEndpointTableFile(table);
  CQorvHttpSettings impatient = HttpSettings();
  // The handshake never completes, so the connect timeout is the one that ends the wait; a short
  // one keeps the test quick.
  impatient.ConnectTimeoutMs = 300;
  auto gateway = Gateway(kRsa2App, &impatient);
  Trade(*gateway, "20240305100000080", 0, 3);
  CQorvKeyValueContainer response;
  response.SetValue("stale", "x");
  std::string error;
  EXPECT_FALSE(gateway->Pay(response, error));
  EXPECT_THAT(error, HasSubstr("The server did not answer in time."));
  EXPECT_TRUE(response.IsEmpty());

  // Back to the simulator's table. The same gateway object pays afterwards, so the address is
  // looked up per call, and the order number is still free because the first attempt never reached
  // the simulator.
  SetEndpointTableFile(m_StateDir + "/" + CGatewaysimMaterial::kDescriptionFile);
  EXPECT_TRUE(gateway->Pay(response, error)) << error;
}
