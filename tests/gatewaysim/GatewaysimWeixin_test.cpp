/*
 * Plays a WeChat Pay merchant against a running simulator and checks the replies to paying,
 * querying, refunding and reversing, and the text of the daily bill. Pay, Query and Refund fill in
 * their fields and hand them to CallWeixin, which returns the reply's fields together with the
 * result of the sign check. The order number ties the calls together: the simulator remembers
 * orders, so later steps of a test rest on earlier ones. One test needs no simulator and calls the
 * signing function directly with known values.
 */
#include "gatewaysim/GatewaysimWeixin.h"
#include "gatewaysim/GatewaysimCrypto.h"
#include "tests/gatewaysim/GatewaysimTestSupport.h"

#include <openssl/evp.h>
#include <tinyxml2.h>

#include <functional>

namespace {

class GatewaysimWeixinTest : public CSimulatorTest {
 protected:
  using SReply = SWeixinReply;

  // With an empty attach and Chinese text in body, a payment also checks that both sides leave
  // empty values out of the sign and build it over the same bytes.
  SReply Pay(const std::string& orderNo, const std::string& code, const std::string& cents = "1000",
             bool hmac = false) {
    return CallWeixin("WeixinPayInterfaceUrl",
                      {{"device_info", "T0001"},
                       {"body", "Coffee 咖啡"},
                       {"attach", ""},
                       {"auth_code", code},
                       {"out_trade_no", orderNo},
                       {"spbill_create_ip", "127.0.0.1"},
                       {"total_fee", cents}},
                      hmac);
  }

  SReply Query(const std::string& orderNo) {
    return CallWeixin("WeixinQueryOrderInterfaceUrl", {{"out_trade_no", orderNo}});
  }

