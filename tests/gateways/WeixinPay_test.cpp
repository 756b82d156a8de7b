/*
 * Checks how CWeixinPay signs requests, verifies and reads replies, and parses statements, using
 * fixed field sets and hand-written statement text as input. The fixture gives each test a fresh
 * gateway with the example token key and a manual clock stopped at 2024-03-05 10:00:00, so signs
 * and times are predictable. Signing tests share FillExample and the example sign; statement tests
 * mostly build rows with StatementLine and pass the text to static parsers, which need none of the
 * gateway's settings.
 */
#include "gateways/WeixinPay.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvstrings.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The example of the gateway's published signing rules; its sign was checked with md5sum:
// MD5("appid=wxd930ea5d5a258f4f&body=test&device_info=1000&mch_id=10000100&nonce_str=
// ibuaiVcKdpRxkhJA&key=192006250b4c09247ec02edce69f6a2d").
const char kTokenKey[] = "192006250b4c09247ec02edce69f6a2d";
// Upper-case hex, as MakeSign returns it. The comparison is case-sensitive, so the same digest in
// lower case counts as a different sign.
const char kExampleSign[] = "9A0A8659F005D6984697E2CA0A9CF3B7";

// Sets the fields in descending key order, nonce_str first and appid last, the reverse of the
// order in which they are signed. A sign text built in the order of these calls would not give
// kExampleSign.
void FillExample(CQorvKeyValueContainer& fields, const std::string& body) {
  fields.SetValue("nonce_str", "ibuaiVcKdpRxkhJA");
  fields.SetValue("mch_id", "10000100");
  fields.SetValue("device_info", "1000");
  fields.SetValue("body", body);
  fields.SetValue("appid", "wxd930ea5d5a258f4f");
}

// Gives a time as the double that the clock is set to and that bills store in TradeTime, so
// expected times can be written as calendar parts.
double At(int year, int month, int day, int hour, int minute, int second) {
  double value = 0;
  CQorvAppUtil::EncodeDateTime(year, month, day, hour, minute, second, 0, value);
  return value;
}

class WeixinPayTest : public ::testing::Test {
 protected:
  // The key is filled in because the expected signs hold for this key alone. Merchant and app ids
  // are left unset, which IdentityAndSettings relies on when it adds them one by one.
  WeixinPayTest() : m_Gateway({}, m_Clock) {
    m_Clock.SetNow(At(2024, 3, 5, 10, 0, 0));
    m_Gateway.LocalPrivateKey = kTokenKey;
  }

  // Declared before m_Gateway because members are built in declaration order and the gateway's
  // constructor receives this clock. Destruction runs the other way, so the clock also outlives
  // the gateway.
  CQorvManualClock m_Clock;
  CWeixinPay m_Gateway;
};

}  // namespace

TEST_F(WeixinPayTest, IdentityAndSettings) {
  EXPECT_EQ(m_Gateway.Name, "Weixin");
  EXPECT_EQ(m_Gateway.ChineseName, "微信");
  EXPECT_EQ(m_Gateway.KeyType, kPayKeyTypeToken);
  EXPECT_TRUE(m_Gateway.Scene.empty());
  EXPECT_FALSE(m_Gateway.HasBillBalance());
  EXPECT_FALSE(m_Gateway.HasTradeBalance());
  // The name is found inside longer text and without regard to case; the Chinese name is matched
  // as a part of the text too.
  EXPECT_TRUE(m_Gateway.MatchesName("pay by WEIXIN"));
  EXPECT_TRUE(m_Gateway.MatchesName("微信钱包"));

  // The fixture has set the key only. Key and merchant id together are still not enough; the app
  // id completes the settings.
  EXPECT_FALSE(m_Gateway.IsConfigured());
  m_Gateway.MerchantStringId = "10000100";
  EXPECT_FALSE(m_Gateway.IsConfigured());
  m_Gateway.AppStringId = "wxd930ea5d5a258f4f";
  EXPECT_TRUE(m_Gateway.IsConfigured());
  std::string error;
  EXPECT_TRUE(m_Gateway.CheckOptions(error)) << error;
  // One character less, 31 instead of 32, separates the two checks: IsConfigured is content with a
  // key that is present, while CheckOptions rejects its form and fills error. An empty key fails
  // IsConfigured as well.
  m_Gateway.LocalPrivateKey.pop_back();
  EXPECT_TRUE(m_Gateway.IsConfigured());
  EXPECT_FALSE(m_Gateway.CheckOptions(error));
  EXPECT_EQ(error, Translate("Tillora->Please set valid token key in options."));
  m_Gateway.LocalPrivateKey.clear();
  EXPECT_FALSE(m_Gateway.IsConfigured());
}

