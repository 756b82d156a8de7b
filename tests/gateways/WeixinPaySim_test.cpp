/*
 * Drives CWeixinPay end to end over loopback connections, first against a simulator that keeps
 * real order state, then against a scripted TLS server that answers with whatever text a test has
 * set. The gateway object holds the current trade in its fields, so a test fills those fields,
 * calls Pay, and from then on names the order by its sheet number. Results come back through a
 * response container, a bill item and an error text, which are compared with the exact translated
 * message. A manual clock supplies the time in both fixtures, so trade times can be compared
 * exactly. The scripted half borrows the simulator's signing code to make its replies and to
 * recompute the signs of requests.
 */
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvstrings.h"
#include "gateways/PayEndpoints.h"
#include "gateways/WeixinPay.h"
#include "gatewaysim/GatewaysimWeixin.h"
#include "secnet/Qorvbase64.h"
#include "tests/gateways/GatewaysimFixture.h"
#include "tests/secnet/TestPki.h"
#include "tests/secnet/TlsTestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tinyxml2.h>
#include <functional>
#include <mutex>
#include <regex>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Allocates the item because the gateway's product list takes pointers. The caller must pass it to
// a list that frees it, as both fixtures do with Products.
PayProductItem* Product(double price) {
  auto* product = new PayProductItem;
  product->GoodsName = "coffee";
  product->Quantity = 1;
  product->Price = price;
  return product;
}

// A moment on 5 March 2024 as a date-time number in which one day is 1. The statement tests do
// arithmetic on it: At(0, 0) + 1 is midnight of 6 March and At(0, 0) - 3 is midnight of 2 March.
double At(int hour, int minute) {
  double value = 0;
  CQorvAppUtil::EncodeDateTime(2024, 3, 5, hour, minute, 0, 0, value);
  return value;
}

// WeChat Pay against the loopback simulator.
class WeixinPaySimTest : public CGatewaysimTest {
 protected:
  // The base fixture has to be set up first, since MakeGateway draws on its HTTP settings, its
  // clock and the merchant material of the simulator.
  void SetUp() override {
    CGatewaysimTest::SetUp();
    m_Gateway = MakeGateway(MaterialFile("Weixin", "token_key_file"));
  }
  void TearDown() override {
    // Hanging up first spares the simulator the wait on an idle kept-alive connection.
    m_Gateway.reset();
    CGatewaysimTest::TearDown();
  }

  // Builds a gateway with the identity the simulator knows. The signing key is a parameter so that
  // a test can swap in a gateway that differs in nothing but the key.
  std::unique_ptr<CWeixinPay> MakeGateway(const std::string& tokenKey) const {
    auto gateway = std::make_unique<CWeixinPay>(HttpSettings(), m_Clock);
    gateway->AppStringId = Material("Weixin", "app_string_id");
    gateway->MerchantStringId = Material("Weixin", "merchant_string_id");
    gateway->SubMerchantStringId = Material("Weixin", "sub_merchant_string_id");
    gateway->LocalPrivateKey = tokenKey;
    // Issued with the merchant id as its password, which an empty password stands for.
    gateway->SignCert = CQorvBase64::Encode(MaterialFile("Weixin", "client_cert_file"));
    // The terminal id goes out as device_info and the operator id as op_user_id in a refund.
    gateway->TerminalStringId = "T01";
    gateway->OperatorStringId = "op01";
    return gateway;
  }

  // Puts a new trade of `amount` into the gateway, paid with the code of `outcome`.
  std::string NewTrade(double amount, int outcome, double undiscountable = 0) {
    // The counter is raised before use, so the first trade of a test is 20240305100000101 and the
    // second 20240305100000102. The numbers stay 17 digits long and never meet the unknown order
    // 20240305235959999 or the refund numbers used below.
    const std::string sheetNo = "20240305100000" + std::to_string(100 + ++m_Trades);
    m_Gateway->SheetNo = sheetNo;
    m_Gateway->Subject = "coffee";
    // The outcome picks how the simulator treats the payment: 0 pays at once, 1 leaves it waiting,
    // 3, 4 and 9 refuse it, 7 drops the connection and 8 pays but breaks the sign of the reply.
    m_Gateway->AuthCode = PaymentCode(outcome);
    m_Gateway->UndiscountAble = undiscountable;
    // The charged amount is worked out from the products, so the item of an earlier trade has to
    // go or it would be added to this one.
    m_Gateway->Products.FreeAll();
    m_Gateway->Products.Add(Product(amount));
    return sheetNo;
  }

  // A new trade paid (or left waiting) as `outcome` says.
  std::string PayNewTrade(double amount, int outcome, CQorvKeyValueContainer& response,
                          double undiscountable = 0) {
    const std::string sheetNo = NewTrade(amount, outcome, undiscountable);
    std::string error;
    // Pay returns true for a waiting trade as well, so success here does not mean the money has
    // arrived. Callers tell the two apart with GetPayTradeState on the response.
    EXPECT_TRUE(m_Gateway->Pay(response, error)) << error;
    return sheetNo;
  }

  // Asks for an order that must exist. The call succeeding and the trade succeeding are separate
  // matters: a cancelled order is still queried with success and gives kPayTradeFailed, so the
  // first is checked here and the second is returned.
  int32_t Query(const std::string& sheetNo, CQorvKeyValueContainer& response) {
    std::string error;
    int32_t state = -1;
    EXPECT_TRUE(m_Gateway->QueryOrder(sheetNo, response, error, state, 0)) << error;
    return state;
  }