  // total has to repeat the amount of the order, or the answer is REFUND_FEE_MISMATCH. Its default
  // fits the default amount of Pay; for an order of another amount it must be passed.
  SReply Refund(const std::string& orderNo, const std::string& refundNo, const std::string& cents,
                const std::string& total = "1000") {
    return CallWeixin("WeixinRefundInterfaceUrl", {{"out_trade_no", orderNo},
                                                   {"out_refund_no", refundNo},
                                                   {"total_fee", total},
                                                   {"refund_fee", cents},
                                                   {"op_user_id", "7"}});
  }
};

TEST(GatewaysimWeixinSignTest, SignMatchesThePublishedExamples) {
  // The example of the WeChat Pay v2 signing documentation.
  const GatewaysimFields fields = {{"appid", "wxd930ea5d5a258f4f"},
                                   {"mch_id", "10000100"},
                                   {"device_info", "1000"},
                                   {"body", "test"},
                                   {"nonce_str", "ibuaiVcKdpRxkhJA"},
                                   {"attach", ""},
                                   {"sign", "ignored"}};
  const std::string key = "192006250b4c09247ec02edce69f6a2d";
  // Pins the simulator's signing to fixed results, where the other tests compare it with the
  // tests' own. The empty attach and the old sign have to drop out of the signed text, or neither
  // value would match.
  EXPECT_EQ(CGatewaysimWeixin::Sign(fields, key, false), "9A0A8659F005D6984697E2CA0A9CF3B7");
  EXPECT_EQ(CGatewaysimWeixin::Sign(fields, key, true),
            "6A9AE1657590FD6257D693A078E1C3E4BB6BA4DC30B23E0EE2496E54170DACD6");
}

TEST_F(GatewaysimWeixinTest, CorrectlySignedPaymentIsAcceptedAndSignedTheSameWay) {
  for (const bool hmac : {false, true}) {
    SCOPED_TRACE(hmac ? "HMAC-SHA256" : "MD5");
    const std::string orderNo = NewOrderNo();
    SReply reply = Pay(orderNo, PaymentCode(0), "1234", hmac);
    EXPECT_EQ(reply.Fields["return_code"], "SUCCESS");
    EXPECT_EQ(reply.Fields["result_code"], "SUCCESS");
    EXPECT_EQ(reply.Fields["out_trade_no"], orderNo);
    EXPECT_EQ(reply.Fields["total_fee"], "1234");
    EXPECT_EQ(reply.Fields["cash_fee"], "1234");
    EXPECT_EQ(reply.Fields["time_end"], "20240305100000");
    EXPECT_EQ(reply.Fields["transaction_id"].size(), 28u);
    EXPECT_FALSE(reply.Fields["openid"].empty());
    EXPECT_TRUE(reply.SignValid);
  }
}

TEST_F(GatewaysimWeixinTest, WronglySignedRequestIsRefusedWithASignError) {
  // The first case leaves a sign that was right for 100 but not for 1. The second signs the
  // untouched fields again, so the key alone is wrong.
  const std::vector<std::pair<const char*, std::function<void(TestFields&)>>> tamperings = {
      {"amount changed after signing", [](TestFields& f) { f["total_fee"] = "1"; }},
      {"signed with another key",
       [](TestFields& f) { f["sign"] = WeixinSign(f, "0123456789abcdef0123456789abcdef", false); }},
      {"no sign", [](TestFields& f) { f.erase("sign"); }},
  };
  for (const auto& [name, tamper] : tamperings) {
    SCOPED_TRACE(name);
    const std::string orderNo = NewOrderNo();
    SReply reply = CallWeixin("WeixinPayInterfaceUrl",
                              {{"body", "Tea"},
                               {"auth_code", PaymentCode(0)},
                               {"out_trade_no", orderNo},
                               {"spbill_create_ip", "127.0.0.1"},
                               {"total_fee", "100"}},
                              false, tamper);
    EXPECT_EQ(reply.Fields["return_code"], "FAIL");
    EXPECT_EQ(reply.Fields["return_msg"], "签名错误");
    // This refusal comes without a sign, so SignValid is not checked. count is used because []
    // would insert the missing field.
    EXPECT_EQ(reply.Fields.count("sign"), 0u);
    EXPECT_EQ(Query(orderNo).Fields["err_code"], "ORDERNOTEXIST");
  }
}

TEST_F(GatewaysimWeixinTest, EachPaymentCodeOutcomeAnswersPayAndLaterQueries) {
  struct SCase {
    int Digit;  // -1: a code that is no payment code at all
    const char* ResultCode;
    const char* ErrCode;
    bool Delivered;
    bool SignValid;
    std::vector<const char*> TradeStates;
  };
  // TradeStates holds the answers to successive queries; a waiting order reports USERPAYING twice
  // and settles at the third. With digits 5, 7 and 8 the pay call brings SYSTEMERROR, no reply or
  // a sign that does not verify, yet the order is paid. Digits 3 and -1 leave an order that is
  // NOTPAY, while 4 and 9 end in PAYERROR.
  const std::vector<SCase> cases = {
      {0, "SUCCESS", "", true, true, {"SUCCESS"}},
      {1, "FAIL", "USERPAYING", true, true, {"USERPAYING", "USERPAYING", "SUCCESS"}},
      {2, "FAIL", "USERPAYING", true, true, {"USERPAYING", "USERPAYING", "CLOSED"}},
      {3, "FAIL", "AUTHCODEEXPIRE", true, true, {"NOTPAY"}},
      {4, "FAIL", "NOTENOUGH", true, true, {"PAYERROR"}},
      {5, "FAIL", "SYSTEMERROR", true, true, {"SUCCESS"}},
      {6, "SUCCESS", "", true, true, {"SUCCESS"}},
      {7, "", "", false, false, {"SUCCESS"}},
      {8, "SUCCESS", "", true, false, {"SUCCESS"}},
      {9, "FAIL", "BANKERROR", true, true, {"PAYERROR"}},
      {-1, "FAIL", "AUTH_CODE_INVALID", true, true, {"NOTPAY"}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE("last digit " + std::to_string(item.Digit));
    const std::string orderNo = NewOrderNo();
    NewConnection();
    SReply pay = Pay(orderNo, item.Digit < 0 ? "13x" : PaymentCode(item.Digit));
    EXPECT_EQ(pay.Http.Delivered, item.Delivered);
    if (item.Delivered) {
      // A declined payment still has SUCCESS here, because the request itself was in order; the
      // decline stands in result_code and err_code.
      EXPECT_EQ(pay.Fields["return_code"], "SUCCESS");
      EXPECT_EQ(pay.Fields["result_code"], item.ResultCode);
      EXPECT_EQ(pay.Fields["err_code"], item.ErrCode);
      EXPECT_EQ(pay.SignValid, item.SignValid);
    }
    EXPECT_EQ(pay.Http.Seconds >= kSimulatorSlowReplyMs / 1000.0, item.Digit == 6);
    for (const char* state : item.TradeStates) {
      SReply query = Query(orderNo);
      EXPECT_TRUE(query.SignValid);
      EXPECT_EQ(query.Fields["result_code"], "SUCCESS");
      EXPECT_EQ(query.Fields["trade_state"], state);
    }
  }
}

TEST_F(GatewaysimWeixinTest, RefundsUpToThePaymentAndRefusesMore) {
  const std::string orderNo = NewOrderNo();
  Pay(orderNo, PaymentCode(0), "1000");
  SReply refund = Refund(orderNo, "R1", "400");
  EXPECT_EQ(refund.Fields["result_code"], "SUCCESS");
  EXPECT_EQ(refund.Fields["refund_fee"], "400");
  EXPECT_EQ(refund.Fields["out_refund_no"], "R1");
  EXPECT_FALSE(refund.Fields["refund_id"].empty());
  EXPECT_TRUE(refund.SignValid);

  struct SRefusal {
    const char* RefundNo;
    const char* Cents;
    const char* Total;
    const char* ReturnCode;
    const char* ErrCode;
  };
  // These run with 400 of 1000 refunded. 700 exceeds the remaining 600, while 1200 exceeds the
  // whole order and fails already in return_code. 500 would fit, but R1 stands for 400.
  const std::vector<SRefusal> refusals = {
      {"R2", "700", "1000", "SUCCESS", "INVALID_REQUEST"},      // above what is left
      {"R2", "1200", "1000", "FAIL", ""},                       // above the order total
      {"R2", "100", "999", "SUCCESS", "REFUND_FEE_MISMATCH"},   // wrong order total
      {"R1", "500", "1000", "SUCCESS", "REFUND_FEE_MISMATCH"},  // retry with another amount
  };
  for (const auto& item : refusals) {
    SCOPED_TRACE(std::string(item.RefundNo) + " " + item.Cents + "/" + item.Total);
    refund = Refund(orderNo, item.RefundNo, item.Cents, item.Total);
    EXPECT_EQ(refund.Fields["return_code"], item.ReturnCode);
    EXPECT_NE(refund.Fields["result_code"], "SUCCESS");
    EXPECT_EQ(refund.Fields["err_code"], item.ErrCode);
  }
  // Exactly the rest (1000 - 400), which also shows that the refusals above took nothing.
  EXPECT_EQ(Refund(orderNo, "R3", "600").Fields["result_code"], "SUCCESS");
  refund = Refund(orderNo, "R4", "1");
  EXPECT_EQ(refund.Fields["err_code"], "ERROR");
  EXPECT_EQ(refund.Fields["err_code_des"], "订单已全额退款");
  EXPECT_EQ(Query(orderNo).Fields["trade_state"], "REFUND");
}

TEST_F(GatewaysimWeixinTest, ReverseRevokesUntilARefundWasMade) {
  const std::string waiting = NewOrderNo();
  Pay(waiting, PaymentCode(1));
  SReply reverse = CallWeixin("WeixinCancelOrderInterfaceUrl", {{"out_trade_no", waiting}});
  EXPECT_EQ(reverse.Fields["result_code"], "SUCCESS");
  EXPECT_EQ(reverse.Fields["recall"], "N");
  EXPECT_EQ(Query(waiting).Fields["trade_state"], "REVOKED");
  // Even a code that would pay at once cannot revive the number of a reversed order.
  EXPECT_EQ(Pay(waiting, PaymentCode(0)).Fields["err_code"], "ORDERREVERSED");

  const std::string refunded = NewOrderNo();
  Pay(refunded, PaymentCode(0));
  // A refund of 100 out of 1000 is enough to block the reverse.
  Refund(refunded, "R1", "100");
  EXPECT_EQ(
      CallWeixin("WeixinCancelOrderInterfaceUrl", {{"out_trade_no", refunded}}).Fields["err_code"],
      "TRADE_ERROR");
  EXPECT_EQ(
      CallWeixin("WeixinCancelOrderInterfaceUrl", {{"out_trade_no", "none"}}).Fields["err_code"],
      "ORDERNOTEXIST");
}

TEST_F(GatewaysimWeixinTest, ReverseAndRefundRequireTheMerchantCertificate) {
  const std::string orderNo = NewOrderNo();
  NewConnection(false);
  // Paying and asking need no certificate.
  EXPECT_EQ(Pay(orderNo, PaymentCode(0)).Fields["result_code"], "SUCCESS");
  EXPECT_EQ(Query(orderNo).Fields["trade_state"], "SUCCESS");
  // Both calls are sent, in this order, before the loop body first runs. reply is a copy because
  // the list's elements are const and [] on a map needs a non-const one.
  for (SReply reply : {Refund(orderNo, "R1", "100"),
                       CallWeixin("WeixinCancelOrderInterfaceUrl", {{"out_trade_no", orderNo}})}) {
    EXPECT_EQ(reply.Fields["return_code"], "FAIL");
    EXPECT_EQ(reply.Fields["return_msg"], "请求未携带商户API证书");
  }
  // A certificate of an authority the simulator does not know ends the handshake.
  using namespace GatewaysimCrypto;
  const KeyPtr key = GenerateEcKey();
  // The certificate names the right merchant number, so the name cannot be the reason for the
  // refusal. It is made from the new key, without the simulator's CA.
  const CertPtr foreign =
      IssueCertificate({{{"CN", Material("Weixin", "merchant_string_id")}}, false, "", 30},
                       key.get(), nullptr, key.get());
  // First the new client, then its certificate: NewConnection replaces m_Client, so a certificate
  // set before it would be lost.
  NewConnection(false);
  m_Client->SetClientCertificate(MakePkcs12(key.get(), foreign.get(), {}, "pw", "foreign"), "pw");
  EXPECT_FALSE(Refund(orderNo, "R1", "100").Http.Delivered);
  NewConnection();
  // The same refund passes once the merchant's certificate is presented, so the certificate was
  // what the earlier attempts lacked.
  EXPECT_EQ(Refund(orderNo, "R1", "100").Fields["result_code"], "SUCCESS");
  EXPECT_EQ(Query(orderNo).Fields["trade_state"], "REFUND");
}

TEST_F(GatewaysimWeixinTest, StatementOfADayListsPaymentsAndRefundsWithASummary) {
  const std::string first = NewOrderNo();
  const std::string second = NewOrderNo();
  const std::string transaction = Pay(first, PaymentCode(0), "1000").Fields["transaction_id"];
  m_Clock.SetNow(SimulatorTestNow() + 1.0 / 24);
  Pay(second, PaymentCode(0), "250");
  m_Clock.SetNow(SimulatorTestNow() + 2.0 / 24);
  const std::string refundId = Refund(first, "R1", "400").Fields["refund_id"];

  SReply bill =
      CallWeixin("WeixinGetBillInterfaceUrl",
                 {{"device_info", "T0001"}, {"bill_date", "20240305"}, {"bill_type", "ALL"}});
  std::vector<std::string> lines;
  // A bill is plain text and not XML, so the raw body is cut at CRLF. The last line needs its CRLF
  // too, or the assertion fails.
  for (size_t start = 0, end; start < bill.Http.Body.size(); start = end + 2) {
    end = bill.Http.Body.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << bill.Http.Body;
    lines.push_back(bill.Http.Body.substr(start, end - start));
  }
  // A heading, three rows, the summary's heading and the summary, so the rows stand at 1 to 3 and
  // the summary at 5.
  ASSERT_EQ(lines.size(), 6u) << bill.Http.Body;
  EXPECT_EQ(lines[0].rfind("交易时间,", 0), 0u);
  // Splits a row at its commas and takes the leading backquote off each value. There is no
  // quoting, so a comma inside a value would shift the columns after it. EXPECT is used because a
  // fatal ASSERT needs a function that returns void.
  const auto fields = [](const std::string& line) {
    std::vector<std::string> items;
    for (size_t start = 0;;) {
      const size_t comma = line.find(',', start);
      std::string item = line.substr(start, comma - start);
      EXPECT_EQ(item.rfind('`', 0), 0u) << line;
      items.push_back(item.substr(1));
      if (comma == std::string::npos) return items;
      start = comma + 1;
    }
  };
  struct SRow {
    std::string Time, TradeNo, OrderNo, State, Settled, RefundId, RefundNo, Refunded;
  };
  // Cents turn into amounts with two decimals: 1000 becomes 10.00 and 250 becomes 2.50. The refund
  // has a row of its own, while the row of its payment keeps SUCCESS. An empty TradeNo is not
  // compared.
  const std::vector<SRow> expected = {
      {"2024-03-05 10:00:00", transaction, first, "SUCCESS", "10.00", "0", "0", "0.00"},
      {"2024-03-05 11:00:00", "", second, "SUCCESS", "2.50", "0", "0", "0.00"},
      {"2024-03-05 12:00:00", transaction, first, "REFUND", "0.00", refundId, "R1", "4.00"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(lines[i + 1]);
    const std::vector<std::string> row = fields(lines[i + 1]);
    ASSERT_GT(row.size(), 20u);
    EXPECT_EQ(row[0], expected[i].Time);
    if (!expected[i].TradeNo.empty()) {
      EXPECT_EQ(row[5], expected[i].TradeNo);
    }
    EXPECT_EQ(row[6], expected[i].OrderNo);
    EXPECT_EQ(row[9], expected[i].State);
    EXPECT_EQ(row[12], expected[i].Settled);
    EXPECT_EQ(row[13], "0.00");
    EXPECT_EQ(row[14], expected[i].RefundId);
    EXPECT_EQ(row[15], expected[i].RefundNo);
    EXPECT_EQ(row[16], expected[i].Refunded);
    EXPECT_EQ(row[17], "0.00");
    // Refund sends no body, so its row has to take the text from the payment.
    EXPECT_EQ(row[20], "Coffee 咖啡");
  }
  EXPECT_EQ(lines[4].rfind("总交易单数,", 0), 0u);
  const std::vector<std::string> summary = fields(lines[5]);
  ASSERT_EQ(summary.size(), 7u);
  // The count includes the refund. 12.50 is 10.00 + 2.50; the refund is not deducted from it but
  // stands in the next column.
  EXPECT_EQ(summary[0], "3");
  EXPECT_EQ(summary[1], "12.50");
  EXPECT_EQ(summary[2], "4.00");

  TestFields error;
  // A day without transactions is answered with a FAIL in XML instead of an empty bill, and its
  // code stands in error_code, not in err_code.
  bill = CallWeixin("WeixinGetBillInterfaceUrl", {{"bill_date", "20240304"}, {"bill_type", "ALL"}});
  ASSERT_TRUE(XmlFields(bill.Http.Body, error));
  EXPECT_EQ(error["return_code"], "FAIL");
  EXPECT_EQ(error["return_msg"], "No Bill Exist");
  EXPECT_EQ(error["error_code"], "20002");
  bill = CallWeixin("WeixinGetBillInterfaceUrl", {{"bill_date", "2024-03-05"}});
  EXPECT_EQ(bill.Fields["return_msg"], "invalid bill_date");
}

}  // namespace