TEST_F(WeixinPayTest, SignCoversTheSortedNonEmptyFieldsAndTheTokenKey) {
  struct Case {
    const char* body;
    const char* sign;
  } const cases[] = {
      {"test", kExampleSign},
      // The UTF-8 bytes are signed (md5sum of the same text with body=测试).
      {"测试", "1E37F102F496D60FC98713A5D66CA56C"},
  };
  for (const Case& c : cases) {
    CQorvKeyValueContainer fields;
    FillExample(fields, c.body);
    // In key order attach falls between appid and body, so signing it as "attach=" would change
    // the text and with it the digest.
    fields.SetValue("attach", "");  // empty values are not signed
    EXPECT_EQ(m_Gateway.MakeSign(fields), c.sign) << c.body;
  }
  CQorvKeyValueContainer fields;
  FillExample(fields, "test");
  // Only the first digit of the key differs, 0 for 1, and the fields are the example's, so a
  // changed sign shows that the key takes part in the digest.
  m_Gateway.LocalPrivateKey = "09c546ee5973ccaf85ea15d039fd4601";
  EXPECT_NE(m_Gateway.MakeSign(fields), kExampleSign);
}

TEST_F(WeixinPayTest, ReplySignMustMatchExactly) {
  struct Case {
    const char* name;
    const char* sign;  // null: no sign field
    const char* body;
    bool valid;
  } const cases[] = {
      {"matching", kExampleSign, "test", true},
      {"lower case", "9a0a8659f005d6984697e2ca0a9cf3b7", "test", false},
      {"other field value", kExampleSign, "test2", false},
      {"missing", nullptr, "test", false},
      {"empty", "", "test", false},
  };
  for (const Case& c : cases) {
    CQorvKeyValueContainer reply;
    FillExample(reply, c.body);
    // An empty reply field is left out of the sign text, just as in MakeSign; otherwise the
    // "matching" case would fail.
    reply.SetValue("err_code_des", "");
    // Null leaves the field out altogether, while an empty string adds it without a value. Both
    // must be refused, so that a reply cannot pass by carrying no sign.
    if (c.sign) reply.SetValue("sign", c.sign);
    std::string error;
    // VerifySign computes the sign from the reply's other fields and compares it with the one
    // received. With body test2 the computed digest is no longer kExampleSign. On success error
    // stays empty; the failures here share one message.
    EXPECT_EQ(m_Gateway.VerifySign(reply, error), c.valid) << c.name;
    EXPECT_EQ(error, c.valid ? ""
                             : Translate("Tillora->Verify sign failed,please be sure the "
                                         "keys in options is correct."))
        << c.name;
  }
}

TEST_F(WeixinPayTest, RequestDocumentListsTheFieldsInKeyOrderWithTheSignLast) {
  CQorvKeyValueContainer fields;
  FillExample(fields, "a<b&c");
  // The document keeps empty fields although the sign skips them: attach appears as an empty
  // element. The fields hold no sign; MakeRequestXml computes it and writes it itself.
  fields.SetValue("attach", "");
  // The sign is over the raw value (md5sum of "appid=wxd930ea5d5a258f4f&body=a<b&c&..."), the
  // document carries it escaped.
  const std::string sign = "51E0781DFB9BC0F1633F3547EFAF44EB";
  // Escaping has to come after signing. The receiver checks the sign against the values it gets by
  // parsing the XML, where the entities have turned back into plain characters.
  EXPECT_EQ(m_Gateway.MakeRequestXml(fields),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xml>\n"
            "    <appid>wxd930ea5d5a258f4f</appid>\n"
            "    <attach></attach>\n"
            "    <body>a&lt;b&amp;c</body>\n"
            "    <device_info>1000</device_info>\n"
            "    <mch_id>10000100</mch_id>\n"
            "    <nonce_str>ibuaiVcKdpRxkhJA</nonce_str>\n"
            "    <sign>" +
                sign +
                "</sign>\n"
                "</xml>\n");
}

