/*
 * Checks the rules of the UnionPay gateway without sending a payment: field formats, request
 * signing, reply parsing and verification, trade states and settlement files. Signed replies are
 * made locally. MakeChain creates the authorities, Leaf issues a gateway certificate under them,
 * and SignedReply signs the sorted pairs with a key the test picks, so that one part at a time can
 * be spoiled. Parse passes the joined text through ReadReply, and verification therefore sees the
 * fields as the parser leaves them. Settlement tests place texts at byte offsets in fixed-width
 * lines and compare the bill rows read from them.
 */
#include "gateways/UnionPay.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvstrings.h"
#include "gatewaysim/GatewaysimArchive.h"
#include "secnet/Qorvbase64.h"
#include "secnet/Qorvcert.h"
#include "tests/secnet/TestPki.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Common names for the test leaves, with parts divided by '@'. Replies under the first two names
// must verify, and one under the third must be refused for its name. The last part differs in all
// three, so it is not what decides.
const char kOwner[] = "041@Z12@00040000:SIGN@00000062";
const char kChineseOwner[] = "041@Z12@中国银联股份有限公司@00000063";
const char kOtherOwner[] = "041@Z12@Another Bank:SIGN@00000064";

// A gateway's signing chain made for the test: root, middle, and leaves issued by the middle.
struct CTestChain {
  CQorvX509 root;
  CQorvX509 middle;
  // Signs the leaves. It is a plain pointer that this struct never frees.
  EVP_PKEY* middleKey = nullptr;

  // The leaf is issued by the middle certificate and not by the root, so a verifier needs the
  // middle one to link it to the root. The key given here must also sign the reply if the reply is
  // to verify.
  CQorvX509 Leaf(const std::string& commonName, EVP_PKEY* key) const {
    TestPki::CertPlan plan;
    plan.subject = {{"C", "CN"}, {"O", "Test Union"}, {"CN", commonName}};
    plan.key = key;
    plan.issuer = middle.get();
    plan.issuerKey = middleKey;
    return TestPki::MakeCert(plan);
  }
};

// The argument is the first of two consecutive shared key numbers: 20 uses key 20 for the root and
// 21 for the middle, which leaves 22 for the gateway. It also goes into the subject names, so
// chains 20 and 30 differ in both names and keys.
CTestChain MakeChain(int keys) {
  CTestChain chain;
  EVP_PKEY* rootKey = TestPki::SharedRsaKey(1024, keys);
  chain.middleKey = TestPki::SharedRsaKey(1024, keys + 1);
  chain.root = TestPki::MakeRootCert("Union Test Root " + std::to_string(keys), rootKey);
  TestPki::CertPlan middle;
  middle.subject = {{"CN", "Union Test Middle " + std::to_string(keys)}};
  middle.key = chain.middleKey;
  middle.issuer = chain.root.get();
  middle.issuerKey = rootKey;
  // Path validation accepts an issuer only if its certificate is marked as an authority. Without
  // this the leaves would fail the chain check for the wrong reason.
  middle.isCa = true;
  chain.middle = TestPki::MakeCert(middle);
  return chain;
}

// Built on first use and then shared by the tests, which saves making the certificates again for
// each of them. It is const, so no test can alter it for another.
const CTestChain& Chain() {
  static const CTestChain chain = MakeChain(20);
  return chain;
}

EVP_PKEY* GatewayKey() {
  return TestPki::SharedRsaKey(1024, 22);
}

// Pairs in ascending key order, joined as the gateway writes them.
std::string Join(const Pairs& pairs, bool withSignature) {
  // Nothing is sorted here. The caller has to list the pairs in ascending key order, or the signed
  // text will differ from the one the gateway rebuilds.
  std::string text;
  for (const auto& [key, value] : pairs) {
    // A signature cannot cover itself, so it is left out of the text to sign and written only into
    // the finished reply.
    if (key == "signature" && !withSignature) continue;
    if (!text.empty()) text += '&';
    text += key + "=" + value;
  }
  return text;
}

// What gets signed is the hex digest of the text, not the text itself. A verifier has to build the
// same digest first.
std::string SignWith(EVP_PKEY* key, const std::string& text) {
  CQorvRSACrypt signer;
  EXPECT_TRUE(signer.LoadLocalPrivateKey(TestPki::PrivatePkcs8Pem(key)));
  std::string signature;
  EXPECT_TRUE(signer.Sign(EQorvDigest::Sha256,
                          CQorvRSACrypt::DigestHex(EQorvDigest::Sha256, text, true), signature));
  return signature;
}