  // Carries the trade's fields from NewTrade to Pay, so a test may still change one in between.
  // Calls that take a sheet number work on that order, whatever trade the fields describe.
  std::unique_ptr<CWeixinPay> m_Gateway;
  int m_Trades = 0;
};

}  // namespace

// The bill is filled from the payment reply alone, without another request. The query afterwards
// must give the same transaction id, which ties that bill to the order the simulator stored.
TEST_F(WeixinPaySimTest, PaysAtOnce) {
  CQorvKeyValueContainer response;
  const std::string sheetNo = PayNewTrade(12.34, 0, response);
  std::string error;
  EXPECT_EQ(m_Gateway->GetPayTradeState(response), kPayTradePaid);
  CPayBillItem bill;
  m_Gateway->FillBillFromPay(response, bill);
  EXPECT_EQ(bill.SheetNo, sheetNo);
  EXPECT_FALSE(bill.OnlineTradeNo.empty());
  EXPECT_DOUBLE_EQ(bill.Total, 12.34);
  EXPECT_DOUBLE_EQ(bill.Payment, 12.34);
  EXPECT_FALSE(bill.OpenStringId.empty());
  // The clock has not been moved since set-up, so the trade carries the starting time exactly.
  EXPECT_DOUBLE_EQ(bill.TradeTime, SimulatorTestNow());

  CQorvKeyValueContainer queried;
  EXPECT_EQ(Query(sheetNo, queried), kPayTradePaid);
  EXPECT_EQ(queried.GetString("transaction_id"), bill.OnlineTradeNo);
}

// A trade can wait for the customer to confirm on the phone. Pay then succeeds with err_code
// USERPAYING, and the outcome is learned by querying again.
TEST_F(WeixinPaySimTest, WaitingPaymentIsPaidOnALaterQuery) {
  CQorvKeyValueContainer response;
  const std::string sheetNo = PayNewTrade(3, 1, response);
  std::string error;
  EXPECT_EQ(response.GetString("err_code"), "USERPAYING");
  EXPECT_EQ(m_Gateway->GetPayTradeState(response), kPayTradeWaiting);

  CQorvKeyValueContainer queried;
  // At the starting time the trade is still waiting on both queries. Once the clock stands at
  // 10:01 the next query finds it paid, and the moved clock lets the check on TradeTime tell the
  // time of payment from the time of the order.
  EXPECT_EQ(Query(sheetNo, queried), kPayTradeWaiting);
  EXPECT_EQ(Query(sheetNo, queried), kPayTradeWaiting);
  m_Clock.SetNow(At(10, 1));
  EXPECT_EQ(Query(sheetNo, queried), kPayTradePaid);
  CPayBillItem bill;
  // QueryOrderToBill sends a query of its own and turns the answer into a bill, so a payment that
  // was confirmed late gives the same kind of row as one paid at once.
  ASSERT_TRUE(m_Gateway->QueryOrderToBill(sheetNo, bill, error)) << error;
  EXPECT_EQ(bill.SheetNo, sheetNo);
  EXPECT_DOUBLE_EQ(bill.Payment, 3);
  EXPECT_DOUBLE_EQ(bill.TradeTime, At(10, 1));
}

// An expired code gets a fixed message that tells the cashier to scan again, while the other
// refusals quote the gateway's reason inside a general sentence. Each must read as failed and not
// as waiting, or a caller would go on querying a trade that is over.
TEST_F(WeixinPaySimTest, RefusedPaymentsGiveTheReason) {
  struct Case {
    int outcome;
    std::string error;
  } const cases[] = {
      {3, Translate("Tillora->Payment failed,inputed or scanned barcode is expired,please try "
                    "again.")},
      {4, TranslateFormat("Tillora->Payment failed,the error messgage is \"%s\".", "余额不足")},
      {9, TranslateFormat("Tillora->Payment failed,the error messgage is \"%s\".", "银行系统异常")},
  };
  for (const Case& c : cases) {
    NewTrade(1, c.outcome);
    CQorvKeyValueContainer response;
    std::string error;
    EXPECT_FALSE(m_Gateway->Pay(response, error)) << c.outcome;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(m_Gateway->GetPayTradeState(response), kPayTradeFailed);
  }
}

TEST_F(WeixinPaySimTest, UndiscountablePartIsNotCharged) {
  CQorvKeyValueContainer response;
  // The product costs 12.34 and 2 of it is set apart, which leaves 10.34. Amounts travel in whole
  // cents, hence 1034 in both the payment reply and the later query.
  const std::string sheetNo = PayNewTrade(12.34, 0, response, 2);
  std::string error;
  // The simulator recorded the order at the amount it received.
  CQorvKeyValueContainer queried;
  EXPECT_EQ(Query(sheetNo, queried), kPayTradePaid);
  EXPECT_EQ(queried.GetString("total_fee"), "1034");
  EXPECT_EQ(response.GetString("total_fee"), "1034");
}

