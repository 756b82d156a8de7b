/*
 * Takes payments by scanned code through the Weixin gateway, queries, cancels and refunds orders,
 * and reads the statement of a day. The order operations gather their fields in a key-value
 * container and pass them to CallChecked, which posts them as signed XML, unpacks the reply and
 * verifies it before the operation looks at result_code. The statement goes out through the same
 * Post but comes back as comma-separated text, which is parsed into a CPayStatement whose rows
 * GetBill moves to a plain array. The trade state and FillBill methods send nothing; they
 * interpret a reply fetched earlier.
 */
#include "gateways/WeixinPay.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvkeyvalue.h"
#include "foundation/Qorvlinereader.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"
#include "gateways/PayEndpoints.h"
#include "secnet/Qorvbase64.h"
#include "secnet/Qorvredact.h"
#include "secnet/Qorvrsa.h"
#include "secnet/Qorvxml.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr char kSuccess[] = "SUCCESS";
constexpr char kFail[] = "FAIL";
constexpr char kUserPaying[] = "USERPAYING";
// The transport's TLS variant for this gateway.
constexpr int kTlsVariant = 1;
// Times are doubles counted in days, so 1/48 is thirty minutes.
constexpr double kHalfHour = 0.020833333333333332;
// StatementRow reads fields up to index 20 without testing the size, so a line needs at least 21
// fields before it may be passed there.
constexpr size_t kMinRowFields = 21;
// An index beyond the required minimum: a row of 21 or 22 fields is valid and simply has no fee,
// hence the separate size test where it is read.
constexpr size_t kFeeField = 22;
// The heading of the totals line that closes a statement.
constexpr std::string_view kTotalsHeading = "总交易单数";
constexpr size_t kTotalsFields = 7;
// The addresses under this path want the merchant's API client certificate.
constexpr char kSecureApiPath[] = "/secapi/";

void Log(const std::string& text) {
  QorvLog().Write(text);
}

// Returns false in every case, so a caller can set the error, log it and leave in one return
// statement.
bool Fail(std::string& error, const std::string& message) {
  error = message;
  Log(message);
  return false;
}

