/*
 * Checks how CAliPay builds and signs requests and reads replies, without a server: the tests play
 * the gateway's side themselves. Keys makes one RSA pair for the merchant and one for the gateway,
 * and Configure loads the halves the client would own. SignWith and SignedReply produce replies as
 * the gateway would sign them, and VerifyWith checks the client's signatures from the other end.
 * The later tests feed reply fields and statement XML straight to the readers and compare the bill
 * rows.
 */
#include "gateways/AliPay.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <locale>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

struct SKeyPair {
  std::string PrivatePem;
  std::string PublicPem;
};

// Index 0: the merchant's application key, 1: the gateway's key.
const SKeyPair& Keys(int index) {
  // Made on first use and kept for the whole run, so that signing and verifying helpers see the
  // same pairs. Callers may hold the returned reference, as the vector does not change afterwards;
  // index must be 0 or 1.
  static const std::vector<SKeyPair> pairs = [] {
    std::vector<SKeyPair> made(2);
    for (auto& pair : made) CQorvRSACrypt::GenerateKeyPair(1024, pair.PrivatePem, pair.PublicPem);
    return made;
  }();
  return pairs[index];
}

// A gateway with the application key and the gateway's public key loaded.
void Configure(CAliPay& gateway, int bits) {
  gateway.MerchantStringId = "2088000000000001";
  gateway.AppStringId = "2021000000000001";
  // In these tests this selects only the sign type and digest. The key itself has 1024 bits
  // throughout, also when bits is 2048 or 0.
  gateway.RsaBitLen = bits;
  gateway.LocalPublicKey = Keys(0).PublicPem;
  gateway.LocalPrivateKey = Keys(0).PrivatePem;
  gateway.RemotePublicKey = Keys(1).PublicPem;
  std::string error;
  ASSERT_TRUE(gateway.LoadKeys(false, error)) << error;
}

// Signs with the private half of key `index` and verifies with its public half.
std::string SignWith(int index, EQorvDigest digest, const std::string& text) {
  CQorvRSACrypt signer;
  std::string signature;
  EXPECT_TRUE(signer.LoadLocalPrivateKey(Keys(index).PrivatePem));
  EXPECT_TRUE(signer.Sign(digest, text, signature));
  return signature;
}

bool VerifyWith(int index, EQorvDigest digest, const std::string& text,
                const std::string& signature) {
  // A key that fails to load gives false as well, so a test that expects false first shows that
  // the same key can give true.
  CQorvRSACrypt verifier;
  return verifier.LoadRemotePublicKey(Keys(index).PublicPem) &&
         verifier.VerifyBase64(digest, text, signature);
}

// A reply as the gateway sends it: the method's member and the signature over its bytes.
std::string SignedReply(const std::string& node, const std::string& member,
                        EQorvDigest digest = EQorvDigest::Sha1) {
  // Only the member's text is signed, without the node name or the outer braces, and the same
  // bytes go into the reply; reformatting them in between would break the signature.
  return "{\"" + node + "\":" + member + ",\"sign\":\"" + SignWith(1, digest, member) + "\"}";
}

// Reply bytes as the transport hands them over.
struct CReplyBytes {
  // Used as a temporary in calls: the stream lives until the full expression ends, which is long
  // enough for the reader.
  explicit CReplyBytes(const std::string& bytes) { Stream.WriteBytes(bytes); }
  CQorvStream Stream;
};

double Time(int year, int month, int day, int hour, int minute, int second) {
  double value = 0;
  CQorvAppUtil::EncodeDateTime(year, month, day, hour, minute, second, 0, value);
  return value;
}

void SetValues(CQorvKeyValueContainer& response,
               std::initializer_list<std::pair<const char*, const char*>> values) {
  for (const auto& [key, value] : values) response.SetValue(key, value);
}

// Decimal commas and grouping wherever a stream formats a number.
class CCommaNumbers : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string holds the character with value 3, not the digit, and means groups of three: 1234.5
  // prints as 1.234,5. The std::locale that takes this facet also deletes it.
  std::string do_grouping() const override { return "\3"; }
};

class CGlobalLocale {
 public:
  // std::locale::global returns the locale it replaces, which is kept so that the destructor can
  // put it back. The setting is process-wide, so without the restore later tests would format
  // numbers with commas.
  explicit CGlobalLocale(const std::locale& locale) : m_Old(std::locale::global(locale)) {}
  ~CGlobalLocale() { std::locale::global(m_Old); }

 private:
  std::locale m_Old;
};

}  // namespace