// Cancelling works on an unpaid trade and on a paid one, and both end as REVOKED, which the
// gateway class maps to kPayTradeFailed.
TEST_F(WeixinPaySimTest, ReverseCancelsTheOrder) {
  CQorvKeyValueContainer response;
  const std::string waiting = PayNewTrade(2, 1, response);
  std::string error;
  // This second trade overwrites the fields of the first in the gateway, so cancelling the waiting
  // one below also shows that CancelOrder goes by its argument.
  const std::string paid = PayNewTrade(4, 0, response);
  for (const std::string& sheetNo : {waiting, paid}) {
    EXPECT_TRUE(m_Gateway->CancelOrder(sheetNo, error)) << error;
    CQorvKeyValueContainer queried;
    EXPECT_EQ(Query(sheetNo, queried), kPayTradeFailed);
    EXPECT_EQ(queried.GetString("trade_state"), "REVOKED");
  }
  // No trade has this number. CancelOrder quotes the gateway's reason here, unlike QueryOrder,
  // which has a message of its own for a missing order.
  EXPECT_FALSE(m_Gateway->CancelOrder("20240305235959999", error));
  EXPECT_EQ(error, TranslateFormat("Tillora->Cancel order failed,the error messgage is \"%s\".",
                                   "订单不存在"));
}

TEST_F(WeixinPaySimTest, ReverseAndRefundNeedTheMerchantCertificate) {
  CQorvKeyValueContainer response;
  const std::string sheetNo = PayNewTrade(3, 0, response);
  // The caption is what the messages call the gateway, so it has to be set before the expected
  // text can name it.
  m_Gateway->Caption = "WeChat";
  m_Gateway->SignCert.clear();
  const std::string missing = TranslateFormat(
      "Tillora->The merchant cert of payment gateway \"%s\" is not set,reverse and refund need "
      "it,please set it in options.",
      "WeChat");
  std::string error;
  CPayBillItem bill;
  EXPECT_FALSE(m_Gateway->RefundOrder(sheetNo, "", error, bill, "", 1, 3, "20240305100000901"));
  EXPECT_EQ(error, missing);
  // Emptied so that the same text found after CancelOrder must have been put there by that call
  // and not left over from the refund.
  error.clear();
  EXPECT_FALSE(m_Gateway->CancelOrder(sheetNo, error));
  EXPECT_EQ(error, missing);
  // The other calls need none.
  CQorvKeyValueContainer queried;
  EXPECT_EQ(Query(sheetNo, queried), kPayTradePaid);
  // The trade is still paid, so neither of the two failed calls has changed it.
  EXPECT_EQ(queried.GetString("trade_state"), "SUCCESS");
}

// LoadKeys is tried with three set-ups: a matching certificate, a password that does not open it,
// and a certificate that opens but names another merchant. The last two have different messages
// because they call for different corrections in the options.
TEST_F(WeixinPaySimTest, TheKeyTestChecksTheMerchantCertificate) {
  m_Gateway->Caption = "WeChat";
  std::string error;
  EXPECT_TRUE(m_Gateway->LoadKeys(false, error)) << error;
  // Kept before the id is changed, because it is both the password of the certificate and the
  // merchant named in the last message.
  const std::string merchantId = m_Gateway->MerchantStringId;

  m_Gateway->SignCertPassword = "wrong";
  EXPECT_FALSE(m_Gateway->LoadKeys(false, error));
  EXPECT_EQ(error, TranslateFormat("Tillora->Load merchant cert of payment gateway \"%s\" "
                                   "failed,be sure the cert password is correct,please check "
                                   "your options.",
                                   "WeChat"));
  // A certificate of another merchant opens, but is not this merchant's.
  m_Gateway->SignCertPassword = merchantId;
  m_Gateway->MerchantStringId = "1900000109";
  EXPECT_FALSE(m_Gateway->LoadKeys(false, error));
  EXPECT_EQ(error, TranslateFormat("Tillora->The merchant cert of payment gateway \"%s\" is "
                                   "issued to merchant \"%s\",not to merchant id \"%s\".",
                                   "WeChat", merchantId, "1900000109"));
}

// A refund gives a bill row of its own: its sheet number is the refund number, its subject is the
// reason given, Payment is the refunded part and Total the full amount of the order.
TEST_F(WeixinPaySimTest, RefundGivesTheRefundRow) {
  CQorvKeyValueContainer response;
  const std::string sheetNo = PayNewTrade(12.34, 0, response);
  std::string error;
  // Five minutes after the payment, so that the row's TradeTime is known to be the refund's and
  // not the order's.
  m_Clock.SetNow(At(10, 5));
  CPayBillItem bill;
  ASSERT_TRUE(
      m_Gateway->RefundOrder(sheetNo, "", error, bill, "broken cup", 5, 12.34, "20240305100500001"))
      << error;
  EXPECT_EQ(bill.Subject, "broken cup");
  EXPECT_EQ(bill.SheetNo, "20240305100500001");
  EXPECT_FALSE(bill.OnlineTradeNo.empty());
  EXPECT_DOUBLE_EQ(bill.Total, 12.34);
  EXPECT_DOUBLE_EQ(bill.Payment, 5);
  EXPECT_DOUBLE_EQ(bill.TradeTime, At(10, 5));

  // Only 7.34 remain.
  CPayBillItem more;
  // After refunding 5 of 12.34, a request for 7.35 is one cent too much, which shows that earlier
  // refunds are counted. It carries a new refund number to be a second refund and not a repeat of
  // the first.
  EXPECT_FALSE(
      m_Gateway->RefundOrder(sheetNo, "", error, more, "again", 7.35, 12.34, "20240305100500002"));
  EXPECT_EQ(error, TranslateFormat("Tillora->Refund order failed,the error messgage is \"%s\".",
                                   "refund_fee大于可退金额"));
}

