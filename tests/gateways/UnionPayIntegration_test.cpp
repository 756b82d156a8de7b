/*
 * Runs the UnionPay gateway end to end against a simulator: paying, querying, cancelling,
 * refunding, reading a day's statement and checking replies. MakeGateway builds a gateway with its
 * keys loaded, SetTrade puts one trade on it, and Pay or PayTrade then sends that trade, so tests
 * call them in this order. The query id returned by a payment is what a later cancel or refund
 * uses to name the original. The fixture's clock goes into each gateway, and the tests move it
 * forward before a refund to give the refund a later time.
 */
#include "foundation/Qorvdatetime.h"
#include "gateways/UnionPay.h"
#include "secnet/Qorvbase64.h"
#include "tests/gateways/GatewaysimFixture.h"
#include "tests/secnet/TestPki.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// Time parts default to zero, so At(2024, 3, 5) is the start of that day and At(2024, 3, 5, 23,
// 59, 59) its last second.
double At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  double value = 0;
  CQorvAppUtil::EncodeDateTime(year, month, day, hour, minute, second, 0, value);
  return value;
}

// Query ids recorded for sheet numbers; the trade time of every sheet is the simulator's "now".
class CRecordedQueryIds final : public IPayTradeRecords {
 public:
  double GetTradeTime(const std::string&) override { return SimulatorTestNow(); }
  std::string GetOnlineTradeNo(const std::string& sheetNo) override {
    // Logged before the lookup, so a sheet number without a recorded id still counts as asked.
    Asked.push_back(sheetNo);
    const auto found = QueryIds.find(sheetNo);
    // An empty result means that no id is recorded. The cancel test depends on it to send the
    // gateway down its second path, a query of the order.
    return found == QueryIds.end() ? std::string() : found->second;
  }
  std::map<std::string, std::string> QueryIds;
  std::vector<std::string> Asked;
};

class CUnionPaySimTest : public CGatewaysimTest {
 protected:
  // A gateway configured with the simulator's merchant of `section`, its keys loaded.
  std::unique_ptr<CUnionPay> MakeGateway(const std::string& section = "Unionpay") {
    auto gateway = std::make_unique<CUnionPay>(HttpSettings(), m_Clock);
    gateway->MerchantStringId = Material(section, "merchant_string_id");
    // The signing certificate file is turned into Base64 for its option, while the root and middle
    // certificates are stored just as their files hold them.
    gateway->SignCert = CQorvBase64::Encode(MaterialFile(section, "sign_cert_file"));
    gateway->SignCertPassword = MaterialFile(section, "sign_cert_password_file");
    gateway->RootCert = MaterialFile(section, "root_cert_file");
    gateway->MiddleCert = MaterialFile(section, "middle_cert_file");
    gateway->TerminalStringId = "T0000001";
    std::string error;
    // EXPECT and not ASSERT, because a gtest ASSERT needs a function that returns void and this
    // one returns the gateway.
    EXPECT_TRUE(gateway->LoadKeys(false, error)) << error;
    EXPECT_TRUE(gateway->CheckOptions(error)) << error;
    // The serial is read back from the loaded certificate, so this check has to follow LoadKeys.
    // It proves that the configured certificate is the one in use.
    EXPECT_EQ(gateway->RsaCrypt.GetCertSerialNo(), Material(section, "sign_cert_serial"));
    return gateway;
  }

  // Puts one trade in hand.
  static void SetTrade(CUnionPay& gateway, const std::string& sheetNo, const std::string& subject,
                       double price, int paymentDigit) {
    // These values stay on the gateway until the next call, so a test that pays several times has
    // to call this before each payment.
    gateway.SheetNo = sheetNo;
    // The qualified name selects the Subject of this base class, whatever other Subject the
    // gateway class has or inherits.
    gateway.CQorvBaseSubjectItem::Subject = subject;
    // The digit chooses how the simulator plays the payment: 0 is paid at once, 1, 2 and 5 wait
    // first, 4 is refused and 8 gets a broken signature.
    gateway.AuthCode = PaymentCode(paymentDigit);
    gateway.UndiscountAble = 0;
    CQorvOwningArray<PayProductItem> products;
    products.Add(new PayProductItem{"", "g1", subject, 1, price});
    // A failed ASSERT leaves only this helper and the calling test goes on, so a puzzling failure
    // in a later payment may have begun here.
    ASSERT_TRUE(gateway.CopyProducts(products));
  }

