/*
 * Drives a running simulator over HTTPS as a UnionPay merchant would and checks what comes back
 * from payment, query, refund, cancel and the settlement file. Call completes, signs and posts the
 * fields, then checks the certificate and signature of the reply; Pay, Query and Refund choose the
 * fields for it. A query finds a transaction by its order number and send time, while a refund or
 * cancel names a payment by the queryId from its reply. The simulator remembers transactions
 * between calls, so the order of calls within a test matters.
 */
#include "tests/gatewaysim/GatewaysimTestSupport.h"
#include "tests/support/TestSupport.h"

#include <openssl/evp.h>

#include <functional>

namespace {

const char kTxnTime[] = "20240305100000";

// A column of nothing but spaces gives an empty string; without the early return, first would be
// npos and substr would throw.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

class GatewaysimUnionpayTest : public CSimulatorTest {
 protected:
  // Tests read Fields with [], so a field that the reply lacks reads as an empty string and merely
  // fails its comparison.
  struct SReply {
    STestResponse Http;
    TestFields Fields;
    bool CertChains = false;
    std::string Owner;
    bool SignValid = false;
  };

  void SetUp() override {
    CSimulatorTest::SetUp();
    // Key and serial come from the Unionpay section alone, so a request for another section's
    // merchant is signed with this same key. The base SetUp has to run first, because MaterialFile
    // reads the material it prepares.
    ASSERT_TRUE(TestCrypto::OpenPkcs12(MaterialFile("Unionpay", "sign_cert_file"),
                                       MaterialFile("Unionpay", "sign_cert_password_file"),
                                       m_KeyPem, m_Serial));
  }

  // A request signed with the merchant's certificate; `tamper` may change it afterwards.
  SReply Call(const char* endpoint, TestFields fields, const std::string& section = "Unionpay",
              const std::function<void(TestFields&)>& tamper = {}) {
    // The common fields go in before the digest is taken, since the signature covers them too.
    fields["version"] = "5.1.0";
    fields["encoding"] = "UTF-8";
    fields["merId"] = Material(section, "merchant_string_id");
    fields["signMethod"] = "01";
    fields["accessType"] = "0";
    fields["certId"] = m_Serial;
    // The signature is made over the lower-case hex text of the digest, not over the fields
    // themselves, so SHA-256 is applied twice: once here and once inside SignBase64.
    const std::string digest =
        TestCrypto::Hex(EVP_sha256(), TestSignString(fields, {"signature"}), false);
    fields["signature"] = TestCrypto::SignBase64(m_KeyPem, EVP_sha256(), digest);
    // Runs after signing, so a changed field leaves the signature stale unless tamper signs again
    // itself.
    if (tamper) tamper(fields);
    SReply reply;
    reply.Http =
        m_Client->PostBody(Url(endpoint), "application/x-www-form-urlencoded; charset=UTF-8",
                           m_Client->UrlEncoded(fields));
    reply.Fields = SplitKeyValues(reply.Http.Body);
    // If the certificate is missing, [] adds it as an empty field. TestSignString skips empty
    // values, so this does not alter the text verified below.
    const std::string cert = reply.Fields["signPubKeyCert"];
    reply.CertChains = ChainVerifies(cert, section);
    reply.Owner = TestCrypto::OwnerName(cert);
    // The key is taken from the reply's own certificate, so a good signature alone does not tell
    // who signed; CertChains ties that certificate to the section's root.
    reply.SignValid = TestCrypto::VerifyBase64(
        cert, EVP_sha256(),
        TestCrypto::Hex(EVP_sha256(), TestSignString(reply.Fields, {"signature"}), false),
        reply.Fields["signature"]);
    return reply;
  }

  bool ChainVerifies(const std::string& cert, const std::string& section) const {
    return TestCrypto::ChainVerifies(cert, MaterialFile(section, "middle_cert_file"),
                                     MaterialFile(section, "root_cert_file"));
  }