// The state is set even though the call fails: the -1 put in beforehand must become
// kPayTradeFailed. The message names the sheet number, so the cashier can see which order was
// asked for.
TEST_F(WeixinPaySimTest, QueryOfAnUnknownOrderNamesTheSheet) {
  CQorvKeyValueContainer response;
  std::string error;
  int32_t state = -1;
  EXPECT_FALSE(m_Gateway->QueryOrder("20240305235959999", response, error, state, 0));
  EXPECT_EQ(state, kPayTradeFailed);
  EXPECT_EQ(error, TranslateFormat("Tillora->Query order failed,order \"%s\" not exist.",
                                   "20240305235959999"));
}

TEST_F(WeixinPaySimTest, StatementListsThePaymentsAndRefundsOfTheDay) {
  CQorvKeyValueContainer response;
  const std::string first = PayNewTrade(12.34, 0, response);
  std::string error;
  // Copied out now, because the second payment below reuses the response container.
  const std::string transaction = response.GetString("transaction_id");
  m_Clock.SetNow(At(10, 2));
  const std::string second = NewTrade(8, 0);
  // NewTrade has just set the subject to "coffee"; changing it before Pay gives the two payments
  // different subjects to look for in the statement.
  m_Gateway->Subject = "tea";
  ASSERT_TRUE(m_Gateway->Pay(response, error)) << error;
  m_Clock.SetNow(At(10, 5));
  CPayBillItem refund;
  ASSERT_TRUE(m_Gateway->RefundOrder(first, "", error, refund, "", 2.5, 12.34, "20240305100500001"))
      << error;

  CQorvOwningArray<CPayBillItem> bills;
  bills.Add(new CPayBillItem);  // an earlier result is not kept
  const CQorvPager pager;
  // The range lies within one day and covers all three events. GetBill drops what the array held
  // before, so the count of 3 leaves no room for the item added above.
  ASSERT_TRUE(m_Gateway->GetBill(pager, bills, error, At(0, 0), At(23, 0))) << error;
  ASSERT_EQ(bills.GetCount(), 3);
  // Rows are expected in order of time. A payment fills Income and a refund fills Outgo, with the
  // other side at 0. The refund row has its own numbers but the subject of the order it belongs
  // to, "coffee", although the refund was made with an empty reason.
  struct Row {
    double tradeTime;
    double income;
    double outgo;
    std::string onlineTradeNo;
    std::string sheetNo;
    std::string subject;
  } const rows[] = {
      {At(10, 0), 12.34, 0, transaction, first, "coffee"},
      {At(10, 2), 8, 0, response.GetString("transaction_id"), second, "tea"},
      {At(10, 5), 0, 2.5, refund.OnlineTradeNo, "20240305100500001", "coffee"},
  };
  for (int i = 0; i < 3; ++i) {
    const CPayBillItem& bill = *bills.Get(i);
    EXPECT_DOUBLE_EQ(bill.TradeTime, rows[i].tradeTime) << i;
    EXPECT_DOUBLE_EQ(bill.Income, rows[i].income) << i;
    EXPECT_DOUBLE_EQ(bill.Outgo, rows[i].outgo) << i;
    EXPECT_EQ(bill.OnlineTradeNo, rows[i].onlineTradeNo) << i;
    EXPECT_EQ(bill.SheetNo, rows[i].sheetNo) << i;
    EXPECT_EQ(bill.Subject, rows[i].subject) << i;
  }

  // The next day has no trades.
  ASSERT_TRUE(m_Gateway->GetBill(pager, bills, error, At(0, 0) + 1, At(0, 0) + 1)) << error;
  // The three rows of the earlier call are gone too, so a day without trades is a success with an
  // empty array, not an error.
  EXPECT_EQ(bills.GetCount(), 0);
}

// When the sign does not fit, nothing of the reply may reach the caller, hence the empty response.
// A failed Pay therefore does not prove that no money moved, and the order has to be queried
// before it is charged again.
TEST_F(WeixinPaySimTest, ReplyWithABrokenSignIsNotUsed) {
  const std::string sheetNo = NewTrade(5, 8);
  CQorvKeyValueContainer response;
  std::string error;
  EXPECT_FALSE(m_Gateway->Pay(response, error));
  EXPECT_EQ(
      error,
      Translate("Tillora->Verify sign failed,please be sure the keys in options is correct."));
  EXPECT_TRUE(response.IsEmpty());
  // The trade itself went through; the query tells.
  CQorvKeyValueContainer queried;
  EXPECT_EQ(Query(sheetNo, queried), kPayTradePaid);
}

TEST_F(WeixinPaySimTest, WrongTokenKeyIsRefusedByTheGateway) {
  // Has the length of a usable key but is not the one the simulator holds, so the request is sent
  // and the refusal comes from the other side.
  m_Gateway = MakeGateway(std::string(32, 'k'));
  NewTrade(5, 0);
  CQorvKeyValueContainer response;
  std::string error;
  // The error is the gateway's text and not the local message about a failed sign check. GetBill,
  // below, wraps the same text in a sentence about the options.
  EXPECT_FALSE(m_Gateway->Pay(response, error));
  EXPECT_EQ(error, "签名错误");  // the gateway's own text, as it is

  CQorvOwningArray<CPayBillItem> bills;
  EXPECT_FALSE(
      m_Gateway->GetBill(CQorvPager(), bills, error, SimulatorTestNow(), SimulatorTestNow()));
  EXPECT_EQ(error, TranslateFormat("Tillora->Retrive bill failed,the error message is \"%s\","
                                   "please be sure the options for the gateway is correctly.",
                                   "签名错误"));
}