// A signed reply of the certificate method: the PEM with CR LF line ends, as the gateway sends
// it, and "signature" over the sorted pairs.
Pairs SignedReply(X509* cert, EVP_PKEY* key) {
  // The line ends are part of the signed text, so they are changed before the signature is made.
  // Changing them later would break it.
  std::string pem = CQorvStrings::ReplaceAll(true, TestPki::CertPem(cert), "\n", "\r\n");
  // Tests alter single pairs by position: 4 is signMethod, 5 signPubKeyCert, 6 txnAmt, and the
  // signature comes last. A new pair shifts these numbers, and it has to keep the key order.
  Pairs pairs = {{"orderId", "20240305100000001"},
                 {"queryId", "202403051000000000001"},
                 {"respCode", "00"},
                 {"respMsg", "成功[0000000]"},
                 {"signMethod", "01"},
                 {"signPubKeyCert", pem},
                 {"txnAmt", "1234"}};
  // Stands at the end, out of key order, which leaves the signed text unchanged because Join skips
  // it there.
  pairs.emplace_back("signature", SignWith(key, Join(pairs, false)));
  return pairs;
}

void Parse(const Pairs& pairs, CQorvKeyValueContainer& response) {
  CUnionPay::ReadReply(Join(pairs, true), response);
}

// A gateway trusting the test chain.
class CUnionPayUnitTest : public ::testing::Test {
 protected:
  // Only the two authorities are loaded, which is what checking a reply of the certificate method
  // takes. No signing certificate is needed, as these tests sign no request with this gateway.
  void SetUp() override {
    ASSERT_TRUE(m_Gateway.RsaCrypt.RootCert().Load(TestPki::CertPem(Chain().root.get())));
    ASSERT_TRUE(m_Gateway.RsaCrypt.MiddleCert().Load(TestPki::CertPem(Chain().middle.get())));
  }

  // gtest builds a new fixture for each test, so a secure key set on this gateway by one test does
  // not reach the next.
  CUnionPay m_Gateway;
};

}  // namespace

TEST(UnionPayIdentityTest, NameKeyTypeAndConfiguredFromTheSigningCertificate) {
  CUnionPay gateway;
  EXPECT_EQ(gateway.Name, "Unionpay");
  EXPECT_EQ(gateway.ChineseName, "银联");
  EXPECT_EQ(gateway.KeyType, kPayKeyTypeCertificate);
  EXPECT_TRUE(gateway.Scene.empty());
  // The Chinese name is found inside a longer text, so an exact match is not required.
  EXPECT_TRUE(gateway.MatchesName("用银联付款"));
  EXPECT_FALSE(gateway.IsConfigured());
  gateway.MerchantStringId = "777290058110048";
  EXPECT_FALSE(gateway.IsConfigured());
  // The options of this gateway hold a certificate and never a private key text.
  gateway.SignCert = "MIIC...";
  EXPECT_TRUE(gateway.LocalPrivateKey.empty());
  EXPECT_TRUE(gateway.IsConfigured());
}

// Short ids get zeros on the left and long ones keep their last eight characters, so 1234567890
// loses its leading 12. Two long ids with the same ending thus become one in the statement.
// Letters and signs pass through, as T-01 shows.
TEST(UnionPayFieldsTest, TerminalIdIsPaddedOrCutToEightCharacters) {
  const std::pair<const char*, const char*> cases[] = {{"123", "00000123"},
                                                       {"1234567890", "34567890"},
                                                       {"12345678", "12345678"},
                                                       {"", "00000000"},
                                                       {"T-01", "0000T-01"}};
  for (const auto& [terminalId, field] : cases)
    EXPECT_EQ(CUnionPay::TerminalIdField(terminalId), field) << terminalId;
}

// The accent marks a text as written by this gateway. The settlement reader relies on it to tell
// such a field from other text that happens to be valid Base64.
TEST(UnionPayFieldsTest, ReservedFieldIsBase64OfAGraveAccentAndTheText) {
  EXPECT_EQ(CUnionPay::ReservedField("Coffee"), "YENvZmZlZQ==");
  std::string decoded;
  ASSERT_TRUE(CQorvBase64::Decode(CUnionPay::ReservedField("咖啡"), decoded));
  EXPECT_EQ(decoded, "`咖啡");
}