// Splits at every "," (empty fields kept), trims each field and removes one leading "`"; the
// fields are views into the line.
void StatementFields(std::string_view line, std::vector<std::string_view>& fields) {
  // The vector is reused from line to line, and its views stay valid only as long as the text
  // behind the line. An empty line gives one empty field, so the result is never empty; "a,,`b"
  // gives "a", "" and "b".
  fields.clear();
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    // At the last field `comma` is npos and the length becomes huge; substr cuts it to the rest of
    // the line.
    std::string_view field = CQorvStrings::TrimView(line.substr(start, comma - start));
    if (!field.empty() && field.front() == '`') field.remove_prefix(1);
    fields.push_back(field);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

double Money(std::string_view text) {
  return CQorvStrings::TextToFloat(text, 0);
}

// Builds a bill from one data line, which must have at least kMinRowFields fields. The result is
// null when memory runs out.
std::unique_ptr<CPayBillItem> StatementRow(const std::vector<std::string_view>& fields) {
  std::unique_ptr<CPayBillItem> bill(new (std::nothrow) CPayBillItem);
  if (!bill) return bill;
  bill->TradeTime = CQorvAppUtil::ParseDateTime(fields[0]);
  // Both amounts are differences of two columns: "10.00" and "0.50" give an income of 9.5.
  // Rounding to two decimals also removes floating-point residue, which matters for Outgo because
  // its comparison with zero decides whether the row is a refund.
  bill->Income = CQorvMath::RoundTo(2, Money(fields[12]) - Money(fields[13]));
  bill->Outgo = CQorvMath::RoundTo(2, Money(fields[16]) - Money(fields[17]));
  // A refund row names the refund by its own numbers.
  const bool refund = bill->Outgo != 0;
  bill->OnlineTradeNo = fields[refund ? 14 : 5];
  bill->SheetNo = fields[refund ? 15 : 6];
  bill->Subject = fields[20];
  return bill;
}

// The totals line: rows, settled, refunded, voucher refunds, fees, ordered, asked for.
bool ReadTotals(const std::vector<std::string_view>& fields, SPayStatementTotals& totals) {
  // Returns false when the field count is not exactly seven or one of the first five fields is
  // unreadable. Some members of `totals` may already be written by then, so only the result tells
  // whether they count.
  int64_t settled = 0, refunded = 0, voucherRefunded = 0;
  if (fields.size() != kTotalsFields || !CQorvStrings::TryParseInt64(fields[0], totals.Rows) ||
      !ParseMillifen(fields[1], settled) || !ParseMillifen(fields[2], refunded) ||
      !ParseMillifen(fields[3], voucherRefunded) || !ParseMillifen(fields[4], totals.FeesMillifen))
    return false;
  // The sums are in thousandths of a fen: 1234000 settled, 200000 refunded and 50000 of voucher
  // refunds give 1084 fen. Dividing after the sum keeps the fractions of the single amounts from
  // being dropped one by one.
  totals.NetFen = (settled - refunded + voucherRefunded) / 1000;
  return true;
}

// Hands the statement's rows over to `bills`; on failure they stay the statement's.
bool MoveRows(CPayStatement& statement, CQorvArray<CPayBillItem>& bills, std::string& error) {
  // Rows that were in `bills` before the call must survive a failure, so the rollback deletes from
  // the end only down to this count and leaves the row objects alive for the statement.
  const int32_t before = bills.GetCount();
  for (CPayBillItem* row : statement.Rows) {
    if (bills.Add(row)) continue;
    while (bills.GetCount() > before) bills.Delete(bills.GetCount() - 1, false);
    return Fail(error, Translate("Memory not enough."));
  }
  // Both arrays now hold the same pointers; the statement has to let go of them so that each row
  // has one owner.
  statement.Rows.Clear();
  return true;
}

// Unpacks the children of the reply document's root into `response`.
bool UnpackReply(CQorvTinyXmlDoc& document, CQorvKeyValueContainer& response, std::string& error) {
  // Old values are dropped first so that no field of an earlier reply can mix with this one. A
  // failure while storing leaves the fields stored so far, so callers must go by the result.
  response.Clear();
  const tinyxml2::XMLElement* root = document.RootElement();
  if (!root) return Fail(error, Translate("CQorvTinyXmlDoc->XML is invalid."));
  for (const tinyxml2::XMLElement* child = root->FirstChildElement(); child;
       child = child->NextSiblingElement()) {
    if (!response.SetValue(CQorvXml::GetName(child), CQorvXml::GetText(child)))
      return Fail(error, Translate("Memory not enough."));
  }
  return true;
}

}  // namespace

CWeixinPay::CWeixinPay(const CQorvHttpSettings& http, const IQorvClock& clock)
    : COnlinePay(http, clock) {
  Name = "Weixin";
  ChineseName = "微信";
  Scene.clear();
  // A virtual call inside a constructor runs this class's own version, even when the object being
  // built is of a derived class.
  InitKeyType();
}

void CWeixinPay::InitKeyType() {
  KeyType = kPayKeyTypeToken;
}

bool CWeixinPay::IsConfigured() const {
  // The merchant certificate is not part of the test: payments and queries work without it, and
  // its absence is reported only when a call needs it.
  return !MerchantStringId.empty() && !AppStringId.empty() && !LocalPrivateKey.empty();
}

std::string CWeixinPay::GetUserProfileUrl() const {
  return EndpointUrl("WeixinUserProfileUrl");
}

std::string CWeixinPay::MakeNonce() const {
  // The nonce hashes a random number, the clock's tick and the current time together, so two
  // requests differ even when they are made at the same moment or with equal fields.
  std::random_device device;
  std::uniform_int_distribution<int32_t> random(-2147483647, 2147483646);
  const std::string seed = std::to_string(random(device)) + std::to_string(Clock().Tick()) +
                           CQorvStrings::FloatToText(Clock().Now());
  return CQorvRSACrypt::DigestHex(EQorvDigest::Md5, seed, true);
}