TEST(AliPayTest, IdentityAndConfiguredSettings) {
  CAliPay gateway;
  EXPECT_EQ(gateway.Name, "Alipay");
  EXPECT_EQ(gateway.ChineseName, "支付宝");
  EXPECT_EQ(gateway.KeyType, kPayKeyTypeRsa);
  EXPECT_EQ(gateway.Scene, "bar_code");
  // Only the account log's rows carry the balance; new settings read the statement file.
  EXPECT_FALSE(gateway.HasBillBalance());
  gateway.StatementPath = kPayStatementAccountLog;
  EXPECT_TRUE(gateway.HasBillBalance());
  EXPECT_FALSE(gateway.HasTradeBalance());

  // Each of the four settings is needed to offer the gateway.
  for (int missing = -1; missing < 4; ++missing) {
    // A value of -1 leaves nothing out and is the one round that must report the gateway as
    // configured; 0 to 3 blank one setting each.
    CAliPay candidate;
    candidate.MerchantStringId = missing == 0 ? "" : "m";
    candidate.AppStringId = missing == 1 ? "" : "a";
    candidate.LocalPrivateKey = missing == 2 ? "" : "private";
    candidate.RemotePublicKey = missing == 3 ? "" : "public";
    EXPECT_EQ(candidate.IsConfigured(), missing < 0) << missing;
  }
}