  // Pays; on success `bill` is filled from the reply.
  static bool PayTrade(CUnionPay& gateway, CPayBillItem& bill, int32_t& state, std::string& error) {
    // The result tells whether the gateway accepted the payment, not whether the trade is paid:
    // digit 1 gives true together with kPayTradeWaiting. Callers need the state for that.
    CQorvKeyValueContainer response;
    const bool paid = gateway.Pay(response, error);
    // Read whatever Pay returned, so that a refused payment reports a state as well. The bill
    // stays untouched in that case.
    state = gateway.GetPayTradeState(response);
    if (paid) gateway.FillBillFromPay(response, bill);
    return paid;
  }

  bool Statement(CUnionPay& gateway, CQorvArray<CPayBillItem>& bills, std::string& error,
                 double start, double end) {
    CQorvPager pager;
    return gateway.GetBill(pager, bills, error, start, end);
  }
};

}  // namespace

// Takes each kind of payment through its whole life. The length of a row's query list is also the
// number of queries sent, and the answer depends on how many went before: digit 1 answers waiting,
// waiting and then paid.
TEST_F(CUnionPaySimTest, PaymentsAndTheirQueries) {
  // Payment code digit, pay result, state of the pay reply, then the state of each query.
  struct SCase {
    int digit;
    bool payAccepted;
    int32_t payState;
    std::vector<int32_t> queries;
  };
  const SCase cases[] = {
      {0, true, kPayTradePaid, {kPayTradePaid}},
      {1, true, kPayTradeWaiting, {kPayTradeWaiting, kPayTradeWaiting, kPayTradePaid}},
      {5, true, kPayTradeWaiting, {kPayTradePaid}},
      {2, true, kPayTradeWaiting, {kPayTradeWaiting, kPayTradeWaiting, kPayTradeFailed}},
      {4, false, kPayTradeFailed, {kPayTradeFailed}},
  };
  auto gateway = MakeGateway();
  int sequence = 0;
  for (const auto& item : cases) {
    SCOPED_TRACE("payment code digit " + std::to_string(item.digit));
    // The counter keeps the sheet numbers apart: the first row gets 20240305100000001, the second
    // 20240305100000002. They keep their 17 digits up to nine rows.
    const std::string sheetNo = "2024030510000000" + std::to_string(++sequence);
    SetTrade(*gateway, sheetNo, "Coffee", 12.34, item.digit);
    CPayBillItem bill;
    int32_t state = -1;
    std::string error;
    EXPECT_EQ(PayTrade(*gateway, bill, state, error), item.payAccepted) << error;
    EXPECT_EQ(state, item.payState);
    if (item.payAccepted) {
      EXPECT_EQ(bill.SheetNo, sheetNo);
      EXPECT_DOUBLE_EQ(bill.Total, 12.34);
      EXPECT_FALSE(bill.OnlineTradeNo.empty());
    } else {
      EXPECT_EQ(error, "卡上的余额不足");  // the gateway's own message
    }
    for (size_t i = 0; i < item.queries.size(); ++i) {
      CQorvKeyValueContainer response;
      int32_t queried = -1;
      const bool paid = gateway->QueryOrder(sheetNo, response, error, queried, m_Clock.Now());
      EXPECT_EQ(queried, item.queries[i]) << "query " << i;
      // QueryOrder returns true for a paid order only. A waiting order gives false although the
      // query itself went through, and the difference shows in the state.
      EXPECT_EQ(paid, item.queries[i] == kPayTradePaid) << "query " << i;
      // A query that worked but found the order unpaid names the order's result, not "success".
      if (!paid) {
        EXPECT_EQ(error.find("成功"), std::string::npos) << error;
      }
      if (paid) {
        CPayBillItem queriedBill;
        gateway->FillBillFromQuery(response, queriedBill);
        EXPECT_EQ(queriedBill.SheetNo, sheetNo);
        EXPECT_DOUBLE_EQ(queriedBill.Payment, 12.34);
      }
    }
  }
}

// Digit 0 pays at once, so the point under test is that a reply for this merchant section gets
// through the verification inside Pay.
TEST_F(CUnionPaySimTest, RepliesOfTheChineseOwnerCertificateAreAccepted) {
  auto gateway = MakeGateway("Unionpay.ChineseOwner");
  SetTrade(*gateway, "20240305100000011", "Tea", 5, 0);
  CPayBillItem bill;
  int32_t state = -1;
  std::string error;
  EXPECT_TRUE(PayTrade(*gateway, bill, state, error)) << error;
  EXPECT_EQ(state, kPayTradePaid);
}