// Builds the text that both signing and verifying hash, so the two must treat fields alike. Blank
// values are left out and the key order is fixed by GetKeys: a="1", b="2" and an empty c give
// "a=1&b=2". `skipped` lets a reply's own signature stay out of the text it signs.
std::string CWeixinPay::SignText(const CQorvKeyValueContainer& fields, std::string_view skipped) {
  std::vector<std::string> keys;
  fields.GetKeys(true, keys);
  std::string text;
  for (const std::string& key : keys) {
    const std::string value = fields.GetString(key);
    if (key.empty() || value.empty() || key == skipped) continue;
    if (!text.empty()) text += '&';
    text += key + "=" + value;
  }
  return text;
}

std::string CWeixinPay::SignOf(const std::string& signText) const {
  // The secret is appended last, outside the sorted fields, and is never sent as a field itself.
  return CQorvRSACrypt::DigestHex(EQorvDigest::Md5, signText + "&key=" + LocalPrivateKey, false);
}

void CWeixinPay::LogSign(const char* dataKey, const char* signKey, const std::string& signText,
                         const std::string& sign) const {
  // Leaves before any text is built unless traffic logging is switched on.
  if (!HttpClient->GetLogTraffic()) return;
  // The token key is the merchant's secret: the log shows where it goes, never its value.
  Log(TranslateFormat(dataKey, signText + "&key=" + std::string(CQorvRedact::kMask)));
  Log(TranslateFormat(signKey, sign));
}

std::string CWeixinPay::MakeSign(const CQorvKeyValueContainer& fields) const {
  const std::string text = SignText(fields);
  const std::string sign = SignOf(text);
  LogSign("CWeixinPay->Sign data:%s", "CWeixinPay->Sign:%s", text, sign);
  return sign;
}

bool CWeixinPay::VerifySign(const CQorvKeyValueContainer& response, std::string& error) const {
  const std::string text = SignText(response, "sign");
  const std::string computed = SignOf(text);
  LogSign("CWeixinPay->Verify sign data:%s", "CWeixinPay->Verify sign:%s", text, computed);
  const std::string received = response.GetString("sign");
  // The comparison is exact, including letter case. A reply without "sign" yields an empty string
  // here, which cannot equal a digest, so it is refused.
  if (computed == received) return true;
  error = Translate("Tillora->Verify sign failed,please be sure the keys in options is correct.");
  Log(TranslateFormat("CWeixinPay->Verify sign failed,%s!=%s", computed, received));
  return false;
}

std::string CWeixinPay::MakeRequestXml(const CQorvKeyValueContainer& fields) const {
  CQorvTinyXmlDoc document("UTF-8", false);
  tinyxml2::XMLElement* root = document.NewRootElement("xml");
  std::vector<std::string> keys;
  fields.GetKeys(true, keys);
  for (const std::string& key : keys)
    CQorvXml::SetText(CQorvXml::AddChild(root, key), fields.GetString(key));
  // The signature is added after the loop and not stored in `fields`, so it never becomes part of
  // the signed text. Blank fields such as "attach" are sent as empty elements although SignText
  // leaves them out.
  CQorvXml::SetText(CQorvXml::AddChild(root, "sign"), MakeSign(fields));
  return document.ToUtf8();
}

// Decides by the address whether the next request carries the client certificate. Must run before
// HttpClient is prepared; a missing or undecodable certificate stops the call before anything is
// sent.
bool CWeixinPay::PresentMerchantCertificate(const std::string& url, std::string& error) {
  // Only the calls that move money back ask for the merchant's certificate.
  if (url.find(kSecureApiPath) == std::string::npos) {
    // The client object is reused between calls, so a certificate set for an earlier refund would
    // otherwise still be presented here.
    HttpClient->SetClientCertificate({}, {});
    return true;
  }
  if (SignCert.empty())
    return Fail(error, TranslateFormat("Tillora->The merchant cert of payment gateway \"%s\" is "
                                       "not set,reverse and refund need it,please set it in "
                                       "options.",
                                       Caption));
  std::string pkcs12;
  if (!CQorvBase64::Decode(SignCert, pkcs12))
    return Fail(error, TranslateFormat("Tillora->Load merchant cert of payment gateway \"%s\" "
                                       "failed,be sure the cert password is correct,please check "
                                       "your options.",
                                       Caption));
  HttpClient->SetClientCertificate(pkcs12, MerchantCertificatePassword(*this));
  return true;
}