TEST_F(WeixinPayTest, NonceIsFreshLowerCaseHex) {
  const std::string first = m_Gateway.MakeNonce();
  // regex_match must cover the whole string, so the nonce has exactly 32 characters and not merely
  // 32 hex digits somewhere inside.
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
  // Same tick and time: the random part alone must make it differ.
  EXPECT_NE(m_Gateway.MakeNonce(), first);
}

TEST_F(WeixinPayTest, TrafficLogShowsTheSignTextWithoutTheTokenKey) {
  CTempDir dir;
  const std::string logPath = dir.File("weixin.log");
  ASSERT_TRUE(QorvLog().Open(logPath));
  CQorvKeyValueContainer fields;
  FillExample(fields, "test");
  m_Gateway.MakeSign(fields);  // traffic log off: nothing
  m_Gateway.HttpClient->SetLogTraffic(true);
  m_Gateway.MakeSign(fields);
  // This is the right digest in lower case, so the comparison fails on the letters alone and the
  // log shows both values, the computed one first.
  fields.SetValue("sign", "9a0a8659f005d6984697e2ca0a9cf3b7");
  std::string error;
  EXPECT_FALSE(m_Gateway.VerifySign(fields, error));
  // The log is closed before its file is read, so that the text checked below is complete.
  QorvLog().Close();

  const std::string log = ReadFileBytes(logPath);
  const std::string masked =
      "appid=wxd930ea5d5a258f4f&body=test&device_info=1000&mch_id=10000100&nonce_str="
      "ibuaiVcKdpRxkhJA&key=***";
  // The capital S keeps "Sign data:" from matching inside "Verify sign data:", so the find and
  // rfind comparison at the end sees only MakeSign's lines. Both texts are equal although the
  // second call had a sign field, because that field is not part of what is signed.
  EXPECT_THAT(log, HasSubstr("Sign data:" + masked));
  EXPECT_THAT(log, HasSubstr("Verify sign data:" + masked));
  EXPECT_THAT(log, HasSubstr("Sign:" + std::string(kExampleSign)));
  EXPECT_THAT(log, HasSubstr("Verify sign failed," + std::string(kExampleSign) +
                             "!=9a0a8659f005d6984697e2ca0a9cf3b7"));
  EXPECT_THAT(log, Not(HasSubstr(kTokenKey)));
  // The first MakeSign logged nothing: each sign line is there once.
  EXPECT_EQ(log.find("Sign data:"), log.rfind("Sign data:"));
}

TEST_F(WeixinPayTest, TradeStatesOfPayAndQueryReplies) {
  // Each row gives one reply to both methods. GetPayTradeState decides from return_code,
  // result_code and err_code; GetQueryTradeState also looks at trade_state once both codes say
  // SUCCESS. The second row is therefore paid as a pay reply but waiting as a query reply, since a
  // query can succeed for an order that is still unpaid.
  struct Case {
    const char* returnCode;
    const char* resultCode;
    const char* errCode;
    const char* tradeState;
    int32_t pay;
    int32_t query;
  } const cases[] = {
      {"SUCCESS", "SUCCESS", "", "SUCCESS", kPayTradePaid, kPayTradePaid},
      {"SUCCESS", "SUCCESS", "", "USERPAYING", kPayTradePaid, kPayTradeWaiting},
      {"SUCCESS", "SUCCESS", "", "", kPayTradePaid, kPayTradeFailed},
      {"SUCCESS", "SUCCESS", "", "CLOSED", kPayTradePaid, kPayTradeFailed},
      {"SUCCESS", "SUCCESS", "", "REFUND", kPayTradePaid, kPayTradePaid},  // paid, with refunds
      {"SUCCESS", "FAIL", "USERPAYING", "", kPayTradeWaiting, kPayTradeWaiting},
      {"SUCCESS", "FAIL", "AUTHCODEEXPIRE", "", kPayTradeFailed, kPayTradeFailed},
      {"SUCCESS", "", "USERPAYING", "USERPAYING", kPayTradeFailed, kPayTradeFailed},
      {"SUCCESS", "success", "", "SUCCESS", kPayTradeFailed, kPayTradeFailed},
      {"FAIL", "SUCCESS", "", "SUCCESS", kPayTradeFailed, kPayTradeFailed},
      {"", "SUCCESS", "", "SUCCESS", kPayTradeFailed, kPayTradeFailed},
  };
  // Waiting needs either trade_state USERPAYING after two successes, in a query, or result_code
  // FAIL with err_code USERPAYING. The same err_code with an empty result_code is a failure, and
  // so are "success" in lower case and an empty return_code.
  for (const Case& c : cases) {
    CQorvKeyValueContainer reply;
    reply.SetValue("return_code", c.returnCode);
    reply.SetValue("result_code", c.resultCode);
    reply.SetValue("err_code", c.errCode);
    reply.SetValue("trade_state", c.tradeState);
    const std::string name =
        std::string(c.returnCode) + "/" + c.resultCode + "/" + c.errCode + "/" + c.tradeState;
    EXPECT_EQ(m_Gateway.GetPayTradeState(reply), c.pay) << name;
    EXPECT_EQ(m_Gateway.GetQueryTradeState(reply), c.query) << name;
  }
}