TEST_F(CUnionPaySimTest, CancelNamesTheOriginalByItsQueryId) {
  // The query id comes from the records when they hold it, else from a query of the order.
  CRecordedQueryIds records;
  auto gateway = MakeGateway();
  gateway->SetTradeRecords(&records);
  const std::string recorded = "20240305100000021";
  const std::string inHand = "20240305100000022";
  for (const std::string& sheetNo : {recorded, inHand}) {
    SCOPED_TRACE(sheetNo);
    // Digit 1 leaves both orders waiting, and they are cancelled from that state.
    SetTrade(*gateway, sheetNo, "Coffee", 8, 1);
    CQorvKeyValueContainer response;
    std::string error;
    ASSERT_TRUE(gateway->Pay(response, error)) << error;
    ASSERT_EQ(gateway->GetPayTradeState(response), kPayTradeWaiting);
    // Only the first order's id is recorded. For the second, GetOnlineTradeNo returns an empty
    // string and the cancel has to find the id by a query.
    if (sheetNo == recorded) records.QueryIds[sheetNo] = response.GetString("queryId");
  }
  for (const std::string& sheetNo : {recorded, inHand}) {
    SCOPED_TRACE(sheetNo);
    std::string error;
    EXPECT_TRUE(gateway->CancelOrder(sheetNo, error)) << error;
    CQorvKeyValueContainer response;
    int32_t state = -1;
    // After the cancel the query still gets an answer, but the order's own result is no longer a
    // waiting one, so the state turns to failed.
    EXPECT_FALSE(gateway->QueryOrder(sheetNo, response, error, state, m_Clock.Now()));
    EXPECT_EQ(state, kPayTradeFailed);
    EXPECT_EQ(response.GetString("origRespCode"), "01");
  }
  // One lookup for each cancel, in call order, misses included. Compared here, ahead of the next
  // cancel, so that an unknown order cannot change the list.
  EXPECT_EQ(records.Asked, (std::vector<std::string>{recorded, inHand}));

  // An order the gateway does not know has no query id: its query's answer is the error.
  std::string error;
  EXPECT_FALSE(gateway->CancelOrder("20240305100000099", error));
  EXPECT_EQ(error, "查无此交易");
}

TEST_F(CUnionPaySimTest, RefundNamesThePaidTradeAndFillsTheRefundRow) {
  auto gateway = MakeGateway();
  SetTrade(*gateway, "20240305100000031", "Coffee", 12.34, 0);
  CPayBillItem bill;
  int32_t state = -1;
  std::string error;
  ASSERT_TRUE(PayTrade(*gateway, bill, state, error)) << error;
  // Copied now because RefundOrder is given the same bill and writes the refund's own query id
  // over this one.
  const std::string paidQueryId = bill.OnlineTradeNo;

  // Times count in days, so 60.0 / 86400 is one minute. That fits the 1001 in the refund's sheet
  // number.
  m_Clock.SetNow(m_Clock.Now() + 60.0 / 86400);
  ASSERT_TRUE(gateway->RefundOrder("20240305100000031", paidQueryId, error, bill, "Spilt", 2.00,
                                   12.34, "20240305100100001"))
      << error;
  // The refund row keeps the original's query id in Remark, which is its link back to the payment.
  EXPECT_EQ(bill.Remark, paidQueryId);
  EXPECT_NE(bill.OnlineTradeNo, paidQueryId);
  EXPECT_FALSE(bill.OnlineTradeNo.empty());
  EXPECT_EQ(bill.SheetNo, "20240305100100001");
  EXPECT_EQ(bill.Subject, "Spilt");
  EXPECT_DOUBLE_EQ(bill.Payment, 2.00);

  // The paid trade as recorded: a refund beyond what is left is the gateway's refusal.
  CPayBillItem paid;
  paid.OnlineTradeNo = paidQueryId;
  // After the first refund 12.34 - 2.00 = 10.34 is left. The 11.00 asked for next is above that,
  // though still below the original total.
  paid.TradeTime = SimulatorTestNow();
  EXPECT_FALSE(gateway->RefundOrder("20240305100000031", paidQueryId, error, paid, "Again", 11.00,
                                    12.34, "20240305100100002"));
  EXPECT_NE(error.find("退货金额超过原交易可退金额"), std::string::npos) << error;
  // A refused refund must not fill the row, so the sheet number is still empty.
  EXPECT_EQ(paid.SheetNo, "");
}