TEST(UnionPaySignTest, BlankFieldsAreDroppedValuesTrimmedAndTheDigestSignedWithTheCertificate) {
  EVP_PKEY* key = TestPki::SharedRsaKey(1024, 23);
  TestPki::CertPlan plan;
  plan.subject = {{"CN", "merchant"}};
  plan.serialDecimal = "69026276696";
  plan.key = key;
  const CQorvX509 cert = TestPki::MakeCert(plan);
  CUnionPay gateway;
  ASSERT_TRUE(gateway.RsaCrypt.LoadSignCert(
      TestPki::MakePkcs12(key, cert.get(), {}, "000000", false), "000000"));

  CQorvKeyValueContainer fields;
  // Covers the cases that change the signed text: spaces around a value, a value of blanks only,
  // an empty one, and a key with a capital letter.
  for (const auto& [name, value] : Pairs{{"version", "5.1.0"},
                                         {"signMethod", "01"},
                                         {"merId", " 777290058110048 "},
                                         {"blank", " \t "},
                                         {"empty", ""},
                                         {"Zone", "z"},
                                         {"reqReserved", "YENvZmZlZQ=="}})
    fields.SetValue(name, value);
  std::string error;
  ASSERT_TRUE(gateway.SignRequest(fields, error)) << error;

  EXPECT_FALSE(fields.Contains("blank"));
  EXPECT_FALSE(fields.Contains("empty"));
  EXPECT_EQ(fields.GetString("merId"), "777290058110048");
  // SignRequest adds this field itself, from the serial of the signing certificate in decimal
  // form, so it is part of the signed text too.
  EXPECT_EQ(fields.GetString("certId"), "69026276696");
  // Keys are sorted by byte value, which puts Zone with its capital before certId. Values go in
  // without URL encoding, as the == shows, and the signature is absent although fields already
  // holds it.
  const std::string signString =
      "Zone=z&certId=69026276696&merId=777290058110048&reqReserved=YENvZmZlZQ==&signMethod=01&"
      "version=5.1.0";
  EXPECT_EQ(CUnionPay::SignString(fields), signString);
  std::string raw;
  ASSERT_TRUE(CQorvBase64::Decode(fields.GetString("signature"), raw));
  // X509_get_pubkey gives the caller a reference to release, so the result is held by a
  // CQorvEvpKey and only lent out through get().
  const CQorvEvpKey publicKey(X509_get_pubkey(cert.get()));
  // Checked against the hex digest of the sign string, the same input that signing uses. Passing
  // the plain string here would fail.
  EXPECT_TRUE(CQorvRSACrypt::VerifyBytes(
      publicKey.get(), EQorvDigest::Sha256,
      CQorvRSACrypt::DigestHex(EQorvDigest::Sha256, signString, true), raw));
}

TEST(UnionPaySignTest, SecureKeyMethodAndRefusals) {
  CUnionPay gateway;
  gateway.LocalPrivateKey = "secure-key-0123456789";
  CQorvKeyValueContainer fields;
  // Method 11 works with a shared key and no certificate. The signature is a digest over the sign
  // string, an '&' and the digest of the key, so the key itself never enters the text directly.
  fields.SetValue("signMethod", "11");
  fields.SetValue("merId", "m1");
  std::string error;
  ASSERT_TRUE(gateway.SignRequest(fields, error)) << error;
  const std::string keyDigest =
      CQorvRSACrypt::DigestHex(EQorvDigest::Sha256, "secure-key-0123456789", true);
  EXPECT_EQ(
      fields.GetString("signature"),
      CQorvRSACrypt::DigestHex(EQorvDigest::Sha256, "merId=m1&signMethod=11&" + keyDigest, true));
  EXPECT_FALSE(fields.Contains("certId"));

  // The same fields are used again with a method that is neither 01 nor 11. SignRequest refuses it
  // and names it in the error.
  fields.SetValue("signMethod", "02");
  EXPECT_FALSE(gateway.SignRequest(fields, error));
  EXPECT_EQ(error, "Invalid sign method 02");
  // Without a certificate there is no serial to name the signing key.
  fields.SetValue("signMethod", "01");
  EXPECT_FALSE(gateway.SignRequest(fields, error));
  EXPECT_EQ(error, "Can't get serial from certificate.");
}