TEST_F(WeixinPayTest, BillRowsFromPayAndRefundReplies) {
  CQorvKeyValueContainer paid;
  paid.SetValue("out_trade_no", "20240305095959001");
  paid.SetValue("transaction_id", "4200000001202403050000000001");
  paid.SetValue("total_fee", "1234");
  paid.SetValue("cash_fee", "1034");
  paid.SetValue("openid", "oUpF8uMuAJO_M2pxb1Q9zNjWeS6o");
  paid.SetValue("time_end", "20240305100102");
  CPayBillItem bill;
  // A leftover value shows that filling a bill also clears what the reply does not carry; this
  // reply has no customer name.
  bill.CustomerName = "stale";
  m_Gateway.FillBillFromQuery(paid, bill);
  EXPECT_EQ(bill.SheetNo, "20240305095959001");
  EXPECT_EQ(bill.OnlineTradeNo, "4200000001202403050000000001");
  // Amounts arrive in fen and are stored in yuan: total_fee 1234 becomes 12.34. Payment takes
  // cash_fee, so 1034 becomes 10.34.
  EXPECT_DOUBLE_EQ(bill.Total, 12.34);
  EXPECT_DOUBLE_EQ(bill.Payment, 10.34);
  EXPECT_EQ(bill.CustomerName, "");
  EXPECT_EQ(bill.OpenStringId, "oUpF8uMuAJO_M2pxb1Q9zNjWeS6o");
  EXPECT_DOUBLE_EQ(bill.TradeTime, At(2024, 3, 5, 10, 1, 2));
  // A waiting order has no completion time yet; an absurd amount is no amount.
  paid.Remove("time_end");
  // The bill still holds 10.34 and 10:01:02 from the query, so the zeros below show that
  // FillBillFromPay overwrites both fields even when the reply has no usable value.
  paid.SetValue("cash_fee", "99999999999999");
  m_Gateway.FillBillFromPay(paid, bill);
  EXPECT_EQ(bill.TradeTime, 0);
  EXPECT_EQ(bill.Payment, 0);

  CQorvKeyValueContainer refunded;
  refunded.SetValue("out_refund_no", "20240305101500123");
  refunded.SetValue("refund_id", "50000000012024030500000000001");
  refunded.SetValue("total_fee", "1234");
  refunded.SetValue("refund_fee", "500");
  CPayBillItem refund;
  refund.OpenStringId = "stale";
  m_Gateway.FillBillFromRefund(refunded, refund);
  EXPECT_EQ(refund.SheetNo, "20240305101500123");
  EXPECT_EQ(refund.OnlineTradeNo, "50000000012024030500000000001");
  EXPECT_DOUBLE_EQ(refund.Total, 12.34);
  EXPECT_DOUBLE_EQ(refund.Payment, 5);
  // The reply has no time field, so the bill takes the time of the gateway's clock, which stands
  // still between the call and this comparison.
  EXPECT_DOUBLE_EQ(refund.TradeTime, m_Clock.Now());
  EXPECT_EQ(refund.OpenStringId, "");
}