// Client and gateway must build the same text from the same fields, or the signature does not
// verify; hence the fixed order and the dropped empty values. In character codes B is 66, "_" is
// 95 and a is 97.
TEST(AliPayTest, SignStringSortsKeysAndSkipsEmptyEntries) {
  const struct {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string expected;
  } cases[] = {
      {{{"timestamp", "2024-03-05 10:00:00"}, {"app_id", "2021"}, {"method", "alipay.trade.pay"}},
       "app_id=2021&method=alipay.trade.pay&timestamp=2024-03-05 10:00:00"},
      // Values go in as they are: no URL encoding of blanks, "&", "=" or Chinese text.
      {{{"biz_content", "{\"subject\":\"咖啡 a&b=c\"}"}, {"charset", "utf-8"}},
       "biz_content={\"subject\":\"咖啡 a&b=c\"}&charset=utf-8"},
      {{{"sign_type", "RSA2"}, {"empty", ""}, {"page_size", "20"}}, "page_size=20&sign_type=RSA2"},
      // Character-code order: capitals and "_" before small letters.
      {{{"b", "1"}, {"_input_charset", "utf-8"}, {"B", "2"}, {"a", "3"}},
       "B=2&_input_charset=utf-8&a=3&b=1"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    CQorvKeyValueContainer fields;
    for (const auto& [key, value] : c.fields) fields.SetValue(key, value);
    EXPECT_EQ(CAliPay::SignString(fields), c.expected);
  }
}

TEST(AliPayTest, PayContentListsTheTradeInOrderWithMoneyTexts) {
  CQorvManualClock clock;
  // Shortly before midnight, so that the expiry half an hour later falls on the next day: 23:45:10
  // on 5 March becomes 00:15:10 on 6 March.
  clock.SetNow(Time(2024, 3, 5, 23, 45, 10));
  CAliPay gateway({}, clock);
  gateway.SheetNo = "20240305234510000";
  gateway.AuthCode = "134567890123456780";
  gateway.Subject = "咖啡/茶";
  gateway.UndiscountAble = 1;
  gateway.OperatorStringId = "op1";
  gateway.StoreStringId = "s1";
  gateway.TerminalStringId = "t1";
  // The prices exercise rounding to fen. 1.005 has no exact double and is stored slightly lower,
  // yet must print as 1.01; 2.004 gives 2.00. The third product makes 1234.5 * 1.5 = 1851.75, and
  // the three together 1854.76.
  for (const auto& [price, quantity] : {std::pair{1.005, 1.0}, {2.004, 1.0}, {1234.5, 1.5}}) {
    auto* product = new PayProductItem;
    product->GoodsId = "g";
    product->GoodsName = "n";
    product->Category = "c";
    product->Price = price;
    product->Quantity = quantity;
    gateway.Products.Add(product);
  }
  // A locale with decimal commas must not reach the texts sent to the gateway.
  const CGlobalLocale comma(std::locale(std::locale::classic(), new CCommaNumbers));
  // The total splits into the undiscountable 1.00 and the remaining 1853.76. Money has two
  // decimals, a quantity only those it needs (1 and 1.5), and the slash in the subject stays
  // unescaped. The whole text is matched, so the order of the keys counts too.
  EXPECT_EQ(gateway.PayContent(),
            "{\"out_trade_no\":\"20240305234510000\",\"scene\":\"bar_code\","
            "\"auth_code\":\"134567890123456780\",\"total_amount\":\"1854.76\","
            "\"undiscountable_amount\":\"1.00\",\"discountable_amount\":\"1853.76\","
            "\"subject\":\"咖啡/茶\",\"goods_detail\":["
            "{\"goods_id\":\"g\",\"goods_name\":\"n\",\"goods_category\":\"c\",\"price\":\"1.01\","
            "\"quantity\":\"1\"},"
            "{\"goods_id\":\"g\",\"goods_name\":\"n\",\"goods_category\":\"c\",\"price\":\"2.00\","
            "\"quantity\":\"1\"},"
            "{\"goods_id\":\"g\",\"goods_name\":\"n\",\"goods_category\":\"c\","
            "\"price\":\"1234.50\",\"quantity\":\"1.5\"}],"
            "\"operator_id\":\"op1\",\"store_id\":\"s1\",\"terminal_id\":\"t1\","
            "\"time_expire\":\"2024-03-06 00:15:10\"}");
}

TEST(AliPayTest, SignAndPostSignsWithTheDigestOfTheKeyLength) {
  // A length of 0 is treated like 1024: RSA with SHA-1. The last column is the digest that must
  // not verify, which shows that the sign type names the digest really used.
  const struct {
    int bits;
    const char* signType;
    EQorvDigest digest;
    EQorvDigest other;
  } cases[] = {{2048, "RSA2", EQorvDigest::Sha256, EQorvDigest::Sha1},
               {1024, "RSA", EQorvDigest::Sha1, EQorvDigest::Sha256},
               {0, "RSA", EQorvDigest::Sha1, EQorvDigest::Sha256}};
  for (const auto& c : cases) {
    CAliPay gateway;
    Configure(gateway, c.bits);
    EXPECT_EQ(gateway.SignType(), c.signType);
    // An open-platform call carries its sign type before signing, so it is signed too.
    CQorvKeyValueContainer fields;
    fields.SetValue("method", "alipay.trade.query");
    fields.SetValue("sign_type", gateway.SignType());
    fields.SetValue("biz_content", "{\"out_trade_no\":\"1\"}");
    // Taken before the call, which adds sign to the fields.
    const std::string signString = CAliPay::SignString(fields);
    EXPECT_THAT(signString, HasSubstr("sign_type="));
    CQorvStream reply;
    std::string error;
    // No address: everything up to the post happens, then the post is refused.
    EXPECT_FALSE(gateway.SignAndPost("", fields, error, reply));
    EXPECT_EQ(error, "The request url can't be empty.");
    EXPECT_EQ(fields.GetString("sign_type"), c.signType);
    EXPECT_TRUE(VerifyWith(0, c.digest, signString, fields.GetString("sign"))) << c.bits;
    EXPECT_FALSE(VerifyWith(0, c.other, signString, fields.GetString("sign"))) << c.bits;
  }
}

TEST(AliPayTest, SignAndPostOfTheStatementSignsBeforeTheSignTypeIsAdded) {
  CAliPay gateway;
  Configure(gateway, 1024);
  CQorvKeyValueContainer fields;
  fields.SetValue("service", "account.page.query");
  fields.SetValue("partner", "2088000000000001");
  // The fields have no sign_type yet, so the signed text lacks it and SignAndPost adds it
  // afterwards. A sign type set beforehand, as in the test above, is signed along with the rest;
  // the caller chooses by setting it or not.
  const std::string signString = CAliPay::SignString(fields);
  CQorvStream reply;
  std::string error;
  EXPECT_FALSE(gateway.SignAndPost("", fields, error, reply));
  EXPECT_EQ(fields.GetString("sign_type"), "RSA");
  EXPECT_TRUE(VerifyWith(0, EQorvDigest::Sha1, signString, fields.GetString("sign")));

  // LoadKeys was not called. Signing fails before anything is sent, so the error is about the keys
  // and not the connection, and no half-made sign field remains.
  CAliPay keyless;
  CQorvKeyValueContainer fieldsWithoutKey;
  fieldsWithoutKey.SetValue("method", "alipay.trade.query");
  EXPECT_FALSE(keyless.SignAndPost("https://127.0.0.1:1/", fieldsWithoutKey, error, reply));
  EXPECT_EQ(error, "Generate sign failed,please be sure the keys in options is correct.");
  EXPECT_FALSE(fieldsWithoutKey.Contains("sign"));
}

TEST(AliPayTest, ReadReplyTakesNothingThatDoesNotVerify) {
  const std::string node = "alipay_trade_query_response";
  const std::string member =
      R"({"code":"10000","msg":"Success","trade_no":"2024\/03","total_amount":88.5,)"
      R"("buyer_logon_id":"\u4e70\u5bb6","fund_bill_list":[{"amount":"88.50"}]})";
  const std::string good = SignedReply(node, member);
  CAliPay gateway;
  Configure(gateway, 1024);
  CQorvKeyValueContainer response;
  std::string error;
  // The signature holds over the member's own bytes, escapes included.
  ASSERT_TRUE(gateway.ReadReply(node, CReplyBytes(good).Stream, error, response)) << error;
  // One entry per key of the member. Strings are decoded, the number 88.5 becomes text, and the
  // list is stored as JSON text.
  EXPECT_EQ(response.GetCount(), 6);
  EXPECT_EQ(response.GetString("code"), "10000");
  EXPECT_EQ(response.GetString("trade_no"), "2024/03");
  EXPECT_EQ(response.GetString("total_amount"), "88.5");
  EXPECT_EQ(response.GetString("buyer_logon_id"), "买家");
  EXPECT_EQ(response.GetString("fund_bill_list"), R"([{"amount":"88.50"}])");

  // The pattern with its comma matches only total_amount, since the amount in the fund list reads
  // 88.50 and ends with a quote. The signature stays the one over the old bytes.
  const std::string tampered = CQorvStrings::ReplaceAll(true, good, "88.5,", "1088.5,");
  const std::string parseFailed = "Parse JSON from stream failed.";
  const std::string verifyFailed =
      "Verify sign failed,please be sure the keys in options is correct.";
  const std::string formatInvalid = "Return value format invalid.";
  // The message shows how far a reply got: broken JSON fails to parse, a missing query member or
  // one that is not an object is a format error, and a missing or wrong signature is a verify
  // error. An empty reply counts as a format error, not a parse error.
  const struct {
    const char* name;
    std::string reply;
    std::string message;
  } bad[] = {
      {"changed member", tampered, verifyFailed},
      {"signed with SHA-256 where SHA-1 is due", SignedReply(node, member, EQorvDigest::Sha256),
       verifyFailed},
      {"no signature", "{\"" + node + "\":" + member + "}", verifyFailed},
      {"signature over another member", SignedReply("alipay_trade_pay_response", member),
       formatInvalid},
      {"signed member that is not an object", SignedReply(node, "\"10000\""), formatInvalid},
      {"not JSON", "<html>502 Bad Gateway</html>", parseFailed},
      {"cut short", good.substr(0, good.size() / 2), parseFailed},
      {"empty", "", formatInvalid},
  };
  for (const auto& c : bad) {
    response.SetValue("stale", "x");
    EXPECT_FALSE(gateway.ReadReply(node, CReplyBytes(c.reply).Stream, error, response)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    EXPECT_TRUE(response.IsEmpty()) << c.name;
  }
}

TEST(AliPayTest, TradeStatesOfPayAndQueryReplies) {
  // Pay looks at the code alone: 10000 is paid, 10003 waiting, the other codes here failed. A
  // query needs code 10000 first and then goes by trade_status, so 10003 with WAIT_BUYER_PAY is
  // waiting for a payment reply but failed for a query.
  const struct {
    const char* code;
    const char* tradeStatus;
    int32_t payState;
    int32_t queryState;
  } cases[] = {
      {"10000", "TRADE_SUCCESS", kPayTradePaid, kPayTradePaid},
      {"10000", "TRADE_CLOSED", kPayTradePaid, kPayTradeClosed},
      {"10000", "WAIT_BUYER_PAY", kPayTradePaid, kPayTradeWaiting},
      {"10000", "TRADE_FINISHED", kPayTradePaid, kPayTradeFailed},
      {"10000", "", kPayTradePaid, kPayTradeFailed},
      {"10003", "WAIT_BUYER_PAY", kPayTradeWaiting, kPayTradeFailed},
      {"40004", "TRADE_SUCCESS", kPayTradeFailed, kPayTradeFailed},
      {"20000", "", kPayTradeFailed, kPayTradeFailed},
      {"", "TRADE_SUCCESS", kPayTradeFailed, kPayTradeFailed},
  };
  const CAliPay gateway;
  for (const auto& c : cases) {
    CQorvKeyValueContainer response;
    if (*c.code) response.SetValue("code", c.code);
    if (*c.tradeStatus) response.SetValue("trade_status", c.tradeStatus);
    EXPECT_EQ(gateway.GetPayTradeState(response), c.payState) << c.code << " " << c.tradeStatus;
    EXPECT_EQ(gateway.GetQueryTradeState(response), c.queryState) << c.code << " " << c.tradeStatus;
  }
}

TEST(AliPayTest, BillRowsFromPayQueryAndRefundReplies) {
  CAliPay gateway;
  CQorvKeyValueContainer pay;
  // Both names of the time and of the buyer's number are present with different values, which
  // shows the order of preference: gmt_payment before send_pay_date, open_id before buyer_user_id.
  SetValues(pay, {{"out_trade_no", "S1"},
                  {"trade_no", "T1"},
                  {"buyer_logon_id", "159******01"},
                  {"open_id", "O1"},
                  {"buyer_user_id", "2088U"},
                  {"total_amount", "12.30"},
                  {"receipt_amount", "abc"},
                  {"gmt_payment", "2024-03-05 10:00:01"},
                  {"send_pay_date", "2024-03-05 11:11:11"}});
  CPayBillItem paid;
  gateway.FillBillFromPay(pay, paid);
  EXPECT_EQ(paid.SheetNo, "S1");
  EXPECT_EQ(paid.OnlineTradeNo, "T1");
  EXPECT_EQ(paid.CustomerName, "159******01");
  EXPECT_EQ(paid.OpenStringId, "O1");
  EXPECT_DOUBLE_EQ(paid.Total, 12.3);
  EXPECT_DOUBLE_EQ(paid.Payment, 0);  // not a number
  EXPECT_DOUBLE_EQ(paid.TradeTime, Time(2024, 3, 5, 10, 0, 1));

  // The service's own names stand in where the client's are missing; a missing time stays 0.
  CQorvKeyValueContainer query;
  SetValues(query, {{"buyer_user_id", "2088U"},
                    {"send_pay_date", "2024-03-05 11:11:11"},
                    {"terminal_id", "t9"}});
  CPayBillItem queried;
  queried.StoreStringId = "kept";
  gateway.FillBillFromQuery(query, queried);
  EXPECT_EQ(queried.OpenStringId, "2088U");
  EXPECT_DOUBLE_EQ(queried.TradeTime, Time(2024, 3, 5, 11, 11, 11));
  EXPECT_EQ(queried.TerminalStringId, "t9");
  EXPECT_EQ(queried.StoreStringId, "kept");
  CPayBillItem waiting;
  // An old time is not kept, unlike the store above, which survives a reply without store_id: a
  // row without a payment time goes back to 0.
  waiting.TradeTime = 1;
  gateway.FillBillFromPay(CQorvKeyValueContainer(), waiting);
  EXPECT_DOUBLE_EQ(waiting.TradeTime, 0);

  CQorvKeyValueContainer refund;
  SetValues(refund, {{"out_trade_no", "S1"},
                     {"trade_no", "T1"},
                     {"buyer_logon_id", "159******01"},
                     {"buyer_user_id", "2088U"},
                     {"refund_fee", "4.50"},
                     {"total_amount", "12.30"},
                     {"gmt_refund_pay", "2024-03-05 12:00:00"}});
  CPayBillItem refunded;
  gateway.FillBillFromRefund(refund, refunded);
  EXPECT_EQ(refunded.SheetNo, "S1");
  EXPECT_EQ(refunded.OnlineTradeNo, "T1");
  EXPECT_EQ(refunded.OpenStringId, "2088U");
  EXPECT_DOUBLE_EQ(refunded.Payment, 4.5);
  // A refund row's amount is refund_fee, in Payment; the total_amount in the reply is not taken
  // over.
  EXPECT_DOUBLE_EQ(refunded.Total, 0);
  EXPECT_DOUBLE_EQ(refunded.TradeTime, Time(2024, 3, 5, 12, 0, 0));
}

TEST(AliPayTest, StatementRowsFromTheAccountLogReply) {
  // The second row writes its tags in other capitals and lacks the title and both order numbers,
  // so the reader has to match names without regard to case and accept missing fields.
  const std::string reply =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><alipay><IS_SUCCESS>T</IS_SUCCESS>"
      "<response><Account_Page_Query_Result><account_log_list>"
      "<AccountQueryAccountLogVO><balance>100.00</balance><goods_title>咖啡</goods_title>"
      "<income>100.00</income><merchant_out_order_no>S1</merchant_out_order_no>"
      "<other_account_email>a@b.c</other_account_email>"
      "<other_account_fullname>*买家</other_account_fullname><outcome>0.00</outcome>"
      "<trade_no>T1</trade_no><trans_date>2024-03-05 10:00:01</trans_date>"
      "</AccountQueryAccountLogVO>"
      "<AccountQueryAccountLogVO><BALANCE>70.5</BALANCE><Income>0.00</Income>"
      "<OUTCOME>29.50</OUTCOME><Other_Account_Fullname>Li Lei</Other_Account_Fullname>"
      "<other_account_email/><Trans_Date>2024-03-05 11:00:00</Trans_Date>"
      "</AccountQueryAccountLogVO>"
      "</account_log_list></Account_Page_Query_Result></response><sign>x</sign></alipay>";
  CQorvOwningArray<CPayBillItem> bills;
  std::string error;
  ASSERT_TRUE(CAliPay::ReadBillReply(CReplyBytes(reply).Stream, bills, error)) << error;
  ASSERT_EQ(bills.GetCount(), 2);
  const CPayBillItem& first = *bills.Get(0);
  EXPECT_EQ(first.Subject, "咖啡");
  EXPECT_DOUBLE_EQ(first.Income, 100);
  EXPECT_DOUBLE_EQ(first.Outgo, 0);
  EXPECT_DOUBLE_EQ(first.Remain, 100);
  EXPECT_EQ(first.CustomerName, "*买家 a@b.c");
  EXPECT_DOUBLE_EQ(first.TradeTime, Time(2024, 3, 5, 10, 0, 1));
  EXPECT_EQ(first.SheetNo, "S1");
  EXPECT_EQ(first.OnlineTradeNo, "T1");
  // Id, GatewayName and Attributes are not in the reply; after the read they have these values.
  EXPECT_EQ(first.Id, -1);
  EXPECT_EQ(first.GatewayName, "");
  EXPECT_EQ(first.Attributes, 0u);
  const CPayBillItem& second = *bills.Get(1);
  // Name and account are joined with a blank even if the account is empty, so the blank stays at
  // the end.
  EXPECT_EQ(second.CustomerName, "Li Lei ");
  EXPECT_DOUBLE_EQ(second.Outgo, 29.5);
  EXPECT_DOUBLE_EQ(second.Remain, 70.5);
  EXPECT_EQ(second.SheetNo, "");
}

TEST(AliPayTest, StatementRepliesThatCarryNoRows) {
  const auto failure = [](const std::string& code) {
    return "<alipay><is_success>F</is_success><error>" + code + "</error></alipay>";
  };
  const std::string list =
      "<response><account_page_query_result><account_log_list>"
      "<row><income>1.00</income></row></account_log_list></account_page_query_result>"
      "</response>";
  const std::string invalid = "XML is invalid.";
  // Three codes get a message written for the user, while ILLEGAL_SIGN is passed on as it is. A
  // success reply needs is_success, the response and sign: leaving out one of the three makes the
  // XML invalid, while text that ends too early already fails in the parser.
  const struct {
    std::string reply;
    std::string message;
  } cases[] = {
      {failure("ILLEGAL_PARTNER"), "Please set valid merchant id in options."},
      {failure("HAS_NO_PRIVILEGE"),
       "Get bill failed,the error message is \"HAS_NO_PRIVILEGE\",please contact the gateway "
       "provider and make sure you have the get bill purview."},
      {failure("START_DATE_AFTER_NOW"), "Get bill failed,the date can't exceed today."},
      {failure("ILLEGAL_SIGN"), "ILLEGAL_SIGN"},
      {"<alipay><is_success>T</is_success>" + list + "</alipay>", invalid},
      {"<alipay><is_success>T</is_success><sign>x</sign></alipay>", invalid},
      {"<alipay>" + list + "<sign>x</sign></alipay>", invalid},
      {"<alipay><is_success>T</is_success>", "Parse XML text failed."},
  };
  for (const auto& c : cases) {
    CQorvOwningArray<CPayBillItem> bills;
    std::string error;
    EXPECT_FALSE(CAliPay::ReadBillReply(CReplyBytes(c.reply).Stream, bills, error)) << c.reply;
    EXPECT_EQ(error, c.message) << c.reply;
    EXPECT_EQ(bills.GetCount(), 0) << c.reply;
  }
}