// Signs and sends one request and returns the raw body, since a statement is not XML. `reply` is
// assigned only after a successful exchange.
bool CWeixinPay::Post(const std::string& url, const CQorvKeyValueContainer& fields,
                      std::string& reply, std::string& error) {
  if (!PresentMerchantCertificate(url, error)) return false;
  const std::string body = MakeRequestXml(fields);
  HttpClient->SetUrl(url);
  CQorvStream stream;
  if (!HttpClient->Prepare(kTlsVariant, error) ||
      !HttpClient->PostBody("text/xml", "UTF-8", error, stream, body)) {
    Log(error);
    return false;
  }
  reply.assign(stream.View());
  return true;
}

// A transport or parse failure returns before `response` is touched, so it still holds whatever
// the caller passed in.
bool CWeixinPay::CallApi(const std::string& url, const CQorvKeyValueContainer& fields,
                         std::string& error, CQorvKeyValueContainer& response) {
  std::string reply;
  if (!Post(url, fields, reply, error)) return false;
  CQorvTinyXmlDoc document;
  if (!document.ParseUtf8(reply, error)) {
    Log(error);
    return false;
  }
  return UnpackReply(document, response, error);
}

bool CWeixinPay::CallChecked(const char* endpointKey, const CQorvKeyValueContainer& fields,
                             std::string& error, CQorvKeyValueContainer& response) {
  // The && order matters: CheckReply may only judge a reply that was fully unpacked.
  return CallApi(EndpointUrl(endpointKey), fields, error, response) && CheckReply(response, error);
}

// Accepts a reply only when return_code is SUCCESS and the signature matches; on either failure
// `response` is emptied so no unaccepted field can be used. The outcome of the operation itself,
// result_code, is left to the caller.
bool CWeixinPay::CheckReply(CQorvKeyValueContainer& response, std::string& error) const {
  const std::string returnCode = response.GetString("return_code");
  if (returnCode != kSuccess) {
    Log(TranslateFormat("CWeixinPay->return_code:%s", returnCode));
    error = response.GetString("return_msg");
    // A reply without a message would leave the cashier with an empty error box.
    if (error.empty())
      error = TranslateFormat(
          "Tillora->The payment gateway answered return_code \"%s\" without a message.",
          returnCode);
    Log(error);
    response.Clear();
    return false;
  }
  if (VerifySign(response, error)) return true;
  response.Clear();
  return false;
}

// Turns a verified refusal into the error and returns false in every case. One expected err_code
// gets its own message; other codes put err_code_des into the general one. The response keeps its
// fields, so the caller can still examine it, for instance with IsUnpaidAnswer.
bool CWeixinPay::BusinessFailure(const CQorvKeyValueContainer& response, std::string_view knownCode,
                                 const std::string& knownMessage, std::string_view generalKey,
                                 std::string& error) {
  const std::string code = response.GetString("err_code");
  Log(TranslateFormat("CWeixinPay->err_code:%s", code));
  return Fail(error, code == knownCode
                         ? knownMessage
                         : TranslateFormat(generalKey, response.GetString("err_code_des")));
}

// Starts the field set of each request. It makes a fresh nonce, so a container should be filled
// anew for each call and not sent twice. The sub-merchant id is added only when one is set.
void CWeixinPay::AddAccountFields(CQorvKeyValueContainer& fields) const {
  fields.SetValue("appid", AppStringId);
  fields.SetValue("mch_id", MerchantStringId);
  if (!SubMerchantStringId.empty()) fields.SetValue("sub_mch_id", SubMerchantStringId);
  fields.SetValue("nonce_str", MakeNonce());
}