// A pair ends at an '&' outside braces, and nested braces are counted, so {a=1&b={c&d}} stays one
// value. The first '=' ends the key and later ones belong to the value. Nothing is decoded: the
// '+' and the CR LF must survive, because the signature covers the text as sent.
TEST(UnionPayReplyTest, PairsSplitAtAmpersandsOutsideBracesWithValuesOfAnyLength) {
  const std::string longValue(20000, 'A');
  CQorvKeyValueContainer response;
  CUnionPay::ReadReply(
      "respCode=00&signature=abc+/==&reqReserved={a=1&b={c&d}}&"
      "signPubKeyCert=-----BEGIN\r\nX\r\n&fileContent=" +
          longValue + "&respMsg=成功",
      response);
  EXPECT_EQ(response.GetCount(), 6);
  EXPECT_EQ(response.GetString("respCode"), "00");
  EXPECT_EQ(response.GetString("signature"), "abc+/==");
  EXPECT_EQ(response.GetString("reqReserved"), "{a=1&b={c&d}}");
  EXPECT_EQ(response.GetString("signPubKeyCert"), "-----BEGIN\r\nX\r\n");
  EXPECT_EQ(response.GetString("fileContent"), longValue);
  EXPECT_EQ(response.GetString("respMsg"), "成功");
}

// In a query reply respCode speaks of the query and origRespCode of the order. With 00 and 05 the
// pay state is paid, as it looks at the first code alone, while the query state is waiting.
// Without origRespCode both readings agree.
TEST(UnionPayStateTest, PayAndQueryStates) {
  CUnionPay gateway;
  struct SCase {
    const char* respCode;
    const char* origRespCode;  // null: absent
    int32_t payState;
    int32_t queryState;
  };
  const SCase cases[] = {
      {"00", nullptr, kPayTradePaid, kPayTradePaid},
      {"03", nullptr, kPayTradeWaiting, kPayTradeWaiting},
      {"04", nullptr, kPayTradeWaiting, kPayTradeWaiting},
      {"05", nullptr, kPayTradeWaiting, kPayTradeWaiting},
      {"", nullptr, kPayTradeFailed, kPayTradeFailed},
      {"61", nullptr, kPayTradeFailed, kPayTradeFailed},
      {"34", nullptr, kPayTradeFailed, kPayTradeFailed},
      // A query that worked reports the order's own result apart.
      {"00", "05", kPayTradePaid, kPayTradeWaiting},
      {"00", "03", kPayTradePaid, kPayTradeWaiting},
      {"00", "01", kPayTradePaid, kPayTradeFailed},
      {"00", "64", kPayTradePaid, kPayTradeFailed},
      {"00", "00", kPayTradePaid, kPayTradePaid},
  };
  for (const auto& item : cases) {
    CQorvKeyValueContainer response;
    response.SetValue("respCode", item.respCode);
    // A null leaves the field out altogether, which is not the same as setting it to an empty
    // text.
    if (item.origRespCode) response.SetValue("origRespCode", item.origRespCode);
    const std::string label =
        std::string(item.respCode) + "/" + (item.origRespCode ? item.origRespCode : "-");
    EXPECT_EQ(gateway.GetPayTradeState(response), item.payState) << label;
    EXPECT_EQ(gateway.GetQueryTradeState(response), item.queryState) << label;
  }
}

// Amounts arrive in hundredths. The 1234 becomes a Total of 12.34, and taking off the discount of
// 200 gives a Payment of 10.34.
TEST(UnionPayBillTest, RepliesFillBillRowsInCurrencyUnits) {
  CUnionPay gateway;
  CQorvKeyValueContainer response;
  CUnionPay::ReadReply(
      "orderId=20240305100000002&queryId=512403051000000000002&txnAmt=1234&discountAmt=200&"
      "txnTime=20240305100102&origQryId=512403050900000000001&respCode=00",
      response);
  CPayBillItem bill;
  // Stands for a value left in the row by the payment. The reply names no customer, so the fill
  // has to clear it and not keep it.
  bill.CustomerName = "earlier";
  gateway.FillBillFromRefund(response, bill);
  EXPECT_EQ(bill.SheetNo, "20240305100000002");
  EXPECT_EQ(bill.OnlineTradeNo, "512403051000000000002");
  EXPECT_DOUBLE_EQ(bill.Total, 12.34);
  EXPECT_DOUBLE_EQ(bill.Payment, 10.34);
  EXPECT_TRUE(bill.CustomerName.empty());
  EXPECT_EQ(CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", bill.TradeTime),
            "2024-03-05 10:01:02");
  EXPECT_EQ(bill.Remark, "512403050900000000001");
}

