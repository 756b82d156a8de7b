/*
 * Plays an Alipay merchant against the gateway simulator and checks the replies as well as the
 * state they leave behind. Call is the common path for open-platform methods: it signs the fields,
 * posts them, cuts the response object out of the reply and checks its sign; Pay, Query and Refund
 * only supply business fields. AccountLog talks to the separate XML service, which has its own
 * signing rule. Orders live on in the simulator, so the calls of a test build on each other, and
 * the last digit of a payment code picks its outcome.
 */
#include "tests/gatewaysim/GatewaysimTestSupport.h"

#include <openssl/evp.h>
#include <tinyxml2.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace {

using Json = nlohmann::ordered_json;

// Without a response object Node stays null and both flags stay false. HasSign is kept apart from
// SignValid because a refusal can come with no sign at all, which is not the same as a wrong one.
struct SAlipayReply {
  STestResponse Http;
  Json Node;  // the response object, null when the reply has none
  bool HasSign = false;
  bool SignValid = false;
};

class GatewaysimAlipayTest : public CSimulatorTest {
 protected:
  // The key length picks the digest for signing requests and for checking replies: SHA-256 for
  // 2048 bits, otherwise SHA-1. Call chooses sign_type by the same test, so the two must change
  // together.
  const EVP_MD* DigestOf(const std::string& section) const {
    return Material(section, "rsa_bit_len") == "2048" ? EVP_sha256() : EVP_sha1();
  }

  // A signed open-platform call; `tamper` may change the fields after they were signed.
  SAlipayReply Call(const std::string& method, const Json& biz,
                    const std::string& section = "Alipay",
                    const std::function<void(TestFields&)>& tamper = {}) {
    // sign_type belongs to the signed text here. The timestamp is fixed and does not follow
    // m_Clock: calls made after a test has moved the clock are still accepted, and the movements
    // are dated by the clock.
    TestFields fields = {{"method", method},
                         {"app_id", Material(section, "app_string_id")},
                         {"charset", "utf-8"},
                         {"sign_type", Material(section, "rsa_bit_len") == "2048" ? "RSA2" : "RSA"},
                         {"timestamp", "2024-03-05 10:00:00"},
                         {"version", "1.0"},
                         {"biz_content", biz.dump()}};
    fields["sign"] = TestCrypto::SignBase64(MaterialFile(section, "local_private_key_file"),
                                            DigestOf(section), TestSignString(fields, {"sign"}));
    // Runs after signing, so a change made here leaves the sign stale unless the function computes
    // a new one.
    if (tamper) tamper(fields);
    SAlipayReply reply;
    reply.Http = m_Client->PostMultipart(Url("AlipayPayInterfaceUrl"),
                                         TestPairs(fields.begin(), fields.end()));
    // The response member is named after the method: alipay.trade.pay becomes
    // alipay_trade_pay_response.
    std::string node = method;
    for (char& c : node)
      if (c == '.') c = '_';
    node += "_response";
    // The sign covers the response object's text exactly as sent, so it is cut from the body
    // unparsed. Parsing and dumping it again could change spacing or escapes and make a valid sign
    // fail.
    const std::string raw = RawJsonMember(reply.Http.Body, node);
    if (raw.empty()) return reply;
    reply.Node = Json::parse(raw);
    const Json whole = Json::parse(reply.Http.Body);
    reply.HasSign = whole.contains("sign");
    if (reply.HasSign)
      reply.SignValid =
          TestCrypto::VerifyBase64(MaterialFile(section, "remote_public_key_file"),
                                   DigestOf(section), raw, whole["sign"].get<std::string>());
    return reply;
  }

  SAlipayReply Pay(const std::string& orderNo, const std::string& code,
                   const std::string& amount = "10.00", const std::string& section = "Alipay") {
    return Call("alipay.trade.pay",
                {{"out_trade_no", orderNo},
                 {"scene", "bar_code"},
                 {"auth_code", code},
                 {"total_amount", amount},
                 {"undiscountable_amount", "0.00"},
                 {"discountable_amount", amount},
                 {"subject", "Coffee 咖啡"},
                 {"store_id", "S01"},
                 {"terminal_id", "T0001"}},
                section);
  }