  SReply Pay(const std::string& orderId, const std::string& code, const std::string& cents = "1000",
             const std::string& section = "Unionpay") {
    return Call("UnionpayPayInterfaceUrl",
                {{"termId", "00000123"},
                 {"txnType", "01"},
                 {"txnSubType", "06"},
                 {"channelType", "08"},
                 {"bizType", "000000"},
                 {"accType", "01"},
                 {"orderId", orderId},
                 {"txnTime", kTxnTime},
                 {"txnAmt", cents},
                 {"currencyCode", "156"},
                 {"qrNo", code},
                 {"reqReserved", TestCrypto::Base64("`Coffee")},
                 {"backUrl", "https://127.0.0.1/notify"}},
                section);
  }

  // In the answer, respCode tells whether the query itself succeeded and origRespCode how the
  // transaction stands. The default time fits payments; for a refund, pass the time it was sent
  // with.
  SReply Query(const std::string& orderId, const std::string& txnTime = kTxnTime) {
    return Call("UnionpayQueryOrderInterfaceUrl", {{"txnType", "00"},
                                                   {"txnSubType", "00"},
                                                   {"bizType", "000201"},
                                                   {"orderId", orderId},
                                                   {"txnTime", txnTime}});
  }

  SReply Refund(const std::string& origQryId, const std::string& orderId,
                const std::string& cents) {
    // The send time is fixed, so two refunds with one orderId count as the same transaction, which
    // the refund test uses to provoke a duplicate.
    return Call("UnionpayPayInterfaceUrl", {{"txnType", "04"},
                                            {"txnSubType", "00"},
                                            {"bizType", "000000"},
                                            {"channelType", "08"},
                                            {"currencyCode", "156"},
                                            {"orderId", orderId},
                                            {"txnTime", "20240305120000"},
                                            {"origQryId", origQryId},
                                            {"txnAmt", cents},
                                            {"reqReserved", TestCrypto::Base64("`broken cup")},
                                            {"backUrl", "https://127.0.0.1/notify"}});
  }