TEST_F(CUnionPaySimTest, SettlementDayHasPaymentAndRefundRows) {
  auto gateway = MakeGateway();
  struct STrade {
    const char* terminal;
    const char* sheetNo;
    const char* subject;
    double price;
  };
  // One terminal id is too short and one too long, so the statement shows both being brought to
  // eight characters: 00000123 and 34567890.
  const STrade trades[] = {{"123", "20240305100000041", "Coffee", 12.34},
                           {"1234567890", "20240305100000042", "拿铁", 5}};
  std::string error;
  std::vector<std::string> queryIds;
  for (const auto& trade : trades) {
    gateway->TerminalStringId = trade.terminal;
    SetTrade(*gateway, trade.sheetNo, trade.subject, trade.price, 0);
    CPayBillItem bill;
    int32_t state = -1;
    ASSERT_TRUE(PayTrade(*gateway, bill, state, error)) << error;
    queryIds.push_back(bill.OnlineTradeNo);
  }
  // An hour after the payments but still on the same day, so the refund lands in the same
  // statement.
  m_Clock.SetNow(At(2024, 3, 5, 11));
  CPayBillItem refund;
  refund.OnlineTradeNo = queryIds[0];
  refund.TradeTime = SimulatorTestNow();
  ASSERT_TRUE(gateway->RefundOrder("20240305100000041", queryIds[0], error, refund, "Spilt", 2.00,
                                   12.34, "20240305110000001"))
      << error;

  CQorvOwningArray<CPayBillItem> bills;
  // The range ends at 23:59:59 because an end at the next midnight already counts as a second day
  // and is refused.
  ASSERT_TRUE(Statement(*gateway, bills, error, At(2024, 3, 5), At(2024, 3, 5, 23, 59, 59)))
      << error;
  ASSERT_EQ(bills.GetCount(), 3);
  // Rows are taken by position: the two payments in the order they were made, then the refund.
  const CPayBillItem& coffee = *bills.Get(0);
  EXPECT_EQ(coffee.SheetNo, "20240305100000041");
  EXPECT_EQ(coffee.OnlineTradeNo, queryIds[0]);
  EXPECT_EQ(coffee.Subject, "Coffee");
  EXPECT_EQ(coffee.TerminalStringId, "00000123");
  EXPECT_DOUBLE_EQ(coffee.Income, 12.34);
  EXPECT_DOUBLE_EQ(coffee.Total, 12.34);
  EXPECT_TRUE(coffee.HasAttribute(kTradeStatePending));
  EXPECT_EQ(CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", coffee.TradeTime),
            "2024-03-05 10:00:00");
  EXPECT_FALSE(coffee.CustomerName.empty());

  const CPayBillItem& latte = *bills.Get(1);
  EXPECT_EQ(latte.Subject, "拿铁");
  EXPECT_EQ(latte.TerminalStringId, "34567890");
  EXPECT_DOUBLE_EQ(latte.Payment, 5);

  const CPayBillItem& refunded = *bills.Get(2);
  EXPECT_EQ(refunded.SheetNo, "20240305110000001");
  EXPECT_EQ(refunded.OnlineTradeNo, refund.OnlineTradeNo);
  EXPECT_EQ(refunded.Subject, "Spilt");
  // A refund's amount stands in Outgo as a positive number and leaves Income at zero, the reverse
  // of a payment row.
  EXPECT_DOUBLE_EQ(refunded.Outgo, 2.00);
  EXPECT_DOUBLE_EQ(refunded.Income, 0);
  EXPECT_TRUE(refunded.HasAttribute(kTradeStateRefund));
  EXPECT_FALSE(refunded.HasAttribute(kTradeStatePending));
}