// Both leaves use the same key and chain, so the owner name is the one thing that differs between
// the two rounds.
TEST_F(CUnionPayUnitTest, GenuineRepliesOfBothOwnerNamesVerify) {
  for (const char* owner : {kOwner, kChineseOwner}) {
    const CQorvX509 cert = Chain().Leaf(owner, GatewayKey());
    CQorvKeyValueContainer response;
    Parse(SignedReply(cert.get(), GatewayKey()), response);
    std::string error;
    EXPECT_TRUE(m_Gateway.VerifyReply(response, error)) << owner << ": " << error;
  }
}

// Most replies here break more than one rule, and the expected message tells which check comes
// first. Moving a check in VerifyReply therefore shows up as a changed message.
TEST_F(CUnionPayUnitTest, EachVerificationStepRefusesWithItsOwnMessageInOrder) {
  const CQorvX509 genuine = Chain().Leaf(kOwner, GatewayKey());
  // The other owner's reply is also outside the chain and badly signed: the owner is named.
  const CTestChain foreign = MakeChain(30);
  const CQorvX509 otherOwner = foreign.Leaf(kOtherOwner, GatewayKey());
  // Right owner and right key but another issuer, so only the chain check can refuse it.
  const CQorvX509 outsideChain = foreign.Leaf(kOwner, GatewayKey());
  struct SCase {
    const char* name;
    Pairs reply;
    const char* message;
  };
  Pairs unsigned_ = SignedReply(genuine.get(), GatewayKey());
  // Empties the value and keeps the pair, so the reply ends in "signature=" and the field is
  // present but blank.
  unsigned_.back().second.clear();
  Pairs garbled = SignedReply(genuine.get(), GatewayKey());
  // This also changes the signed text. The format message shows that the certificate is read
  // before the signature is checked.
  garbled[5].second = "-----BEGIN CERTIFICATE-----\r\nnot a certificate\r\n";
  // Signed with key 24 while the certificate carries key 22, which makes the signature wrong on
  // top of the name and the chain.
  Pairs otherOwnerReply = SignedReply(otherOwner.get(), TestPki::SharedRsaKey(1024, 24));
  Pairs tampered = SignedReply(genuine.get(), GatewayKey());
  tampered[6].second = "1";  // txnAmt changed after signing
  // The certificate is in order here, and only the key that signed does not belong to it.
  Pairs wrongKey = SignedReply(genuine.get(), TestPki::SharedRsaKey(1024, 24));
  Pairs otherMethod = SignedReply(genuine.get(), GatewayKey());
  // The signature no longer fits after this change, yet the message names the method, so the
  // method is looked at before the signature.
  otherMethod[4].second = "02";
  const SCase cases[] = {
      {"no signature", unsigned_, "Verify sign failed,the response signature is empty."},
      {"not a certificate", garbled, "The certificate format is error."},
      {"other owner", otherOwnerReply, "The certificate owner name incorrect."},
      {"outside the chain", SignedReply(outsideChain.get(), GatewayKey()),
       "Verify certificate chains failed."},
      {"changed field", tampered,
       "Verify sign failed,please be sure the keys in options is correct."},
      {"other key", wrongKey, "Verify sign failed,please be sure the keys in options is correct."},
      {"unknown method", otherMethod, "The sign method not supported."},
  };
  for (const auto& item : cases) {
    CQorvKeyValueContainer response;
    Parse(item.reply, response);
    std::string error;
    EXPECT_FALSE(m_Gateway.VerifyReply(response, error)) << item.name;
    EXPECT_EQ(error, item.message) << item.name;
  }
}

// The same kind of reply verifies with the fixture's gateway. A gateway without root and middle
// certificates has to refuse it and must not skip the chain check.
TEST_F(CUnionPayUnitTest, WithoutConfiguredCertificatesNoChainVerifies) {
  const CQorvX509 genuine = Chain().Leaf(kOwner, GatewayKey());
  CUnionPay bare;
  CQorvKeyValueContainer response;
  Parse(SignedReply(genuine.get(), GatewayKey()), response);
  std::string error;
  EXPECT_FALSE(bare.VerifyReply(response, error));
  EXPECT_EQ(error, "Verify certificate chains failed.");
}