namespace {

// The parser depends on these positions. Counted from 0, columns 5 and 6 are the trade's numbers,
// 12 and 13 its amount and coupon, 14 to 17 the refund's numbers and amounts, 20 the goods name
// and 22 the fee.
const char kStatementHeading[] =
    "交易时间,公众账号ID,商户号,特约商户号,设备号,微信订单号,商户订单号,用户标识,交易类型,交易状态,"
    "付款银行,货币种类,应结订单金额,代金券金额,微信退款单号,商户退款单号,退款金额,充值券退款金额,"
    "退款类型,退款状态,商品名称,商户数据包,手续费,费率\r\n";

// One statement line of 24 fields, each written with the leading "`" of the gateway.
std::string StatementLine(const std::string& time, const std::string& tradeNo,
                          const std::string& sheetNo, const std::string& fee,
                          const std::string& coupon, const std::string& refundId,
                          const std::string& refundNo, const std::string& refundFee,
                          const std::string& couponRefund, const std::string& subject) {
  // The values that tests vary are parameters and the rest is constant, including a fee of 0.00600
  // in each line, refunds too, on which the fee sums rely. The two empty fields before subject
  // must stay, or the goods name would leave column 20.
  const std::string fields[] = {time,       "wx2421b1c4370ec43b",
                                "10000100", "0",
                                "T01",      tradeNo,
                                sheetNo,    "oUpF8uMuAJO",
                                "MICROPAY", "SUCCESS",
                                "OTHERS",   "CNY",
                                fee,        coupon,
                                refundId,   refundNo,
                                refundFee,  couponRefund,
                                "",         "",
                                subject,    "",
                                "0.00600",  "0.60%"};
  std::string line;
  // The line is empty only before the first field, as even an empty value adds its backtick, so
  // each later field gets its comma.
  for (const std::string& field : fields) line += (line.empty() ? "`" : ",`") + field;
  return line;
}

}  // namespace

// The fees of column 22 and the totals line that closes the statement, as reconciliation reads
// them; a totals line that cannot be read is no totals line.
TEST_F(WeixinPayTest, StatementFeesAndItsTotalsLine) {
  const std::string rows = std::string(kStatementHeading) +
                           StatementLine("2024-03-05 10:00:00", "4200001", "S001", "10.00", "0.00",
                                         "0", "0", "0.00", "0.00", "coffee") +
                           "\r\n" +
                           StatementLine("2024-03-05 10:10:00", "4200001", "S001", "0.00", "0.00",
                                         "5002", "R001", "4.00", "0.00", "coffee") +
                           "\r\n";
  const std::string heading =
      "总交易单数,应结订单总金额,退款总金额,充值券退款总金额,手续费总金额,订单总金额,"
      "申请退款总金额\r\n";
  // The variants differ only after the rows. A totals line with an unreadable number, one cut
  // short or none at all must neither fail the parse nor add a row; only HasTotals changes.
  const struct {
    const char* what;
    std::string totals;
    bool hasTotals;
  } cases[] = {{"read", heading + "`2,`10.00,`4.00,`0.00,`0.01200,`10.00,`4.00\r\n", true},
               {"no number", heading + "`2,`10.00,`x,`0.00,`0.01200,`10.00,`4.00\r\n", false},
               {"cut", heading + "`2,`10.00", false},
               {"missing", "", false}};
  for (const auto& item : cases) {
    CPayStatement statement;
    std::string error;
    ASSERT_TRUE(CWeixinPay::ParseStatementText(rows + item.totals, statement, error)) << error;
    EXPECT_EQ(statement.Rows.GetCount(), 2) << item.what;
    // One fen is 1000 millifen, so 0.00600 yuan is 0.6 fen or 600 millifen, and two rows make
    // 1200. The refund's fee is added, not subtracted.
    EXPECT_EQ(statement.FeesMillifen, 1200) << item.what;  // 0.006 yuan a row
    // Stays true even when the line is missing, so together with a false HasTotals it marks a
    // statement that lacks totals it should have.
    EXPECT_TRUE(statement.TotalsExpected) << item.what;
    EXPECT_EQ(statement.HasTotals, item.hasTotals) << item.what;
    if (!item.hasTotals) continue;
    EXPECT_EQ(statement.Totals.Rows, 2);
    // 10.00 less the refunded 4.00 is 6.00 yuan, or 600 fen.
    EXPECT_EQ(statement.Totals.NetFen, 600);
    EXPECT_EQ(statement.Totals.FeesMillifen, 1200);
  }
}