TEST_F(WeixinPaySimTest, DroppedConnectionAndGarbageFail) {
  NewTrade(5, 7);
  CQorvKeyValueContainer response;
  std::string error;
  EXPECT_FALSE(m_Gateway->Pay(response, error));
  // Just the start is compared, since what follows the prefix depends on how the socket failed.
  EXPECT_THAT(error, StartsWith(Translate("CQorvHttpClient.Socket->")));

  SGatewaysimFaults faults;
  // With 1, each reply is garbage from here on, so even a trade with outcome 0, which would
  // otherwise be paid, cannot succeed.
  faults.GarbageEvery = 1;
  SetFaults(faults);
  NewTrade(5, 0);
  EXPECT_FALSE(m_Gateway->Pay(response, error));
  EXPECT_EQ(error, Translate("CQorvTinyXmlDoc->Parse XML text failed."));
  CQorvOwningArray<CPayBillItem> bills;
  // A payment reply has to be XML, so garbage there is a parse error. A statement arrives as plain
  // text, so the same garbage is reported as not being a statement.
  EXPECT_FALSE(
      m_Gateway->GetBill(CQorvPager(), bills, error, SimulatorTestNow(), SimulatorTestNow()));
  EXPECT_EQ(error,
            Translate("Tillora->Retrive bill failed,the reply of the gateway is not a statement."));
}

namespace {

// Shared by both ends of the scripted tests: the fixture gives it to the gateway, and SignedReply
// and the request checks sign with it. If the two differed, every signed reply would be turned
// down.
const char kTokenKey[] = "0123456789abcdef0123456789ABCDEF";

// The children of a document's root, in document order.
std::vector<std::pair<std::string, std::string>> Children(const std::string& xml) {
  std::vector<std::pair<std::string, std::string>> children;
  tinyxml2::XMLDocument document;
  // Text that does not parse, or has no root element, gives an empty list, which a caller's
  // comparison of names then reports. Elements without text are kept with an empty value, as
  // GetText returns null for them.
  if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS || !document.RootElement())
    return children;
  for (const auto* child = document.RootElement()->FirstChildElement(); child;
       child = child->NextSiblingElement())
    children.emplace_back(child->Name(), child->GetText() ? child->GetText() : "");
  return children;
}

// Order and duplicates are kept, so comparing the result with a list finds missing, extra and
// misplaced fields alike.
std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& children) {
  std::vector<std::string> names;
  for (const auto& child : children) names.push_back(child.first);
  return names;
}

// A reply document signed by the simulator's own signing code, the sign passed through `alter`.
std::string SignedReply(const GatewaysimFields& fields,
                        const std::function<std::string(std::string)>& alter = {}) {
  // The sign covers the plain values, before they are wrapped in CDATA, and is appended last
  // because it is not one of the signed fields. A value must not contain "]]>", which would end
  // its section early. With no `alter` given the function object is empty and the sign stays as
  // computed.
  std::string sign = CGatewaysimWeixin::Sign(fields, kTokenKey, false);
  if (alter) sign = alter(sign);
  std::string xml = "<xml>";
  for (const auto& [name, value] : fields)
    xml += "<" + name + "><![CDATA[" + value + "]]></" + name + ">";
  return xml + "<sign>" + sign + "</sign></xml>";
}

// One reply that suits Pay, QueryOrder, CancelOrder and RefundOrder alike, so a single Answer can
// serve all four. The fee of 1034 is the fixture's 12.34 less the undiscountable 2, in cents. The
// empty err_code_des makes both sides sign a document with an empty field in it.
const GatewaysimFields kPaidReply = {{"return_code", "SUCCESS"},    {"return_msg", "OK"},
                                     {"result_code", "SUCCESS"},    {"out_trade_no", "S1"},
                                     {"transaction_id", "4200001"}, {"total_fee", "1034"},
                                     {"cash_fee", "1034"},          {"trade_state", "SUCCESS"},
                                     {"err_code_des", ""},          {"time_end", "20240305100001"}};

// A scripted peer in place of the gateway: it keeps every request and answers with the reply
// the test set, so that replies the simulator never sends can be tried.
class WeixinPayPeerTest : public ::testing::Test {
 protected:
  // The order matters: the server has to exist before its address can go into the endpoint table,
  // and the table has to be in place before the gateway is used.
  void SetUp() override {
    const TestPki::CServerPki& pki = TestPki::SharedServerPki();
    WriteFileBytes(m_Dir.File("ca.pem"), pki.caPem);
    m_Server = std::make_unique<CTlsTestServer>(
        pki.serverCert.get(), TestPki::SharedRsaKey(2048, 91), [this](const CTestRequest&) {
          // The lock is needed because the server answers on its own side while the test may be
          // putting in another reply through Answer.
          std::lock_guard guard(m_Lock);
          return CTestReply::Ok(m_Reply, "text/xml");
        });
    std::string table = "[Endpoints]\n";
    // Gives each call a path of its own, so recorded requests can be told apart. "Pay" becomes the
    // key WeixinPayInterfaceUrl with an address ending in /Pay.
    for (const char* call : {"Pay", "QueryOrder", "CancelOrder", "Refund", "GetBill"})
      table += std::string("Weixin") + call +
               "InterfaceUrl=" + m_Server->Url("/" + std::string(call)) + "\n";
    WriteFileBytes(m_Dir.File("endpoints.ini"), table);
    SetEndpointTableFile(m_Dir.File("endpoints.ini"));

    CQorvHttpSettings http;
    // The server's certificate comes from the test authority, which the client trusts only through
    // this file. The short time limits keep a hung connection from stalling the whole run.
    http.CaFile = m_Dir.File("ca.pem");
    http.ConnectTimeoutMs = 5000;
    http.StallTimeoutSeconds = 5;
    m_Clock.SetNow(At(10, 0));
    m_Gateway = std::make_unique<CWeixinPay>(http, m_Clock);
    m_Gateway->AppStringId = "wx2421b1c4370ec43b";
    m_Gateway->MerchantStringId = "10000100";
    m_Gateway->LocalPrivateKey = kTokenKey;
    m_Gateway->TerminalStringId = "T01";
    m_Gateway->OperatorStringId = "op01";
    m_Gateway->SheetNo = "S1";
    m_Gateway->Subject = "coffee";
    m_Gateway->AuthCode = "134567890123456780";
    m_Gateway->UndiscountAble = 2;
    m_Gateway->Products.Add(Product(12.34));
  }
  // The table file is set through a free function and so outlives the fixture. It is reset here,
  // or later tests would go on using the addresses of a server that no longer runs.
  void TearDown() override { SetEndpointTableFile(""); }