  // Asks with the "Alipay" section's app, so it fits orders paid with Pay's default section.
  SAlipayReply Query(const std::string& orderNo) {
    return Call("alipay.trade.query", {{"out_trade_no", orderNo}});
  }

  // requestNo identifies the refund: the same number again is a retry, a new number is a further
  // refund.
  SAlipayReply Refund(const std::string& tradeNo, const std::string& amount,
                      const std::string& requestNo) {
    return Call("alipay.trade.refund", {{"trade_no", tradeNo},
                                        {"refund_amount", amount},
                                        {"out_request_no", requestNo},
                                        {"refund_reason", "broken cup"}});
  }

  // account.page.query, signed by the partner's RSA2 key; `partner` empty means the real one.
  STestResponse AccountLog(const std::string& start, const std::string& end,
                           const std::string& pageSize = "", bool breakSign = false) {
    // Unlike in Call, sign and sign_type are both added after the text has been signed, so neither
    // is part of it.
    TestFields fields = {
        {"service", "account.page.query"}, {"partner", Material("Alipay", "merchant_string_id")},
        {"_input_charset", "utf-8"},       {"page_no", "1"},
        {"gmt_start_time", start},         {"gmt_end_time", end}};
    if (!pageSize.empty()) fields["page_size"] = pageSize;
    std::string sign = TestCrypto::SignBase64(MaterialFile("Alipay", "local_private_key_file"),
                                              EVP_sha256(), TestSignString(fields, {}));
    // Changes the end time after signing. It differs by one second from the 23:59:59 that the
    // tests pass, which is enough to make the sign wrong.
    if (breakSign) fields["gmt_end_time"] = "2024-03-05 23:59:58";
    fields["sign"] = sign;
    fields["sign_type"] = "RSA2";
    return m_Client->PostMultipart(Url("AlipayBillInterfaceUrl"),
                                   TestPairs(fields.begin(), fields.end()));
  }
};

// A missing member reads as an empty string, and so does one asked of a null Node, so a reply
// without a response object fails the comparison instead of throwing. A member that is not a
// string does throw.
std::string Text(const Json& node, const char* name) {
  return node.contains(name) ? node[name].get<std::string>() : std::string();
}

TEST_F(GatewaysimAlipayTest, CorrectlySignedPaymentIsAcceptedAndTheReplySignedByTheAppsAlgorithm) {
  for (const std::string section : {"Alipay", "Alipay.RSA1024"}) {
    SCOPED_TRACE(section);
    const std::string orderNo = NewOrderNo();
    const SAlipayReply reply = Pay(orderNo, PaymentCode(0), "12.34", section);
    ASSERT_TRUE(reply.Http.Delivered);
    EXPECT_EQ(Text(reply.Node, "code"), "10000");
    EXPECT_EQ(Text(reply.Node, "out_trade_no"), orderNo);
    EXPECT_EQ(Text(reply.Node, "total_amount"), "12.34");
    EXPECT_EQ(Text(reply.Node, "receipt_amount"), "12.34");
    EXPECT_EQ(Text(reply.Node, "gmt_payment"), "2024-03-05 10:00:00");
    EXPECT_EQ(Text(reply.Node, "trade_no").size(), 28u);
    EXPECT_TRUE(reply.SignValid);
    // The reply is signed with the digest of the app's key length and no other.
    const Json whole = Json::parse(reply.Http.Body);
    // The digest that this section does not use: SHA-1 for the 2048-bit key, SHA-256 for the
    // other. The reply's sign must fail with it.
    const EVP_MD* other = section == "Alipay" ? EVP_sha1() : EVP_sha256();
    EXPECT_FALSE(TestCrypto::VerifyBase64(
        MaterialFile(section, "remote_public_key_file"), other,
        RawJsonMember(reply.Http.Body, "alipay_trade_pay_response"), whole["sign"]));
  }
}