TEST_F(WeixinPayTest, StatementTextGivesPaymentAndRefundRows) {
  // Refund less coupon refund decides what a row is. The third has 5.00 - 1.00 = 4.00, so it
  // becomes an Outgo under the refund's numbers 5002 and R001; the second has 1.50 - 1.50 = 0 and
  // stays a payment. A payment's Income is the amount less the coupon, 12.34 - 2.00 = 10.34 in the
  // first.
  const std::string text =
      std::string(kStatementHeading) +
      StatementLine("2024-03-05 10:00:00", "4200001", "S001", "12.34", "2.00", "0", "0", "0.00",
                    "0.00", "coffee") +
      "\r\n" +
      // Refund columns that cancel out leave the trade's own numbers.
      StatementLine("2024-03-05 10:05:00", "4200002", "S002", "8.00", "0.00", "5001", "R002",
                    "1.50", "1.50", "tea") +
      "\r\n" +
      StatementLine("2024-03-05 10:10:00", "4200001", "S001", "0.00", "0.00", "5002", "R001",
                    "5.00", "1.00", "coffee") +
      "\n" +
      // Fields are trimmed, then one backtick is removed.
      " `2024-03-05 11:00:00 ,`wx,`1,`0,`T01, `4200003 ,`S003,`o,`M,`S,`B,`CNY, `1.00,`0.00,`0,"
      "`0,`0.00,`0.00,`,`,``tick,`,`0,`0\r\n"
      "总交易单数,应结订单总金额,退款总金额,充值券退款总金额,手续费总金额\r\n"
      "`4,`21.34,`5.00,`0.00,`0.12800\r\n";
  CQorvOwningArray<CPayBillItem> bills;
  std::string error;
  ASSERT_TRUE(CWeixinPay::ParseBillText(text, bills, error)) << error;
  // The second heading and the totals line below it give no bill.
  ASSERT_EQ(bills.GetCount(), 4);
  struct Row {
    double tradeTime;
    double income;
    double outgo;
    const char* onlineTradeNo;
    const char* sheetNo;
    const char* subject;
  } const rows[] = {
      {At(2024, 3, 5, 10, 0, 0), 10.34, 0, "4200001", "S001", "coffee"},
      {At(2024, 3, 5, 10, 5, 0), 8, 0, "4200002", "S002", "tea"},
      {At(2024, 3, 5, 10, 10, 0), 0, 4, "5002", "R001", "coffee"},
      {At(2024, 3, 5, 11, 0, 0), 1, 0, "4200003", "S003", "`tick"},
  };
  for (int i = 0; i < 4; ++i) {
    const CPayBillItem& bill = *bills.Get(i);
    const Row& row = rows[i];
    EXPECT_EQ(bill.Id, -1) << i;
    EXPECT_DOUBLE_EQ(bill.TradeTime, row.tradeTime) << i;
    EXPECT_DOUBLE_EQ(bill.Income, row.income) << i;
    EXPECT_DOUBLE_EQ(bill.Outgo, row.outgo) << i;
    EXPECT_EQ(bill.OnlineTradeNo, row.onlineTradeNo) << i;
    EXPECT_EQ(bill.SheetNo, row.sheetNo) << i;
    EXPECT_EQ(bill.Subject, row.subject) << i;
    // Statement rows put their money in Income or Outgo; Payment stays 0.
    EXPECT_EQ(bill.Payment, 0) << i;
    EXPECT_EQ(bill.Attributes, 0u) << i;
  }
}