TEST_F(CUnionPayUnitTest, SecureKeyRepliesNeedTheSecureKey) {
  // Builds the reply by the rule used for requests of method 11: the sorted pairs, an '&', then
  // the digest of the key.
  const auto reply = [](const std::string& key) {
    Pairs pairs = {{"respCode", "00"}, {"signMethod", "11"}};
    const std::string keyDigest = CQorvRSACrypt::DigestHex(EQorvDigest::Sha256, key, true);
    pairs.emplace_back("signature",
                       CQorvRSACrypt::DigestHex(EQorvDigest::Sha256,
                                                "respCode=00&signMethod=11&" + keyDigest, true));
    return pairs;
  };
  CQorvKeyValueContainer response;
  std::string error;
  // With no secure key set, a digest anyone can compute must not pass.
  Parse(reply(""), response);
  EXPECT_FALSE(m_Gateway.VerifyReply(response, error));
  EXPECT_EQ(error, "Verify sign failed,please be sure the keys in options is correct.");

  m_Gateway.LocalPrivateKey = "secure-key-0123456789";
  // Setting a key does not make the earlier reply pass. Only a reply whose digest was made with
  // this very key does.
  EXPECT_FALSE(m_Gateway.VerifyReply(response, error));
  Parse(reply("secure-key-0123456789"), response);
  EXPECT_TRUE(m_Gateway.VerifyReply(response, error)) << error;
}

namespace {

// A settlement line: blanks with the given texts at their 0-based byte offsets.
std::string Line(const std::vector<std::pair<size_t, std::string>>& fields, size_t length = 607) {
  // The default of 607 bytes leaves room beyond the 457 that the reader asks for.
  std::string line(length, ' ');
  // As many bytes are replaced as the text has, so the line keeps its length and later offsets
  // still hold. A text that overlaps an earlier one overwrites it.
  for (const auto& [offset, text] : fields) line.replace(offset, text.size(), text);
  return line;
}

std::string PaymentLine(const std::string& amountB, const std::string& reserved,
                        const std::string& amountA = "C000000000000") {
  // Each amount takes 13 bytes, a letter and 12 digits in hundredths. The one at 430, bytes 430 to
  // 442, is the discount and the one at 444, bytes 444 to 456, is the payment.
  return Line({{0, "S22"},
               {35, "0305101112"},
               {46, "6216****1234"},
               {87, "202403051011120000001"},
               {112, "20240305101100001"},
               {388, "00000123"},
               {397, reserved},
               {430, amountA},
               {444, amountB}});
}

}  // namespace

TEST(UnionPaySettlementTest, PaymentAndRefundRowsInCurrencyUnits) {
  // The lines end in CR LF or in a bare LF, with an empty line between the first two. All are
  // accepted, and the empty line gives no row.
  const std::string entry = PaymentLine("C000000001234", "YENvZmZlZQ==") + "\r\n\r\n" +
                            PaymentLine("D000000000500", "YFJldHVybmVk") + "\r\n" +
                            PaymentLine("C000000001000", "MEMO", "C000000000150") + "\n";
  CQorvOwningArray<CPayBillItem> bills;
  std::string error;
  // The year is passed in because a line holds only month, day and time: 0305101112 with 2024
  // reads as 2024-03-05 10:11:12.
  ASSERT_TRUE(CUnionPay::ReadSettlementLines(entry, 2024, bills, error)) << error;
  ASSERT_EQ(bills.GetCount(), 3);

  const CPayBillItem& paid = *bills.Get(0);
  EXPECT_EQ(paid.Id, -1);
  EXPECT_EQ(CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", paid.TradeTime),
            "2024-03-05 10:11:12");
  EXPECT_EQ(paid.CustomerName, "6216****1234");
  EXPECT_EQ(paid.OnlineTradeNo, "202403051011120000001");
  EXPECT_EQ(paid.SheetNo, "20240305101100001");
  EXPECT_EQ(paid.TerminalStringId, "00000123");
  EXPECT_EQ(paid.Subject, "Coffee");
  EXPECT_DOUBLE_EQ(paid.Total, 12.34);
  EXPECT_DOUBLE_EQ(paid.Payment, 12.34);
  EXPECT_DOUBLE_EQ(paid.Income, 12.34);
  EXPECT_DOUBLE_EQ(paid.Outgo, 0);
  EXPECT_TRUE(paid.HasAttribute(kTradeStatePending));
  EXPECT_FALSE(paid.HasAttribute(kTradeStateRefund));

  const CPayBillItem& refund = *bills.Get(1);
  EXPECT_EQ(refund.Subject, "Returned");
  // The letter D makes the amount negative, so D000000000500 gives -5 in Payment and Total, while
  // Outgo holds the positive 5.
  EXPECT_DOUBLE_EQ(refund.Payment, -5);
  EXPECT_DOUBLE_EQ(refund.Total, -5);
  EXPECT_DOUBLE_EQ(refund.Outgo, 5);
  EXPECT_DOUBLE_EQ(refund.Income, 0);
  EXPECT_TRUE(refund.HasAttribute(kTradeStateRefund));
  EXPECT_FALSE(refund.HasAttribute(kTradeStatePending));

  const CPayBillItem& discounted = *bills.Get(2);
  EXPECT_EQ(discounted.Subject, "MEMO");
  // Total is payment plus discount: 1000 gives 10, 150 gives 1.5, together 11.5.
  EXPECT_DOUBLE_EQ(discounted.Discount, 1.5);
  EXPECT_DOUBLE_EQ(discounted.Payment, 10);
  EXPECT_DOUBLE_EQ(discounted.Total, 11.5);
}