bool CWeixinPay::Pay(CQorvKeyValueContainer& response, std::string& error) {
  // The request time is taken once, so start and expiry are exactly half an hour apart: 12:00:00
  // gives 12:30:00.
  const double now = StampRequestTime();
  CQorvKeyValueContainer fields;
  AddAccountFields(fields);
  fields.SetValue("device_info", TerminalStringId);
  fields.SetValue("body", CQorvBaseSubjectItem::Subject);
  fields.SetValue("attach", "");
  fields.SetValue("auth_code", AuthCode);
  fields.SetValue("out_trade_no", CQorvBaseSheetNoItem::SheetNo);
  fields.SetValue("spbill_create_ip", "127.0.0.1");
  fields.SetValue("total_fee", std::to_string(AmountToCents(GetProductsTotal() - UndiscountAble)));
  fields.SetValue("time_start", CQorvAppUtil::FormatDateTime("yyyymmddhhnnss", now));
  fields.SetValue("time_expire", CQorvAppUtil::FormatDateTime("yyyymmddhhnnss", now + kHalfHour));
  if (!CallChecked("WeixinPayInterfaceUrl", fields, error, response)) return false;
  const int32_t state = GetPayTradeState(response);
  // Waiting also counts as success: the customer still has to confirm, and the caller must use
  // GetPayTradeState to tell this from a finished payment and query the order later.
  if (state == kPayTradePaid || state == kPayTradeWaiting) return true;
  return BusinessFailure(
      response, "AUTHCODEEXPIRE",
      Translate("Tillora->Payment failed,inputed or scanned barcode is expired,please try again."),
      "Tillora->Payment failed,the error messgage is \"%s\".", error);
}

// True means that the gateway knows the order and answered, not that it is paid; the caller must
// read `tradeState`. This differs from CUnionPay, where true is returned only for a paid order.
bool CWeixinPay::QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response,
                            std::string& error, int32_t& tradeState, double /*orderTime*/) {
  // Set before anything can fail, so each early return leaves a defined state.
  tradeState = kPayTradeFailed;
  CQorvKeyValueContainer fields;
  AddAccountFields(fields);
  fields.SetValue("out_trade_no", sheetNo);
  if (!CallChecked("WeixinQueryOrderInterfaceUrl", fields, error, response)) return false;
  if (response.GetString("result_code") != kSuccess)
    return BusinessFailure(
        response, "ORDERNOTEXIST",
        TranslateFormat("Tillora->Query order failed,order \"%s\" not exist.", sheetNo),
        "Tillora->Query order failed,the error messgage is \"%s\".", error);
  tradeState = GetQueryTradeState(response);
  return true;
}

// Cancels by the till's own order number. The reply is used only to judge success and is then
// dropped.
bool CWeixinPay::CancelOrder(const std::string& sheetNo, std::string& error) {
  CQorvKeyValueContainer fields;
  AddAccountFields(fields);
  fields.SetValue("out_trade_no", sheetNo);
  CQorvKeyValueContainer response;
  if (!CallChecked("WeixinCancelOrderInterfaceUrl", fields, error, response)) return false;
  if (response.GetString("result_code") != kSuccess)
    return BusinessFailure(response, "SYSTEMERROR",
                           Translate("Tillora->Cancel order failed,system error."),
                           "Tillora->Cancel order failed,the error messgage is \"%s\".", error);
  return true;
}

// Finds the original by the till's order number, so the gateway's trade number is not used. The
// order total goes along with the refund amount, which allows a partial refund: 30.00 out of
// 100.00 is sent as 3000 and 10000. `bill` stays untouched unless the refund succeeds.
bool CWeixinPay::RefundOrder(const std::string& sheetNo, const std::string& /*onlineTradeNo*/,
                             std::string& error, CPayBillItem& bill, const std::string& reason,
                             double refundAmount, double totalAmount,
                             const std::string& refundSheetNo) {
  CQorvKeyValueContainer fields;
  AddAccountFields(fields);
  fields.SetValue("device_info", TerminalStringId);
  fields.SetValue("out_trade_no", sheetNo);
  fields.SetValue("out_refund_no", refundSheetNo);
  fields.SetValue("total_fee", std::to_string(AmountToCents(totalAmount)));
  fields.SetValue("refund_fee", std::to_string(AmountToCents(refundAmount)));
  fields.SetValue("op_user_id", OperatorStringId);
  CQorvKeyValueContainer response;
  if (!CallChecked("WeixinRefundInterfaceUrl", fields, error, response)) return false;
  if (response.GetString("result_code") != kSuccess)
    return BusinessFailure(response, "SYSTEMERROR",
                           Translate("Tillora->Refund order failed,system error."),
                           "Tillora->Refund order failed,the error messgage is \"%s\".", error);
  // FillBillFromRefund does not write Subject, so the reason set here remains.
  bill.Subject = reason;
  FillBillFromRefund(response, bill);
  return true;
}