TEST_F(WeixinPayTest, StatementWithATruncatedLastLineKeepsTheCompleteRows) {
  const std::string complete = StatementLine("2024-03-05 10:00:00", "4200001", "S001", "12.34",
                                             "0.00", "0", "0", "0.00", "0.00", "coffee");
  const std::string second = StatementLine("2024-03-05 10:01:00", "4200002", "S002", "3.00", "0.00",
                                           "0", "0", "0.00", "0.00", "tea");
  struct Case {
    size_t keep;  // bytes of the second row that arrived
    int rows;
  } const cases[] = {
      {0, 1},
      {second.find(",`tea"), 1},      // cut before the goods name: 20 fields
      {second.find("3.00") + 2, 1},   // cut inside an amount
      {second.find(",`0.00600"), 2},  // the goods name arrived: the row counts
  };
  for (const Case& c : cases) {
    // The text breaks off without a line end, like an interrupted download. Cut before the fee,
    // the row has 22 fields and counts. Cut before the goods name or inside the amount, it is
    // dropped without an error and the first row stands.
    const std::string text =
        std::string(kStatementHeading) + complete + "\r\n" + second.substr(0, c.keep);
    CQorvOwningArray<CPayBillItem> bills;
    std::string error;
    ASSERT_TRUE(CWeixinPay::ParseBillText(text, bills, error)) << c.keep;
    ASSERT_EQ(bills.GetCount(), c.rows) << c.keep;
    EXPECT_EQ(bills.Get(0)->SheetNo, "S001");
    EXPECT_DOUBLE_EQ(bills.Get(0)->Income, 12.34);
    if (c.rows == 2) {
      EXPECT_EQ(bills.Get(1)->Subject, "tea");
    }
  }
}

TEST_F(WeixinPayTest, LongLinesAndEveryKindOfLineEndGiveTheirRows) {
  const std::string longSubject(300000, 'x');
  // The rows are separated by a lone CR, then by LF and an empty CRLF line, which gives no row.
  // The subject of 300000 characters must come through whole, so no fixed line length may cut it.
  const std::string text =
      std::string(kStatementHeading) +
      StatementLine("2024-03-05 10:00:00", "4200001", "S001", "12.34", "0.00", "0", "0", "0.00",
                    "0.00", longSubject) +
      "\r" +
      StatementLine("2024-03-05 10:01:00", "4200002", "S002", "3.00", "1.00", "0", "0", "0.00",
                    "0.00", "tea") +
      "\n\r\n" +
      StatementLine("2024-03-05 10:02:00", "4200003", "S003", "0.00", "0.00", "5003", "R003",
                    "2.50", "0.00", "coffee");  // the last line without its end
  CQorvOwningArray<CPayBillItem> bills;
  std::string error;
  ASSERT_TRUE(CWeixinPay::ParseBillText(text, bills, error)) << error;
  ASSERT_EQ(bills.GetCount(), 3);
  EXPECT_EQ(bills.Get(0)->Subject, longSubject);
  EXPECT_DOUBLE_EQ(bills.Get(0)->Income, 12.34);
  EXPECT_EQ(bills.Get(1)->SheetNo, "S002");
  EXPECT_DOUBLE_EQ(bills.Get(1)->Income, 2);
  EXPECT_DOUBLE_EQ(bills.Get(1)->TradeTime, At(2024, 3, 5, 10, 1, 0));
  EXPECT_EQ(bills.Get(2)->SheetNo, "R003");
  EXPECT_DOUBLE_EQ(bills.Get(2)->Outgo, 2.5);
  EXPECT_EQ(bills.Get(2)->Subject, "coffee");
}

TEST_F(WeixinPayTest, TextThatIsNoStatementFails) {
  // The last text has a well-formed row under a foreign heading: without the known heading even a
  // good row does not make a statement. All four texts give the same message and leave the list
  // empty.
  for (const std::string& text :
       {std::string(), std::string("\x1f\x8b\x08garbage"),
        std::string("<html><body>502 Bad Gateway</body></html>\r\n"),
        std::string("a,b,c\r\n") + StatementLine("2024-03-05 10:00:00", "1", "S", "1.00", "0.00",
                                                 "0", "0", "0.00", "0.00", "x")}) {
    CQorvOwningArray<CPayBillItem> bills;
    std::string error;
    EXPECT_FALSE(CWeixinPay::ParseBillText(text, bills, error)) << text;
    EXPECT_EQ(
        error,
        Translate("Tillora->Retrive bill failed,the reply of the gateway is not a statement."));
    EXPECT_EQ(bills.GetCount(), 0);
  }
}