TEST(UnionPaySettlementTest, ReservedTextIsTheSubjectUnlessItHoldsTheMarkedBase64) {
  std::string gbkSubject;
  // Settlement text is in code page 936, so the test subject is converted before it goes into the
  // line.
  ASSERT_TRUE(CQorvStrings::ToCodePage(936, "拿铁咖啡", gbkSubject));
  const std::pair<std::string, std::string> cases[] = {
      {"YENvZmZlZQ==", "Coffee"},
      {"QUJD", "QUJD"},  // Base64 of "ABC", no grave accent
      {"Coffee", "Coffee"},
      // Positions count bytes of the file's code page: the amounts after it stay in place.
      {gbkSubject, "拿铁咖啡"},
  };
  for (const auto& [reserved, subject] : cases) {
    CQorvOwningArray<CPayBillItem> bills;
    std::string error;
    ASSERT_TRUE(
        CUnionPay::ReadSettlementLines(PaymentLine("C000000000250", reserved), 2024, bills, error))
        << subject << ": " << error;
    ASSERT_EQ(bills.GetCount(), 1);
    EXPECT_EQ(bills.Get(0)->Subject, subject);
    // The four characters take 8 bytes in code page 936 but 12 in UTF-8. Converting the whole line
    // before cutting it would move the amount by 4 bytes and spoil this figure.
    EXPECT_DOUBLE_EQ(bills.Get(0)->Payment, 2.5) << subject;
  }
}

TEST(UnionPaySettlementTest, GbkTextCutByAFieldsEdgeReadsAsThatFieldsBytesAlone) {
  std::string chinese;
  ASSERT_TRUE(CQorvStrings::ToCodePage(936, "中拿铁咖啡", chinese));  // two bytes each
  // The UTF-8 form of U+FFFD, which stands for a byte that cannot be read as part of a character.
  const std::string replacement = "\xEF\xBF\xBD";
  // The account (bytes 46 to 64) ends in the first byte of a character whose second byte is
  // the blank after it; the query id (from 87) starts with the second byte of one whose first
  // is the blank before it; the reserved text (397 to 428) loses the last byte of its last
  // character. The amounts after them stay where their bytes put them.
  const std::string line = Line({{35, "0305101112"},
                                 {46, "6216****123"},
                                 {62, chinese.substr(0, 4)},
                                 {86, chinese.substr(0, 2)},
                                 {88, "20240305101112000001"},
                                 {112, "20240305101100001"},
                                 {388, "00000123"},
                                 {422, chinese.substr(2)},
                                 {430, "C000000000000"},
                                 {444, "C000000001234"}});
  CQorvOwningArray<CPayBillItem> bills;
  std::string error;
  ASSERT_TRUE(CUnionPay::ReadSettlementLines(line, 2024, bills, error)) << error;
  ASSERT_EQ(bills.GetCount(), 1);
  const CPayBillItem& row = *bills.Get(0);
  // The 11 bytes of the account fill 46 to 56, five blanks follow, and the first character takes
  // 62 and 63. Byte 64 is half of the next one and turns into the replacement sign, without
  // drawing in the blank at 65.
  EXPECT_EQ(row.CustomerName, "6216****123     中" + replacement);
  // Byte 87 is the second half of a character that begins at 86, outside the field. It is replaced
  // alone and the digits from 88 on stay whole.
  EXPECT_EQ(row.OnlineTradeNo, replacement + "20240305101112000001");
  // The four characters cover 422 to 429 and the field ends at 428, so the last one is cut in
  // half. The blanks before them are trimmed.
  EXPECT_EQ(row.Subject, "拿铁咖" + replacement);
  EXPECT_DOUBLE_EQ(row.Payment, 12.34);
}