TEST_F(CUnionPaySimTest, StatementRangesBeyondOneDayOfThisYearAreRefused) {
  auto gateway = MakeGateway();
  struct SCase {
    double start;
    double end;
    const char* message;
  };
  // The first two rows touch more than one day, the first by its midnight end alone. The third is
  // a single full day, but in 2023 while the clock stands in 2024.
  const SCase cases[] = {
      {At(2024, 3, 5), At(2024, 3, 6), "Get bill failed,can only query one day bill."},
      {At(2024, 3, 4), At(2024, 3, 6, 12), "Get bill failed,can only query one day bill."},
      {At(2023, 3, 5), At(2023, 3, 5, 23, 59, 59),
       "Get bill failed,can only query current year bill."},
      // A day without trades has no file: the gateway's own answer.
      {At(2024, 3, 4), At(2024, 3, 4, 23, 59, 59), "文件不存在"},
  };
  for (const auto& item : cases) {
    CQorvOwningArray<CPayBillItem> bills;
    bills.Add(new CPayBillItem);  // an earlier result must not survive
    std::string error;
    EXPECT_FALSE(Statement(*gateway, bills, error, item.start, item.end)) << item.message;
    EXPECT_EQ(error, item.message);
    EXPECT_EQ(bills.GetCount(), 0) << item.message;
  }
}

TEST_F(CUnionPaySimTest, RepliesThatFailVerificationAreNotUsed) {
  auto gateway = MakeGateway();
  CQorvKeyValueContainer response;
  std::string error;
  // The simulator breaks the signature of this payment code.
  SetTrade(*gateway, "20240305100000051", "Coffee", 3, 8);
  EXPECT_FALSE(gateway->Pay(response, error));
  EXPECT_EQ(error, "Verify sign failed,please be sure the keys in options is correct.");
  // The fields of a reply that failed the check are dropped, so a caller cannot act on them by
  // mistake.
  EXPECT_TRUE(response.IsEmpty());

  SetTrade(*gateway, "20240305100000052", "Coffee", 3, 0);
  SGatewaysimFaults garbage;
  // Set after the first payment, since garbled replies would hide the broken signature tested
  // there. What arrives now has no signature field, so the check ends at its first step.
  garbage.GarbageEvery = 1;
  SetFaults(garbage);
  EXPECT_FALSE(gateway->Pay(response, error));
  EXPECT_EQ(error, "Verify sign failed,the response signature is empty.");
  EXPECT_TRUE(response.IsEmpty());
}

TEST_F(CUnionPaySimTest, CertificateOfAnotherOwnerIsRefusedBeforeAnySignatureCheck) {
  auto gateway = MakeGateway();
  SetTrade(*gateway, "20240305100000061", "Coffee", 3, 0);
  CQorvKeyValueContainer response;
  std::string error;
  ASSERT_TRUE(gateway->Pay(response, error)) << error;
  // The untouched reply has to pass first. The refusal further down can then come only from the
  // exchanged certificate.
  ASSERT_TRUE(gateway->VerifyReply(response, error)) << error;

  // The gateway's genuine reply with another owner's certificate, which neither chains to the
  // configured certificates nor made the signature.
  EVP_PKEY* key = TestPki::SharedRsaKey(1024, 40);
  TestPki::CertPlan plan;
  plan.subject = {{"C", "CN"}, {"CN", "041@Z12@00040001:SIGN@00000001"}};
  plan.key = key;
  const CQorvX509 other = TestPki::MakeCert(plan);
  response.SetValue("signPubKeyCert", TestPki::CertPem(other.get()));
  // The chain and the signature are wrong as well, so the message shows that the owner name is
  // checked before both.
  EXPECT_FALSE(gateway->VerifyReply(response, error));
  EXPECT_EQ(error, "The certificate owner name incorrect.");
}

TEST_F(CUnionPaySimTest, GatewayCertificateOutsideTheConfiguredChainIsRefused) {
  auto gateway = MakeGateway();
  // Trust another authority than the one that issued the gateway's certificate.
  const CQorvX509 foreignRoot =
      TestPki::MakeRootCert("Foreign Root", TestPki::SharedRsaKey(1024, 41));
  // MakeGateway has already loaded the simulator's certificates. The root is replaced through its
  // option and a second LoadKeys, while the middle one is emptied in the option and also cleared
  // in RsaCrypt, so that no loaded copy can complete the chain.
  gateway->RootCert = TestPki::CertPem(foreignRoot.get());
  gateway->MiddleCert.clear();
  std::string error;
  ASSERT_TRUE(gateway->LoadKeys(false, error)) << error;
  gateway->RsaCrypt.MiddleCert().Clear();
  SetTrade(*gateway, "20240305100000071", "Coffee", 3, 0);
  CQorvKeyValueContainer response;
  EXPECT_FALSE(gateway->Pay(response, error));
  EXPECT_EQ(error, "Verify certificate chains failed.");
  EXPECT_TRUE(response.IsEmpty());
}