// Covers a single day, that of `end`; `start` and the pager are not used. Earlier rows are freed
// first, so a failure leaves `bills` empty, and a day without trades succeeds with no rows.
bool CWeixinPay::GetBill(const CQorvPager& /*pager*/, CQorvArray<CPayBillItem>& bills,
                         std::string& error, double /*start*/, double end) {
  bills.FreeAll();
  CPayStatement statement;
  if (!GetStatement(CQorvAppUtil::DateOf(end), statement, error)) return false;
  return MoveRows(statement, bills, error);
}

bool CWeixinPay::GetStatement(double day, CPayStatement& statement, std::string& error) {
  statement.Clear();
  CQorvKeyValueContainer fields;
  AddAccountFields(fields);
  fields.SetValue("device_info", TerminalStringId);
  fields.SetValue("bill_date", CQorvAppUtil::FormatDateTime("yyyymmdd", day));
  fields.SetValue("bill_type", "ALL");
  std::string reply;
  if (!Post(EndpointUrl("WeixinGetBillInterfaceUrl"), fields, reply, error)) return false;
  // A statement comes as text; an XML document is the gateway's answer that there is none.
  CQorvTinyXmlDoc document;
  // Failing to parse as XML is the normal case for a statement, so that message is kept apart and
  // never reaches the caller.
  std::string parseError;
  if (document.ParseUtf8(reply, parseError)) {
    CQorvKeyValueContainer response;
    if (!UnpackReply(document, response, error)) return false;
    if (response.GetString("return_code") == kFail) {
      const std::string message = response.GetString("return_msg");
      // These two answers mean there is nothing to read: the call succeeds with an empty
      // statement, and because ParseStatementText is not reached, no totals are expected.
      if (message == "No Bill Exist" || message == "invalid bill_date") return true;
      Log(TranslateFormat("CWeixinPay->return_code:%s", response.GetString("return_code")));
      return Fail(error, TranslateFormat("Tillora->Retrive bill failed,the error message is "
                                         "\"%s\",please be sure the options for the gateway is "
                                         "correctly.",
                                         message));
    }
  }
  return ParseStatementText(reply, statement, error);
}

bool CWeixinPay::ParseBillText(std::string_view text, CQorvArray<CPayBillItem>& bills,
                               std::string& error) {
  CPayStatement statement;
  return ParseStatementText(text, statement, error) && MoveRows(statement, bills, error);
}

// Reads the heading line, then the trade rows, then a totals heading followed by its values. Lines
// are told apart by their field count: 21 or more make a row, fewer belong to the totals or are
// passed over.
bool CWeixinPay::ParseStatementText(std::string_view text, CPayStatement& statement,
                                    std::string& error) {
  statement.Clear();
  statement.TotalsExpected = true;
  CQorvLineReader lines(text);
  std::string_view line;
  std::vector<std::string_view> fields;
  // The first line serves only to recognise a statement by its width; its titles are not compared.
  // Empty text leaves `fields` empty and fails the size test below.
  if (lines.Next(line)) StatementFields(line, fields);
  // Anything else that is not XML (an error page, garbage) must not pass for a day without
  // trades.
  if (fields.size() < kMinRowFields)
    return Fail(error, Translate("Tillora->Retrive bill failed,the reply of the gateway is not a "
                                 "statement."));
  bool totalsNext = false;
  while (lines.Next(line)) {
    StatementFields(line, fields);
    if (fields.size() < kMinRowFields) {
      // The flag is set by the totals heading and used on the next short line, then worked out
      // again from that line, whose first field is a number. If the values are unreadable,
      // HasTotals is false and the rows are still kept.
      if (totalsNext) statement.HasTotals = ReadTotals(fields, statement.Totals);
      totalsNext = !fields.empty() && fields[0] == kTotalsHeading;
      continue;
    }
    // A missing or unreadable fee adds nothing and does not reject the row.
    int64_t fee = 0;
    if (fields.size() > kFeeField && ParseMillifen(fields[kFeeField], fee))
      statement.FeesMillifen += fee;
    if (!statement.AddRow(StatementRow(fields), error)) {
      // A statement lacking some rows would look complete, so the rows already read are given up
      // as well.
      statement.Clear();
      Log(error);
      return false;
    }
  }
  return true;
}