TEST(UnionPaySettlementTest, ABadLineRefusesTheWholeFile) {
  const std::string good = PaymentLine("C000000001234", "YENvZmZlZQ==");
  // Line numbers in the messages count from 1. The invalid lines have a letter among the digits,
  // an amount without digits, and a date with month 13 and day 99.
  const std::pair<std::string, std::string> cases[] = {
      {good + "\r\n" + good.substr(0, 456) + "\r\n",
       "Parse check bill failed,line 2 is too short."},
      {good + "\r\nS22 short\r\n", "Parse check bill failed,line 2 is too short."},
      {PaymentLine("C0000000X1234", ""), "Parse check bill failed,line 1 is invalid."},
      {PaymentLine("D", ""), "Parse check bill failed,line 1 is invalid."},
      {Line({{35, "1399101112"}, {430, "C000000000000"}, {444, "C000000000001"}}),
       "Parse check bill failed,line 1 is invalid."},
  };
  for (const auto& [entry, message] : cases) {
    CQorvOwningArray<CPayBillItem> bills;
    std::string error;
    EXPECT_FALSE(CUnionPay::ReadSettlementLines(entry, 2024, bills, error)) << message;
    EXPECT_EQ(error, message);
    EXPECT_EQ(bills.GetCount(), 0) << message;
  }
  // Exactly long enough is enough.
  CQorvOwningArray<CPayBillItem> bills;
  std::string error;
  // The last amount starts at 444 and takes 13 bytes, so 444 + 13 = 457 is the shortest line that
  // can be read. The 456 bytes tried above fall one short.
  EXPECT_TRUE(CUnionPay::ReadSettlementLines(good.substr(0, 457), 2024, bills, error)) << error;
  EXPECT_EQ(bills.GetCount(), 1);
}

TEST(UnionPaySettlementTest, FileContentIsBase64OfZlibOfAZipWithTheNamedEntry) {
  const std::string name = "INN24030588ZM_777290058110048";
  const std::string entry = PaymentLine("C000000001234", "YENvZmZlZQ==") + "\r\n";
  // Packed from the inside out: a zip with one entry, then zlib, then Base64 in the call below.
  // The reader undoes the layers in the reverse order.
  const std::string packed =
      GatewaysimArchive::ZlibCompress(GatewaysimArchive::ZipOneEntry(name, entry));
  ASSERT_FALSE(packed.empty());
  CQorvOwningArray<CPayBillItem> bills;
  std::string error;
  ASSERT_TRUE(CUnionPay::ReadSettlementFile(CQorvBase64::Encode(packed), name, 2024, bills, error))
      << error;
  ASSERT_EQ(bills.GetCount(), 1);
  EXPECT_EQ(bills.Get(0)->Subject, "Coffee");

  // Each case spoils one layer: text that is not Base64, a zip without zlib around it, zlib around
  // plain lines, and a zip whose entry is named for another day, 0306 and not 0305.
  const std::pair<std::string, std::string> cases[] = {
      {"not Base64!", "Parse check bill stream failed."},
      {CQorvBase64::Encode(GatewaysimArchive::ZipOneEntry(name, entry)),
       "Uncompress check bill stream failed,"},
      {CQorvBase64::Encode(GatewaysimArchive::ZlibCompress(entry)),
       "Open check bill zip stream failed,"},
      {CQorvBase64::Encode(GatewaysimArchive::ZlibCompress(
           GatewaysimArchive::ZipOneEntry("INN24030688ZM_777290058110048", entry))),
       "Read check bill file \"" + name + "\" failed,"},
  };
  for (const auto& [content, message] : cases) {
    EXPECT_FALSE(CUnionPay::ReadSettlementFile(content, name, 2024, bills, error)) << message;
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // messages that end in a comma go on with a detail that is left open here.
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    // The list still holds the row of the successful read when the first case runs. A count of 0
    // therefore shows that a failed read clears earlier rows as well.
    EXPECT_EQ(bills.GetCount(), 0) << message;
  }
}