TEST_F(GatewaysimAlipayTest, WronglySignedRequestIsRefusedAsInvalidSignatureWithoutSign) {
  const std::string foreignKey = MaterialFile("Alipay.RSA1024", "local_private_key_file");
  // The first function leaves the sign stale. The other two sign again after the change, one with
  // a key that is not this app's, one with SHA-1 although the app uses RSA2, so each reaches the
  // refusal by a different way.
  const std::vector<std::pair<const char*, std::function<void(TestFields&)>>> tamperings = {
      {"amount changed after signing",
       [](TestFields& f) {
         std::string& biz = f["biz_content"];
         // The request below leaves out Pay's discountable_amount, so 10.00 stands only in
         // total_amount and find hits the amount that is charged.
         biz.replace(biz.find("10.00"), 5, "99.00");
       }},
      {"signed by another key",
       [&](TestFields& f) {
         f["sign"] = TestCrypto::SignBase64(foreignKey, EVP_sha256(), TestSignString(f, {"sign"}));
       }},
      {"sign type of the other algorithm",
       [&](TestFields& f) {
         // Has to be set before signing, because the signed text includes it. The request is then
         // consistent in itself and only the algorithm is wrong for this app.
         f["sign_type"] = "RSA";
         f["sign"] = TestCrypto::SignBase64(MaterialFile("Alipay", "local_private_key_file"),
                                            EVP_sha1(), TestSignString(f, {"sign"}));
       }},
  };
  for (const auto& [name, tamper] : tamperings) {
    SCOPED_TRACE(name);
    const std::string orderNo = NewOrderNo();
    const SAlipayReply reply = Call("alipay.trade.pay",
                                    {{"out_trade_no", orderNo},
                                     {"scene", "bar_code"},
                                     {"auth_code", PaymentCode(0)},
                                     {"total_amount", "10.00"},
                                     {"subject", "Tea"}},
                                    "Alipay", tamper);
    EXPECT_EQ(Text(reply.Node, "code"), "40002");
    EXPECT_EQ(Text(reply.Node, "msg"), "Invalid Arguments");
    EXPECT_EQ(Text(reply.Node, "sub_code"), "isv.invalid-signature");
    EXPECT_FALSE(reply.HasSign);
    // A correctly signed query shows that the refused payment created no order.
    EXPECT_EQ(Text(Query(orderNo).Node, "sub_code"), "ACQ.TRADE_NOT_EXIST");
  }
}