// Reads the codes from the outside in: return_code for the exchange, result_code for the
// operation, err_code for the reason. SUCCESS, FAIL and USERPAYING together give waiting; an
// unknown or missing code gives failed.
int32_t CWeixinPay::GetPayTradeState(const CQorvKeyValueContainer& response) const {
  if (response.GetString("return_code") != kSuccess) return kPayTradeFailed;
  const std::string result = response.GetString("result_code");
  if (result == kFail)
    return response.GetString("err_code") == kUserPaying ? kPayTradeWaiting : kPayTradeFailed;
  return result == kSuccess ? kPayTradePaid : kPayTradeFailed;
}

// Goes one level deeper than GetPayTradeState: a successful query says only that the order was
// found, and trade_state says what became of it. NOTPAY therefore gives failed here, although the
// query itself succeeded.
int32_t CWeixinPay::GetQueryTradeState(const CQorvKeyValueContainer& response) const {
  if (response.GetString("return_code") != kSuccess) return kPayTradeFailed;
  const std::string result = response.GetString("result_code");
  if (result == kFail)
    return response.GetString("err_code") == kUserPaying ? kPayTradeWaiting : kPayTradeFailed;
  if (result != kSuccess) return kPayTradeFailed;
  const std::string state = response.GetString("trade_state");
  if (state == kUserPaying) return kPayTradeWaiting;
  // An order with refunds was paid: it can still be refunded in part.
  return state == kSuccess || state == "REFUND" ? kPayTradePaid : kPayTradeFailed;
}

// True only when the gateway states that no payment stands. False does not mean paid: a reply
// emptied by CheckReply and an order still in USERPAYING also give false, so an unclear outcome is
// never taken for an unpaid one.
bool CWeixinPay::IsUnpaidAnswer(const CQorvKeyValueContainer& response) const {
  if (response.GetString("return_code") != kSuccess) return false;
  if (response.GetString("result_code") != kSuccess)
    return response.GetString("err_code") == "ORDERNOTEXIST";
  const std::string state = response.GetString("trade_state");
  return state == "NOTPAY" || state == "CLOSED" || state == "REVOKED" || state == "PAYERROR";
}

// Converts a whole number of cents: "1234" gives 12.34, and a missing field gives 0.
double CWeixinPay::ReplyAmount(const CQorvKeyValueContainer& response, std::string_view key) {
  const double cents = response.GetFloat(key, 0);
  // A number beyond the 32-bit range is no amount of a till.
  if (!std::isfinite(cents) || cents > std::numeric_limits<int32_t>::max() ||
      cents < std::numeric_limits<int32_t>::min())
    return 0;
  return CentsToAmount(static_cast<int32_t>(cents));
}

void CWeixinPay::FillBillFromPay(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  bill.SheetNo = response.GetString("out_trade_no");
  bill.OnlineTradeNo = response.GetString("transaction_id");
  bill.Total = ReplyAmount(response, "total_fee");
  // Payment takes cash_fee, which can be lower than the order's total_fee when part of it was not
  // paid in cash.
  bill.Payment = ReplyAmount(response, "cash_fee");
  bill.CustomerName.clear();
  bill.OpenStringId = response.GetString("openid");
  double tradeTime = 0;
  // A missing or malformed time gives 0, whatever the parser left in `tradeTime`.
  bill.TradeTime =
      CQorvAppUtil::ParseCompactDateTime(response.GetString("time_end"), tradeTime) ? tradeTime : 0;
}

void CWeixinPay::FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  // The same reply fields carry the trade in both answers, so a change to FillBillFromPay also
  // changes queried bills.
  FillBillFromPay(response, bill);
}

void CWeixinPay::FillBillFromRefund(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  // The row is named by the refund's own numbers, as refund rows of a statement are. Total remains
  // the amount of the original order, while Payment is the part given back.
  bill.SheetNo = response.GetString("out_refund_no");
  bill.OnlineTradeNo = response.GetString("refund_id");
  bill.Total = ReplyAmount(response, "total_fee");
  bill.Payment = ReplyAmount(response, "refund_fee");
  // No time is read from the refund reply, so the local clock stands in for it.
  bill.TradeTime = Clock().Now();
  bill.CustomerName.clear();
  bill.OpenStringId.clear();
}