  std::string m_KeyPem;
  std::string m_Serial;
};

TEST_F(GatewaysimUnionpayTest, CorrectlySignedPaymentIsAcceptedAndSignedByTheGatewayCertificate) {
  const std::vector<std::pair<std::string, std::string>> merchants = {
      {"Unionpay", "00040000:SIGN"}, {"Unionpay.ChineseOwner", "中国银联股份有限公司"}};
  for (const auto& [section, owner] : merchants) {
    SCOPED_TRACE(section);
    const std::string orderId = NewOrderNo();
    SReply reply = Pay(orderId, PaymentCode(0), "1234", section);
    EXPECT_EQ(reply.Fields["respCode"], "00");
    EXPECT_EQ(reply.Fields["respMsg"], "成功[0000000]");
    EXPECT_EQ(reply.Fields["orderId"], orderId);
    EXPECT_EQ(reply.Fields["txnAmt"], "1234");
    EXPECT_EQ(reply.Fields["txnTime"], kTxnTime);
    EXPECT_EQ(reply.Fields["queryId"].size(), 21u);
    EXPECT_NE(reply.Fields["signPubKeyCert"].find("-----\r\n"), std::string::npos);
    EXPECT_TRUE(reply.CertChains);
    EXPECT_EQ(reply.Owner, owner);
    EXPECT_TRUE(reply.SignValid);
    // The reply is not URL-encoded: the certificate's line breaks stand in it as they are.
    EXPECT_EQ(reply.Http.Body.find('%'), std::string::npos);
  }
}

TEST_F(GatewaysimUnionpayTest, WronglySignedRequestIsRefusedWithRespCode11) {
  const std::string foreignKey = MaterialFile("Alipay", "local_private_key_file");
  // The first and last case alter a signed field, so the old signature no longer fits; certId is
  // such a field too. The middle case signs the unaltered fields properly again, which leaves the
  // key as its only fault.
  const std::vector<std::pair<const char*, std::function<void(TestFields&)>>> tamperings = {
      {"amount changed after signing", [](TestFields& f) { f["txnAmt"] = "1"; }},
      {"signed by another key",
       [&](TestFields& f) {
         const std::string digest =
             TestCrypto::Hex(EVP_sha256(), TestSignString(f, {"signature"}), false);
         f["signature"] = TestCrypto::SignBase64(foreignKey, EVP_sha256(), digest);
       }},
      {"certificate id of another certificate", [](TestFields& f) { f["certId"] = "12345"; }},
  };
  for (const auto& [name, tamper] : tamperings) {
    SCOPED_TRACE(name);
    const std::string orderId = NewOrderNo();
    SReply reply = Call("UnionpayPayInterfaceUrl",
                        {{"txnType", "01"},
                         {"txnSubType", "06"},
                         {"channelType", "08"},
                         {"bizType", "000000"},
                         {"orderId", orderId},
                         {"txnTime", kTxnTime},
                         {"txnAmt", "100"},
                         {"currencyCode", "156"},
                         {"qrNo", PaymentCode(0)}},
                        "Unionpay", tamper);
    EXPECT_EQ(reply.Fields["respCode"], "11");
    EXPECT_TRUE(reply.SignValid);
    // 34 is the query's own answer here: the refused request left no transaction behind.
    EXPECT_EQ(Query(orderId).Fields["respCode"], "34");
  }
}

TEST_F(GatewaysimUnionpayTest, EachPaymentCodeOutcomeAnswersPayAndLaterQueries) {
  struct SCase {
    int Digit;  // -1: a code that is no payment code at all
    const char* RespCode;
    bool Delivered;
    bool SignValid;
    std::vector<const char*> OrigRespCodes;
  };
  // OrigRespCodes holds the answers to successive queries. Digits 1 and 2 both start with 05 and
  // part at the third query, into 00 and 01. With digits 5, 7 and 8 the client gets 03, no reply
  // or a signature that does not verify, yet the query reports the payment as made.
  const std::vector<SCase> cases = {
      {0, "00", true, true, {"00"}},
      {1, "05", true, true, {"05", "05", "00"}},
      {2, "05", true, true, {"05", "05", "01"}},
      {3, "61", true, true, {"61"}},
      {4, "64", true, true, {"64"}},
      {5, "03", true, true, {"00"}},
      {6, "00", true, true, {"00"}},
      {7, "", false, false, {"00"}},
      {8, "00", true, false, {"00"}},
      {9, "60", true, true, {"60"}},
      {-1, "61", true, true, {"61"}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE("last digit " + std::to_string(item.Digit));
    const std::string orderId = NewOrderNo();
    // The drop of digit 7 must not meet a reused connection, or libcurl could send the payment a
    // second time and hide the drop.
    NewConnection();
    SReply pay = Pay(orderId, item.Digit < 0 ? "62x" : PaymentCode(item.Digit));
    EXPECT_EQ(pay.Http.Delivered, item.Delivered);
    if (item.Delivered) {
      EXPECT_EQ(pay.Fields["respCode"], item.RespCode);
      EXPECT_EQ(pay.SignValid, item.SignValid);
    }
    // Compares two truths, so it fails when digit 6 answers in under 0.3 s (300 / 1000.0) and also
    // when another digit takes that long.
    EXPECT_EQ(pay.Http.Seconds >= kSimulatorSlowReplyMs / 1000.0, item.Digit == 6);
    for (const char* code : item.OrigRespCodes) {
      SReply query = Query(orderId);
      EXPECT_TRUE(query.SignValid);
      EXPECT_EQ(query.Fields["respCode"], "00");
      EXPECT_EQ(query.Fields["origRespCode"], code);
    }
  }
  EXPECT_EQ(Query("20990101000000000").Fields["respCode"], "34");
  // The send time is part of a transaction's key.
  const std::string orderId = NewOrderNo();
  Pay(orderId, PaymentCode(0));
  // One second off the time that Pay sent, and the same order number is not found.
  EXPECT_EQ(Query(orderId, "20240305100001").Fields["respCode"], "34");
}

TEST_F(GatewaysimUnionpayTest, RefundsUpToThePaymentAndRefusesMore) {
  const std::string orderId = NewOrderNo();
  const std::string queryId = Pay(orderId, PaymentCode(0), "1000").Fields["queryId"];
  // The 1000 are used up step by step: 400 leaves 600, so 700 is refused, 600 fits exactly and 1
  // more is refused. That 600 still fits shows that the refusals before it took nothing.
  SReply refund = Refund(queryId, "RF000001", "400");
  EXPECT_EQ(refund.Fields["respCode"], "00");
  EXPECT_EQ(refund.Fields["origQryId"], queryId);
  EXPECT_EQ(refund.Fields["txnAmt"], "400");
  EXPECT_TRUE(refund.SignValid);

  EXPECT_EQ(Refund(queryId, "RF000002", "700").Fields["respCode"], "36");
  // Another 400 would fit into the remaining 600, so 12 comes from the repeated order number and
  // time.
  EXPECT_EQ(Refund(queryId, "RF000001", "400").Fields["respCode"], "12");
  EXPECT_EQ(Refund(queryId, "RF000003", "600").Fields["respCode"], "00");
  EXPECT_EQ(Refund(queryId, "RF000004", "1").Fields["respCode"], "36");
  EXPECT_EQ(Refund("000000000000000000000", "RF000005", "1").Fields["respCode"], "35");

  SReply query = Query("RF000001", "20240305120000");
  EXPECT_EQ(query.Fields["respCode"], "00");
  EXPECT_EQ(query.Fields["origRespCode"], "00");
  EXPECT_EQ(query.Fields["txnAmt"], "400");
  EXPECT_EQ(query.Fields["origQryId"], queryId);
}

TEST_F(GatewaysimUnionpayTest, CancelNamesTheOriginalByItsQueryIdOnly) {
  const auto cancel = [&](const std::string& orderId, const std::string& origQryId,
                          const std::string& cents) {
    return Call("UnionpayPayInterfaceUrl", {{"txnType", "31"},
                                            {"txnSubType", "00"},
                                            {"bizType", "000000"},
                                            {"channelType", "08"},
                                            {"currencyCode", "156"},
                                            {"orderId", orderId},
                                            {"txnTime", "20240305100500"},
                                            {"origQryId", origQryId},
                                            {"txnAmt", cents}});
  };
  const std::string waiting = NewOrderNo();
  // The payment is still waiting (05), but its reply already carries the queryId that the cancel
  // needs.
  const std::string queryId = Pay(waiting, PaymentCode(1)).Fields["queryId"];
  // The original's order number in place of the cancel's own, without origQryId, is refused
  // as the real service refuses it, and changes nothing.
  SReply byOrder = cancel(waiting, "", "1000");
  EXPECT_EQ(byOrder.Fields["respCode"], "13");
  EXPECT_EQ(byOrder.Fields["respMsg"], "报文交易要素缺失[origQryId]");
  SReply done = cancel("CX000001", queryId, "1000");
  EXPECT_EQ(done.Fields["respCode"], "00");
  EXPECT_EQ(done.Fields["origQryId"], queryId);
  // The first query is telling enough: without the cancel it would still answer 05.
  EXPECT_EQ(Query(waiting).Fields["origRespCode"], "01");

  const std::string paid = NewOrderNo();
  const std::string paidQueryId = Pay(paid, PaymentCode(0)).Fields["queryId"];
  // A cancel has to name the full amount, so 999 against 1000 is refused. The refusal leaves the
  // payment as it was, and the full cancel after it succeeds.
  EXPECT_EQ(cancel("CX000002", paidQueryId, "999").Fields["respCode"], "36");
  EXPECT_EQ(cancel("CX000003", paidQueryId, "1000").Fields["respCode"], "00");
  // A cancelled payment can no longer be refunded; even 100 gets the same 35 as an unknown
  // queryId.
  EXPECT_EQ(Refund(paidQueryId, "RF000001", "100").Fields["respCode"], "35");
  EXPECT_EQ(cancel("CX000004", "000000000000000000000", "1000").Fields["respCode"], "35");
}

TEST_F(GatewaysimUnionpayTest, SettlementFileHoldsTheDaysFixedWidthLines) {
  const std::string first = NewOrderNo();
  const std::string second = NewOrderNo();
  const std::string firstId = Pay(first, PaymentCode(0), "1000").Fields["queryId"];
  // The clock counts in days, so 1.0 / 24 is one hour and gives 11:00; the integer 1 / 24 would be
  // 0. Both moves start from SimulatorTestNow(), so the second gives 12:00 and not 13:00.
  m_Clock.SetNow(SimulatorTestNow() + 1.0 / 24);
  const std::string secondId = Pay(second, PaymentCode(0), "250").Fields["queryId"];
  m_Clock.SetNow(SimulatorTestNow() + 2.0 / 24);
  const std::string refundId = Refund(firstId, "RF000001", "400").Fields["queryId"];

  const auto file = [&](const char* settleDate) {
    return Call("UnionpayGetBillInterfaceUrl", {{"txnType", "76"},
                                                {"txnSubType", "01"},
                                                {"bizType", "000000"},
                                                {"settleDate", settleDate},
                                                {"txnTime", kTxnTime},
                                                {"fileType", "00"}});
  };
  SReply reply = file("0305");
  ASSERT_EQ(reply.Fields["respCode"], "00");
  EXPECT_TRUE(reply.SignValid);
  // The field is Base64 around zlib data, and that in turn holds a ZIP archive with the text file
  // as an entry.
  const std::string archive =
      TestCrypto::Inflate(TestCrypto::Unbase64(reply.Fields["fileContent"]));
  ASSERT_FALSE(archive.empty());
  std::string entry;
  ASSERT_TRUE(
      ZipEntry(archive, "INN24030588ZM_" + Material("Unionpay", "merchant_string_id"), entry));
  std::vector<std::string> lines;
  // The last line needs its CRLF too, since a rest without one fails the assertion. The body sets
  // end before the loop's step uses it to skip the two bytes.
  for (size_t start = 0, end; start < entry.size(); start = end + 2) {
    end = entry.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(entry.substr(start, end - start));
  }
  struct SLine {
    const char* Time;
    std::string QueryId, OrderId;
    const char* Reserved;
    const char* AmountB;
  };
  // The times follow the simulator's clock and not txnTime: the second payment was sent with
  // 10:00:00 but stands at 0305110000. Payments carry their amount after C and the refund after D,
  // filled with zeros to 12 digits.
  const std::vector<SLine> expected = {
      {"0305100000", firstId, first, "`Coffee", "C000000001000"},
      {"0305110000", secondId, second, "`Coffee", "C000000000250"},
      {"0305120000", refundId, "RF000001", "`broken cup", "D000000000400"}};
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // 457 is the end of the last column read (444 + 13). This has to be checked first, because
    // substr throws when its offset lies past the end of the line.
    ASSERT_GE(lines[i].size(), 457u);
    const auto at = [&](size_t offset, size_t width) {
      return Trimmed(lines[i].substr(offset, width));
    };
    EXPECT_EQ(at(35, 10), expected[i].Time);
    EXPECT_FALSE(at(46, 19).empty());
    EXPECT_EQ(at(87, 21), expected[i].QueryId);
    EXPECT_EQ(at(112, 32), expected[i].OrderId);
    // Refund sends no termId, yet its line has to show the terminal of the payment it belongs to.
    EXPECT_EQ(at(388, 8), "00000123");
    EXPECT_EQ(TestCrypto::Unbase64(at(397, 32)), expected[i].Reserved);
    EXPECT_EQ(at(430, 13), "C000000000000");
    EXPECT_EQ(at(444, 13), expected[i].AmountB);
  }
  // A day without transactions is answered with 98 instead of an empty file.
  EXPECT_EQ(file("0304").Fields["respCode"], "98");
}

}  // namespace