TEST_F(GatewaysimAlipayTest, EachPaymentCodeOutcomeAnswersPayAndLaterQueries) {
  struct SCase {
    int Digit;  // -1: a code that is no payment code at all
    const char* PayCode;
    const char* PaySubCode;
    bool Delivered;
    bool SignValid;
    std::vector<const char*> Queries;  // trade_status, or the sub_code of a failed query
  };
  // What pay answers and what becomes of the trade are separate. Digits 5, 7 and 8 give an unknown
  // error, no reply and a wrong sign, yet queries find the trade paid. Digits 1 and 2 wait for two
  // queries and are paid or closed at the third. After 3, 4, 9 and the malformed code no trade
  // exists.
  const std::vector<SCase> cases = {
      {0, "10000", "", true, true, {"TRADE_SUCCESS"}},
      {1, "10003", "", true, true, {"WAIT_BUYER_PAY", "WAIT_BUYER_PAY", "TRADE_SUCCESS"}},
      {2, "10003", "", true, true, {"WAIT_BUYER_PAY", "WAIT_BUYER_PAY", "TRADE_CLOSED"}},
      {3, "40004", "ACQ.PAYMENT_AUTH_CODE_INVALID", true, true, {"ACQ.TRADE_NOT_EXIST"}},
      {4, "40004", "ACQ.BUYER_BALANCE_NOT_ENOUGH", true, true, {"ACQ.TRADE_NOT_EXIST"}},
      {5, "20000", "isp.unknow-error", true, true, {"TRADE_SUCCESS"}},
      {6, "10000", "", true, true, {"TRADE_SUCCESS"}},
      {7, "", "", false, false, {"TRADE_SUCCESS"}},
      {8, "10000", "", true, false, {"TRADE_SUCCESS"}},
      {9, "40004", "ACQ.SYSTEM_ERROR", true, true, {"ACQ.TRADE_NOT_EXIST"}},
      {-1, "40004", "ACQ.PAYMENT_AUTH_CODE_INVALID", true, true, {"ACQ.TRADE_NOT_EXIST"}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE("last digit " + std::to_string(item.Digit));
    const std::string orderNo = NewOrderNo();
    // Each case starts on its own connection, so that whatever one outcome did to it, such as the
    // missing reply of digit 7, does not carry over to the next.
    NewConnection();
    const SAlipayReply pay = Pay(orderNo, item.Digit < 0 ? "28A1234" : PaymentCode(item.Digit));
    EXPECT_EQ(pay.Http.Delivered, item.Delivered);
    if (item.Delivered) {
      EXPECT_EQ(Text(pay.Node, "code"), item.PayCode);
      EXPECT_EQ(Text(pay.Node, "sub_code"), item.PaySubCode);
      EXPECT_EQ(pay.SignValid, item.SignValid);
    }
    // Compares two conditions: digit 6 must take at least kSimulatorSlowReplyMs and the others
    // less, so an unexpected delay elsewhere fails as well.
    EXPECT_EQ(pay.Http.Seconds >= kSimulatorSlowReplyMs / 1000.0, item.Digit == 6);
    for (const char* expected : item.Queries) {
      const SAlipayReply query = Query(orderNo);
      EXPECT_TRUE(query.SignValid);
      // rfind from position 0 tests for a prefix. An expected text starting with "ACQ." is the
      // error of a failed query and is read from sub_code; the others are trade states.
      const std::string got = std::string(expected).rfind("ACQ.", 0) == 0
                                  ? Text(query.Node, "sub_code")
                                  : Text(query.Node, "trade_status");
      EXPECT_EQ(got, expected);
    }
  }
}

TEST_F(GatewaysimAlipayTest, RefundsUpToThePaymentAndRefusesMore) {
  const std::string orderNo = NewOrderNo();
  const std::string tradeNo = Text(Pay(orderNo, PaymentCode(0)).Node, "trade_no");
  SAlipayReply refund = Refund(tradeNo, "4.00", "R1");
  EXPECT_EQ(Text(refund.Node, "code"), "10000");
  EXPECT_EQ(Text(refund.Node, "refund_fee"), "4.00");
  EXPECT_EQ(Text(refund.Node, "fund_change"), "Y");
  EXPECT_TRUE(refund.SignValid);

  // After R1, 6.00 of the 10.00 is left, so 6.01 is just too much. The refusal changes nothing:
  // the trade stays paid and R3 can still take the full 6.00.
  refund = Refund(tradeNo, "6.01", "R2");
  EXPECT_EQ(Text(refund.Node, "code"), "40004");
  EXPECT_EQ(Text(refund.Node, "sub_code"), "ACQ.REASON_TRADE_REFUND_FEE_ERR");
  EXPECT_EQ(Text(Query(orderNo).Node, "trade_status"), "TRADE_SUCCESS");

  // A retried request number moves no money again.
  refund = Refund(tradeNo, "4.00", "R1");
  EXPECT_EQ(Text(refund.Node, "fund_change"), "N");
  // refund_fee is the trade's running total, not the amount of this call. The retry of R1 still
  // shows 4.00, and R3 will show 4.00 + 6.00 = 10.00.
  EXPECT_EQ(Text(refund.Node, "refund_fee"), "4.00");

  refund = Refund(tradeNo, "6.00", "R3");
  EXPECT_EQ(Text(refund.Node, "refund_fee"), "10.00");
  // With nothing left to refund the trade closes, yet a further 0.01 is refused for its amount,
  // not for the trade's status as after a cancel.
  EXPECT_EQ(Text(Query(orderNo).Node, "trade_status"), "TRADE_CLOSED");
  EXPECT_EQ(Text(Refund(tradeNo, "0.01", "R4").Node, "sub_code"),
            "ACQ.REASON_TRADE_REFUND_FEE_ERR");
}

TEST_F(GatewaysimAlipayTest, CancelClosesAWaitingOrderAndGivesBackAPaidOne) {
  const std::string waiting = NewOrderNo();
  // Digit 1 leaves the order waiting, and its first query would normally say WAIT_BUYER_PAY, so
  // the closed state seen below comes from the cancel.
  Pay(waiting, PaymentCode(1));
  SAlipayReply cancel = Call("alipay.trade.cancel", {{"out_trade_no", waiting}});
  EXPECT_EQ(Text(cancel.Node, "code"), "10000");
  EXPECT_EQ(Text(cancel.Node, "action"), "close");
  EXPECT_EQ(Text(cancel.Node, "retry_flag"), "N");
  EXPECT_EQ(Text(Query(waiting).Node, "trade_status"), "TRADE_CLOSED");

  const std::string paid = NewOrderNo();
  const std::string tradeNo = Text(Pay(paid, PaymentCode(0)).Node, "trade_no");
  cancel = Call("alipay.trade.cancel", {{"out_trade_no", paid}});
  // A paid order is cancelled by giving the money back. After that not even 1.00 can be refunded,
  // and its order number cannot be paid again.
  EXPECT_EQ(Text(cancel.Node, "action"), "refund");
  EXPECT_EQ(Text(Refund(tradeNo, "1.00", "R1").Node, "sub_code"), "ACQ.TRADE_STATUS_ERROR");
  EXPECT_EQ(Text(Pay(paid, PaymentCode(0)).Node, "sub_code"), "ACQ.TRADE_HAS_CLOSE");

  EXPECT_EQ(Text(Call("alipay.trade.cancel", {{"out_trade_no", "none"}}).Node, "sub_code"),
            "ACQ.TRADE_NOT_EXIST");
}

// The statement file's address: given for a day that is over and had movements, a ZIP served
// over the simulator's HTTPS for 30 seconds; a day without movements has "no bill".
TEST_F(GatewaysimAlipayTest, TheStatementFileAddressIsShortLived) {
  Pay(NewOrderNo(), PaymentCode(0), "10.00");
  const Json day = {{"bill_type", "trade"}, {"bill_date", "2024-03-05"}};
  const std::string method = "alipay.data.dataservice.bill.downloadurl.query";
  // The payment exists but its day is not over yet. The same call succeeds once the clock stands
  // one day later.
  EXPECT_EQ(Text(Call(method, day).Node, "sub_code"), "isp.bill_not_exist");
  m_Clock.SetNow(SimulatorTestNow() + 1);
  const SAlipayReply reply = Call(method, day);
  EXPECT_TRUE(reply.SignValid);
  EXPECT_EQ(Text(reply.Node, "code"), "10000");
  const std::string url = Text(reply.Node, "bill_download_url");
  ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u) << url;
  EXPECT_EQ(m_Client->Get(url).Body.substr(0, 4), std::string("PK\x03\x04", 4));
  // Clock values count days, so 31.0 / 86400 is 31 seconds after the address was given, one more
  // than it lasts.
  m_Clock.SetNow(SimulatorTestNow() + 1 + 31.0 / 86400);
  EXPECT_EQ(m_Client->Get(url).Body.find("PK"), std::string::npos);
  // A past day without movements gets the same code as a day that is not over, while the refused
  // bill_type has a code of its own.
  const Json before = {{"bill_type", "trade"}, {"bill_date", "2024-03-04"}};
  EXPECT_EQ(Text(Call(method, before).Node, "sub_code"), "isp.bill_not_exist");
  EXPECT_EQ(Text(Call(method, {{"bill_type", "signcustomer"}, {"bill_date", "2024-03-05"}}).Node,
                 "sub_code"),
            "isp.bill_type_or_date_invalid");
}