  // The reply stays in force for every following request until the next call of Answer.
  void Answer(const std::string& reply) {
    std::lock_guard guard(m_Lock);
    m_Reply = reply;
  }

  CTempDir m_Dir;
  CQorvManualClock m_Clock;
  // Declared before the server together with m_Reply, because the server's handler uses both.
  // Members are destroyed in reverse order, so the gateway goes first, then the server, and the
  // lock and reply last.
  std::mutex m_Lock;
  std::string m_Reply;
  std::unique_ptr<CTlsTestServer> m_Server;
  std::unique_ptr<CWeixinPay> m_Gateway;
};

}  // namespace

TEST_F(WeixinPayPeerTest, EachCallSendsExactlyItsFieldsSignedInADocument) {
  Answer(SignedReply(kPaidReply));
  CQorvKeyValueContainer response;
  std::string error;
  ASSERT_TRUE(m_Gateway->Pay(response, error)) << error;
  // Set after Pay on purpose: the first request goes out without sub_mch_id and the following ones
  // with it, which covers both forms in one run.
  m_Gateway->SubMerchantStringId = "1900000109";
  int32_t state = 0;
  ASSERT_TRUE(m_Gateway->QueryOrder("S1", response, error, state, 0)) << error;
  ASSERT_TRUE(m_Gateway->CancelOrder("S1", error)) << error;
  CPayBillItem bill;
  ASSERT_TRUE(m_Gateway->RefundOrder("S1", "4200001", error, bill, "", 2.5, 12.34, "R1")) << error;
  // This refusal carries no sign and still counts as success for GetBill, because it just says
  // that the day has no trades.
  Answer("<xml><return_code>FAIL</return_code><return_msg>No Bill Exist</return_msg></xml>");
  CQorvOwningArray<CPayBillItem> bills;
  // The range runs from 2 March to the end of 5 March, yet the request holds a single bill_date of
  // 20240305, taken from the end of the range.
  ASSERT_TRUE(m_Gateway->GetBill(CQorvPager(), bills, error, At(0, 0) - 3, At(23, 59))) << error;

  using Fields = std::vector<std::pair<std::string, std::string>>;
  // The entries stand in the order of the calls above, as the requests are matched to them by
  // position.
  struct Call {
    std::string path;
    // The complete list of fields in the order they are sent: by name, with the sign at the end.
    // An empty attach is still sent, whereas an unset sub-merchant id is left out.
    std::vector<std::string> names;
    // The values worth pinning; nonce_str is random and is checked by its pattern. A trade started
    // at 10:00 expires at 10:30. The payment's total_fee is 1034, the undiscountable 2 being taken
    // off, while the refund sends 1234 for the 12.34 it was given and 250 for 2.5. The refund
    // names the order by out_trade_no even though a transaction id was passed.
    Fields values;
  } const calls[] = {
      {"/Pay",
       {"appid", "attach", "auth_code", "body", "device_info", "mch_id", "nonce_str",
        "out_trade_no", "spbill_create_ip", "time_expire", "time_start", "total_fee", "sign"},
       {{"appid", "wx2421b1c4370ec43b"},
        {"attach", ""},
        {"auth_code", "134567890123456780"},
        {"body", "coffee"},
        {"device_info", "T01"},
        {"mch_id", "10000100"},
        {"out_trade_no", "S1"},
        {"spbill_create_ip", "127.0.0.1"},
        {"time_expire", "20240305103000"},
        {"time_start", "20240305100000"},
        {"total_fee", "1034"}}},
      {"/QueryOrder",
       {"appid", "mch_id", "nonce_str", "out_trade_no", "sub_mch_id", "sign"},
       {{"out_trade_no", "S1"}, {"sub_mch_id", "1900000109"}}},
      {"/CancelOrder",
       {"appid", "mch_id", "nonce_str", "out_trade_no", "sub_mch_id", "sign"},
       {{"out_trade_no", "S1"}, {"sub_mch_id", "1900000109"}}},
      {"/Refund",
       {"appid", "device_info", "mch_id", "nonce_str", "op_user_id", "out_refund_no",
        "out_trade_no", "refund_fee", "sub_mch_id", "total_fee", "sign"},
       {{"device_info", "T01"},
        {"op_user_id", "op01"},
        {"out_refund_no", "R1"},
        {"out_trade_no", "S1"},
        {"refund_fee", "250"},
        {"total_fee", "1234"}}},
      {"/GetBill",
       {"appid", "bill_date", "bill_type", "device_info", "mch_id", "nonce_str", "sub_mch_id",
        "sign"},
       {{"bill_date", "20240305"}, {"bill_type", "ALL"}, {"device_info", "T01"}}},
  };
  const std::vector<CTestRequest> requests = m_Server->Requests();
  // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
  ASSERT_EQ(requests.size(), std::size(calls));
  for (size_t i = 0; i < requests.size(); ++i) {
    const CTestRequest& request = requests[i];
    const Call& call = calls[i];
    EXPECT_EQ(request.RequestLine(), "POST " + call.path + " HTTP/1.1");
    EXPECT_EQ(request.Header("Content-Type"), "text/xml; charset=UTF-8") << call.path;
    EXPECT_THAT(request.body,
                StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml>\n    <appid>"))
        << call.path;
    const Fields children = Children(request.body);
    // Also guards the next lines: once the names match, the list is not empty and its last element
    // is the sign.
    ASSERT_EQ(Names(children), call.names) << call.path;
    // Everything but the sign itself. Signing these fields again with the shared key must give the
    // value that was sent, which proves that the sign covers exactly the fields in the document.
    const GatewaysimFields sent(children.begin(), children.end() - 1);
    EXPECT_EQ(children.back().second, CGatewaysimWeixin::Sign(sent, kTokenKey, false)) << call.path;
    for (const auto& [name, value] : call.values)
      EXPECT_EQ(GatewaysimField(sent, name), value) << call.path << " " << name;
    EXPECT_TRUE(std::regex_match(GatewaysimField(sent, "nonce_str"), std::regex("[0-9a-f]{32}")))
        << call.path;
  }
}

TEST_F(WeixinPayPeerTest, SignDifferingOnlyInLetterCaseIsRejected) {
  const std::string sign = CGatewaysimWeixin::Sign(kPaidReply, kTokenKey, false);
  // Makes sure the sign has capital letters at all. Without them the lowered sign would be
  // identical, and the test would be sending a valid reply.
  ASSERT_NE(CQorvStrings::LowerAscii(sign), sign);
  Answer(SignedReply(kPaidReply, CQorvStrings::LowerAscii));
  const std::string refused =
      Translate("Tillora->Verify sign failed,please be sure the keys in options is correct.");
  CQorvKeyValueContainer response;
  std::string error;
  EXPECT_FALSE(m_Gateway->Pay(response, error));
  EXPECT_EQ(error, refused);
  EXPECT_TRUE(response.IsEmpty());
  int32_t state = -1;
  EXPECT_FALSE(m_Gateway->QueryOrder("S1", response, error, state, 0));
  EXPECT_EQ(error, refused);
  // A query whose reply cannot be verified sets the state to failed as well as returning false,
  // and leaves the response empty.
  EXPECT_EQ(state, kPayTradeFailed);
  EXPECT_TRUE(response.IsEmpty());
}

TEST_F(WeixinPayPeerTest, UnusableRepliesFailWithOneMessage) {
  // The cases follow the stages a reply passes through: text that does not parse, a document
  // without a root element, then a return_code other than SUCCESS. In the last stage the gateway's
  // return_msg is the error, and if there is none the message quotes the code, which is empty when
  // the element is absent.
  struct Case {
    const char* reply;
    std::string error;
  } const cases[] = {
      {"<html><body>502 Bad Gateway", Translate("CQorvTinyXmlDoc->Parse XML text failed.")},
      {"", Translate("CQorvTinyXmlDoc->Parse XML text failed.")},
      {"<?xml version=\"1.0\"?>", Translate("CQorvTinyXmlDoc->XML is invalid.")},
      {"<xml><return_code>FAIL</return_code><return_msg>签名错误</return_msg></xml>", "签名错误"},
      {"<xml><return_code>FAIL</return_code></xml>",
       TranslateFormat("Tillora->The payment gateway answered return_code \"%s\" without a "
                       "message.",
                       "FAIL")},
      {"<result><code>0</code></result>",
       TranslateFormat("Tillora->The payment gateway answered return_code \"%s\" without a "
                       "message.",
                       "")},
  };
  for (const Case& c : cases) {
    Answer(c.reply);
    CQorvKeyValueContainer response;
    // Starts with content, like a container reused from an earlier call. No return_code from the
    // refused reply may turn up in it.
    response.SetValue("stale", "x");
    std::string error;
    EXPECT_FALSE(m_Gateway->Pay(response, error)) << c.reply;
    EXPECT_EQ(error, c.error) << c.reply;
    EXPECT_FALSE(response.Contains("return_code")) << c.reply;
  }
}

TEST_F(WeixinPayPeerTest, StatementReplies) {
  // The heading names 24 columns, and the row below has a value for each of them.
  const std::string heading =
      "交易时间,公众账号ID,商户号,特约商户号,设备号,微信订单号,商户订单号,用户标识,交易类型,"
      "交易状态,付款银行,货币种类,应结订单金额,代金券金额,微信退款单号,商户退款单号,退款金额,"
      "充值券退款金额,退款类型,退款状态,商品名称,商户数据包,手续费,费率\r\n";
  // Each value is preceded by a back quote, which has to be stripped before it is read as a time
  // or an amount.
  const std::string row =
      "`2024-03-05 10:00:01,`wx2421b1c4370ec43b,`10000100,`0,`T01,`4200001,`S1,`o1,`MICROPAY,"
      "`SUCCESS,`OTHERS,`CNY,`10.34,`0.00,`0,`0,`0.00,`0.00,`,`,`coffee,`,`0.06200,`0.60%\r\n";
  // Two refusals, "No Bill Exist" and "invalid bill_date", mean an empty day and succeed with no
  // rows. Any other refusal fails with its text quoted. A well-formed SUCCESS document fails as
  // well, since a real statement is not XML.
  struct Case {
    std::string reply;
    bool ok;
    int rows;
    std::string error;
  } const cases[] = {
      {"<xml><return_code>FAIL</return_code><return_msg>No Bill Exist</return_msg>"
       "<error_code>20002</error_code></xml>",
       true, 0, ""},
      {"<xml><return_code>FAIL</return_code><return_msg>invalid bill_date</return_msg></xml>", true,
       0, ""},
      {"<xml><return_code>FAIL</return_code><return_msg>invalid bill_type</return_msg></xml>",
       false, 0,
       TranslateFormat("Tillora->Retrive bill failed,the error message is \"%s\",please be sure "
                       "the options for the gateway is correctly.",
                       "invalid bill_type")},
      {"<xml><return_code>SUCCESS</return_code></xml>", false, 0,
       Translate("Tillora->Retrive bill failed,the reply of the gateway is not a statement.")},
      // The last line was cut short; the complete row stands.
      {heading + row + "总交易单数,应结订单总金额,退款总金额,充", true, 1, ""},
      {heading + row + row.substr(0, 60), true, 1, ""},
  };
  for (const Case& c : cases) {
    Answer(c.reply);
    CQorvOwningArray<CPayBillItem> bills;
    // Put in beforehand so that the expected count of 0 also shows the array being emptied when
    // the call fails.
    bills.Add(new CPayBillItem);
    std::string error;
    EXPECT_EQ(m_Gateway->GetBill(CQorvPager(), bills, error, At(0, 0), At(0, 0)), c.ok) << c.reply;
    EXPECT_EQ(bills.GetCount(), c.rows) << c.reply;
    EXPECT_EQ(error, c.error) << c.reply;
  }
}

// Here return_code is SUCCESS and result_code is FAIL: the request was understood and the reply is
// properly signed, but the operation was refused. Each call turns that into its own message.
TEST_F(WeixinPayPeerTest, BusinessRefusalsOfEachCall) {
  using Call = std::function<bool(CWeixinPay&, std::string&)>;
  // The three wrappers give the calls one signature so that a table can mix them. States and bills
  // are dropped, as just the result and the error text are compared.
  const Call query = [](CWeixinPay& gateway, std::string& error) {
    CQorvKeyValueContainer response;
    int32_t state = -1;
    return gateway.QueryOrder("S1", response, error, state, 0);
  };
  const Call cancel = [](CWeixinPay& gateway, std::string& error) {
    return gateway.CancelOrder("S1", error);
  };
  const Call refund = [](CWeixinPay& gateway, std::string& error) {
    CPayBillItem bill;
    return gateway.RefundOrder("S1", "", error, bill, "", 1, 12.34, "R1");
  };
  // SYSTEMERROR has a fixed message when cancelling or refunding, whereas a query quotes the
  // gateway's description for it. Other codes are quoted by description in all the calls tried
  // here.
  struct Case {
    const char* name;
    Call call;
    const char* code;
    std::string error;
  } const cases[] = {
      {"query", query, "SYSTEMERROR",
       TranslateFormat("Tillora->Query order failed,the error messgage is \"%s\".", "说明")},
      {"cancel", cancel, "SYSTEMERROR", Translate("Tillora->Cancel order failed,system error.")},
      {"cancel", cancel, "TRADE_ERROR",
       TranslateFormat("Tillora->Cancel order failed,the error messgage is \"%s\".", "说明")},
      {"refund", refund, "SYSTEMERROR", Translate("Tillora->Refund order failed,system error.")},
      {"refund", refund, "NOTENOUGH",
       TranslateFormat("Tillora->Refund order failed,the error messgage is \"%s\".", "说明")},
  };
  const std::string logPath = m_Dir.File("weixin.log");
  // Opened before the first call, so that the log takes in every refusal of the loop.
  ASSERT_TRUE(QorvLog().Open(logPath));
  for (const Case& c : cases) {
    Answer(SignedReply({{"return_code", "SUCCESS"},
                        {"result_code", "FAIL"},
                        {"err_code", c.code},
                        {"err_code_des", "说明"}}));
    std::string error;
    EXPECT_FALSE(c.call(*m_Gateway, error)) << c.name << " " << c.code;
    EXPECT_EQ(error, c.error) << c.name << " " << c.code;
  }
  // Closed before reading, so that the file is complete, and so that later tests do not write into
  // this test's temporary directory.
  QorvLog().Close();
  const std::string log = ReadFileBytes(logPath);
  for (const Case& c : cases) {
    // The code appears in none of the messages expected above, so the log is where a maintainer
    // finds it, next to the text the user was shown.
    EXPECT_THAT(log, HasSubstr("err_code:" + std::string(c.code)));
    EXPECT_THAT(log, HasSubstr(c.error));
  }
}