TEST_F(GatewaysimAlipayTest, AccountLogListsTheDaysMovementsWithRunningBalance) {
  const std::string first = NewOrderNo();
  const std::string second = NewOrderNo();
  const std::string tradeNo = Text(Pay(first, PaymentCode(0), "10.00").Node, "trade_no");
  // The clock moves one hour before the second payment and another before the refund, so the three
  // movements have different times and a definite order.
  m_Clock.SetNow(SimulatorTestNow() + 1.0 / 24);
  Pay(second, PaymentCode(0), "2.50");
  m_Clock.SetNow(SimulatorTestNow() + 2.0 / 24);
  Refund(tradeNo, "4.00", "R1");

  STestResponse reply = AccountLog("2024-03-05 00:00:00", "2024-03-05 23:59:59");
  TestFields root;
  ASSERT_TRUE(XmlFields(reply.Body, root)) << reply.Body;
  EXPECT_EQ(root["is_success"], "T");
  EXPECT_FALSE(root["sign"].empty());
  struct SRow {
    const char* Income;
    const char* Outcome;
    const char* Balance;
    std::string OrderNo;
    const char* Date;
  };
  // The balance runs in order of time: 10.00, then + 2.50 = 12.50, then - 4.00 = 8.50. The
  // refund's row carries the order number of the payment it refunds, not its request number R1.
  const std::vector<SRow> expected = {{"10.00", "0.00", "10.00", first, "2024-03-05 10:00:00"},
                                      {"2.50", "0.00", "12.50", second, "2024-03-05 11:00:00"},
                                      {"0.00", "4.00", "8.50", first, "2024-03-05 12:00:00"}};
  tinyxml2::XMLDocument document;
  document.Parse(reply.Body.c_str());
  const auto* list = document.RootElement()
                         ->FirstChildElement("response")
                         ->FirstChildElement("account_page_query_result")
                         ->FirstChildElement("account_log_list");
  ASSERT_NE(list, nullptr);
  size_t index = 0;
  for (auto* row = list->FirstChildElement(); row != nullptr; row = row->NextSiblingElement()) {
    // Stops the test before expected is read past its end if the reply has extra rows; the count
    // after the loop catches missing ones.
    ASSERT_LT(index, expected.size());
    EXPECT_STREQ(row->FirstChildElement("income")->GetText(), expected[index].Income);
    EXPECT_STREQ(row->FirstChildElement("outcome")->GetText(), expected[index].Outcome);
    EXPECT_STREQ(row->FirstChildElement("balance")->GetText(), expected[index].Balance);
    // OrderNo is a std::string, so EXPECT_EQ compares the text. The other members are const char*,
    // for which EXPECT_EQ would compare addresses, hence EXPECT_STREQ.
    EXPECT_EQ(row->FirstChildElement("merchant_out_order_no")->GetText(), expected[index].OrderNo);
    EXPECT_STREQ(row->FirstChildElement("trans_date")->GetText(), expected[index].Date);
    EXPECT_STREQ(row->FirstChildElement("goods_title")->GetText(), "Coffee 咖啡");
    ++index;
  }
  EXPECT_EQ(index, expected.size());

  // Two rows a page: the first page says another follows.
  reply = AccountLog("2024-03-05 00:00:00", "2024-03-05 23:59:59", "2");
  EXPECT_NE(reply.Body.find("<has_next_page>T</has_next_page>"), std::string::npos);

  // The calls run while this list is built, with the clock at 12:00 on 2024-03-05. A start at
  // midnight of the 6th is therefore still twelve hours ahead, and a start date without a time of
  // day is refused as a malformed argument.
  const std::vector<std::pair<STestResponse, const char*>> refusals = {
      {AccountLog("2024-03-05 00:00:00", "2024-03-05 23:59:59", "", true), "ILLEGAL_SIGN"},
      {AccountLog("2024-03-06 00:00:00", "2024-03-06 23:59:59"), "START_DATE_AFTER_NOW"},
      {AccountLog("2024-03-05", "2024-03-05 23:59:59"), "ILLEGAL_ARGUMENT"}};
  for (const auto& [refusal, code] : refusals) {
    ASSERT_TRUE(XmlFields(refusal.Body, root));
    EXPECT_EQ(root["is_success"], "F");
    EXPECT_EQ(root["error"], code);
  }
}

}  // namespace
