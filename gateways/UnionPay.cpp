/*
 * Speaks to the UnionPay gateway: pays, queries, cancels, refunds and fetches a day's settlement
 * file. Each operation fills a key-value container and hands it to CallVerified, which signs it,
 * posts it, splits the reply and checks the reply's signature before the operation reads any
 * field. Response codes are then mapped to trade states, and the reply's fields fill the bill. A
 * settlement file travels inside such a reply and is unpacked layer by layer into fixed-width
 * lines, each a payment or a refund.
 */
#include "gateways/UnionPay.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlinereader.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvserialstream.h"
#include "foundation/Qorvstrings.h"
#include "foundation/Qorvtextdecoder.h"
#include "foundation/Qorvziplib.h"
#include "gateways/PayEndpoints.h"
#include "secnet/Qorvbase64.h"
#include "secnet/Qorvcert.h"
#include "secnet/Qorvurlcoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const char kSignMethodCertificate[] = "01";
const char kSignMethodSecureKey[] = "11";
const char kCurrencyCode[] = "156";
const char kChannelType[] = "08";
const char kBizType[] = "000000";
// The gateway requires a notification address; the till never receives notifications.
const char kBackUrl[] = "https://example.com/tillora/unionpay/notify";
// In these patterns "mm" is the month, as in "mmdd" below, and "nn" the minutes.
const char kCompactTime[] = "yyyymmddhhnnss";
// The answer for a settlement day that has no file: a day without trades.
const char kRespNoFile[] = "98";
constexpr size_t kTerminalIdLength = 8;
constexpr char kReservedMark = '`';
const char kVerifySignFailed[] =
    "Tillora->Verify sign failed,please be sure the keys in options is correct.";
// VerifyCertificateReply compares the owner of a reply's certificate with these names, character
// for character.
const char* const kGatewayOwners[] = {"中国银联股份有限公司", "00040000:SIGN"};

// A field of a settlement line: 0-based byte offset and width in the file's code page.
struct SLineField {
  size_t Offset;
  size_t Width;
};
// One byte separates neighbouring fields: the reserved field covers bytes 397 to 428 and the first
// amount starts at 430.
constexpr SLineField kLineTime{35, 10};
constexpr SLineField kLineAccount{46, 19};
constexpr SLineField kLineQueryId{87, 21};
constexpr SLineField kLineOrderId{112, 32};
constexpr SLineField kLineTermId{388, 8};
constexpr SLineField kLineReserved{397, 32};
constexpr SLineField kLineAmountA{430, 13};
constexpr SLineField kLineAmountB{444, 13};
// The shortest line that holds every field, 444 + 13 = 457 bytes. This works because the second
// amount ends last; a field added behind it must take its place here.
constexpr size_t kLineLength = kLineAmountB.Offset + kLineAmountB.Width;

void LogFailure(const std::string& error) {
  QorvLog().Write(error);
}

// 1250 cents become 12.50; the rounding keeps the result at the double nearest to two decimals.
double CentsToMoney(int64_t cents) {
  return CQorvMath::RoundTo(2, static_cast<double>(cents) / 100.0);
}

// The 0 is the fallback for text that is no number, which lets FillBillFromPay subtract a discount
// the reply does not name.
int64_t CentsOf(const CQorvKeyValueContainer& response, std::string_view key) {
  return CQorvStrings::TextToInt64(CQorvStrings::Trim(response.GetString(key)), 0);
}

// The field's bytes decoded on their own, so a character cut by the field's edge reads as
// U+FFFD, as it always has.
std::string FieldText(CQorvTextDecoder& ansi, std::string_view line, SLineField field) {
  std::string text;
  ansi.Decode(line.substr(field.Offset, field.Width), text);
  return CQorvStrings::Trim(text);
}

// A sign letter ("C" credit, "D" debit) and the cents; false when the digits are missing.
bool ParseSignedAmount(CQorvTextDecoder& ansi, std::string_view line, SLineField field,
                       double& amount) {
  // "D000000001250" gives -12.50. Any other letter, or none, leaves the amount positive. The digit
  // test comes before parsing so that a second sign or an inner blank is refused.
  const std::string text = FieldText(ansi, line, field);
  const bool lettered = !text.empty() && std::isalpha(static_cast<unsigned char>(text[0])) != 0;
  const std::string digits = lettered ? text.substr(1) : text;
  int64_t cents = 0;
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      !CQorvStrings::TryParseInt64(digits, cents))
    return false;
  amount = CentsToMoney(lettered && text[0] == 'D' ? -cents : cents);
  return true;
}

// The reserved field holds Base64 of a grave accent and the subject, or any other text.
std::string SubjectOfReserved(const std::string& reserved) {
  // Ordinary text may happen to decode as Base64. It then lacks the leading mark, so the field is
  // returned as it stands.
  std::string decoded;
  if (!reserved.empty() && CQorvBase64::Decode(reserved, decoded) && !decoded.empty() &&
      decoded.front() == kReservedMark)
    return CQorvStrings::FromUtf8(std::string_view(decoded).substr(1));
  return reserved;
}

// The line must be at least kLineLength bytes long, as the fields are cut out by offset. The time
// field has ten characters and no year, so the caller's year is put in front to make the fourteen
// digits of kCompactTime. On false the row may be partly filled and has to be dropped.
bool FillSettlementRow(CQorvTextDecoder& ansi, std::string_view line, int year, CPayBillItem& row) {
  double amountA = 0;
  double amountB = 0;
  if (!ParseSignedAmount(ansi, line, kLineAmountA, amountA) ||
      !ParseSignedAmount(ansi, line, kLineAmountB, amountB) ||
      !CQorvAppUtil::ParseCompactDateTime(std::to_string(year) + FieldText(ansi, line, kLineTime),
                                          row.TradeTime))
    return false;
  row.CustomerName = FieldText(ansi, line, kLineAccount);
  row.OnlineTradeNo = FieldText(ansi, line, kLineQueryId);
  row.SheetNo = FieldText(ansi, line, kLineOrderId);
  row.TerminalStringId = FieldText(ansi, line, kLineTermId);
  row.Subject = SubjectOfReserved(FieldText(ansi, line, kLineReserved));
  // The second amount is what was paid and the first the discount: 2.00 and 10.00 give a Total of
  // 12.00, a Payment of 10.00 and a Discount of 2.00.
  row.Total = CQorvMath::RoundTo(2, amountA + amountB);
  row.Payment = amountB;
  row.Discount = amountA;
  // The sign of the paid amount tells a payment from a refund. For -10.00, Outgo becomes 10.00
  // while Payment keeps its minus. A zero amount counts as a payment, which agrees with
  // IsStatementRefund.
  if (amountB >= 0) {
    row.Income = amountB;
    row.SetAttribute(kTradeStatePending, true);
  } else {
    row.Outgo = -amountB;
    row.SetAttribute(kTradeStateRefund, true);
  }
  return true;
}

// Returns false in every case, so a caller can set the error, log it and leave in one statement.
bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  LogFailure(error);
  return false;
}

// Splits at the first "=", so a value may hold more of them, as Base64 padding does. A pair
// without "=" or without a name is dropped.
void AddReplyPair(std::string_view pair, CQorvKeyValueContainer& response) {
  const size_t equals = pair.find('=');
  if (equals == std::string_view::npos || equals == 0) return;
  response.SetValue(pair.substr(0, equals), CQorvVariant(pair.substr(equals + 1)));
}

}  // namespace

CUnionPay::CUnionPay(const CQorvHttpSettings& http, const IQorvClock& clock)
    : COnlinePay(http, clock) {
  Name = "Unionpay";
  ChineseName = "银联";
  InitKeyType();
}

void CUnionPay::InitKeyType() {
  KeyType = kPayKeyTypeCertificate;
}

bool CUnionPay::IsConfigured() const {
  // Key type 3 takes its key from the signing certificate; the options never ask for a
  // private key text for it.
  return !MerchantStringId.empty() && !SignCert.empty();
}

std::string CUnionPay::GetUserProfileUrl() const {
  return EndpointUrl("UnionpayUserProfileUrl");
}

std::string CUnionPay::NowText() const {
  return CQorvAppUtil::FormatDateTime(kCompactTime, Clock().Now());
}

// The signMethod set here is read back by SignRequest to choose how to sign, so requests that
// start from these fields are signed with the certificate unless the caller changes it.
void CUnionPay::AddCommonFields(CQorvKeyValueContainer& fields) const {
  fields.SetValue("version", "5.1.0");
  fields.SetValue("encoding", "UTF-8");
  fields.SetValue("merId", MerchantStringId);
  fields.SetValue("signMethod", kSignMethodCertificate);
  fields.SetValue("accessType", "0");
}

// Keeps the last eight UTF-16 units or pads with zeros on the left: "1234567890" becomes
// "34567890" and "12345" becomes "00012345". An empty id gives eight zeros.
std::string CUnionPay::TerminalIdField(std::string_view terminalId) {
  const std::u16string units = CQorvStrings::ToUtf16(terminalId);
  if (units.size() >= kTerminalIdLength)
    return CQorvStrings::FromUtf16(
        std::u16string_view(units).substr(units.size() - kTerminalIdLength));
  return std::string(kTerminalIdLength - units.size(), '0') + std::string(terminalId);
}

// The mark in front lets SubjectOfReserved recognise this text when a settlement line brings it
// back.
std::string CUnionPay::ReservedField(std::string_view text) {
  return CQorvBase64::Encode(std::string(1, kReservedMark) + std::string(text));
}

// Joins the fields as key=value with "&" between them: a=1, b=2 and a signature give "a=1&b=2".
// The signature is left out because it cannot cover itself. Signing and verifying share this
// method, so a change to the order or format affects both. Values stand here unencoded.
std::string CUnionPay::SignString(const CQorvKeyValueContainer& fields) {
  std::vector<std::string> keys;
  fields.GetKeys(true, keys);
  std::string text;
  for (const auto& key : keys) {
    if (key == "signature") continue;
    if (!text.empty()) text += '&';
    text += key + "=" + fields.GetString(key);
  }
  return text;
}

// The key enters as its own hex digest: what is hashed last is the sign string, an "&" and the
// SHA-256 of the key in hex.
std::string CUnionPay::SecureKeyDigest(const std::string& signString) const {
  const std::string keyDigest =
      CQorvRSACrypt::DigestHex(EQorvDigest::Sha256, LocalPrivateKey, true);
  return CQorvRSACrypt::DigestHex(EQorvDigest::Sha256, signString + "&" + keyDigest, true);
}

// Changes the caller's container on purpose: CallApi posts the same container afterwards, so what
// is sent has to be exactly what was signed. The certificate number, the trimming and the removal
// of empty fields must therefore all come before SignString.
bool CUnionPay::SignRequest(CQorvKeyValueContainer& fields, std::string& error) const {
  const std::string method = fields.GetString("signMethod");
  if (method == kSignMethodCertificate) {
    // The serial number is a signed field itself, so a certificate without one ends the request
    // here.
    if (RsaCrypt.GetCertSerialNo().empty())
      return Fail(error, Translate("Tillora->Can't get serial from certificate."));
    fields.SetValue("certId", RsaCrypt.GetCertSerialNo());
  }
  // The keys are copied out first, so removing a field does not disturb the loop.
  std::vector<std::string> keys;
  fields.GetKeys(true, keys);
  for (const auto& key : keys) {
    const std::string value = CQorvStrings::Trim(fields.GetString(key));
    if (value.empty())
      fields.Remove(key);
    else
      fields.SetValue(key, value);
  }
  // If signing fails below, no signature of an earlier call stays in the container.
  fields.Remove("signature");
  const std::string signString = SignString(fields);
  std::string signature;
  if (method == kSignMethodCertificate) {
    // The signature is made over the hex digest of the sign string, not over the string itself;
    // VerifyCertificateReply follows the same scheme.
    const std::string digest = CQorvRSACrypt::DigestHex(EQorvDigest::Sha256, signString, true);
    if (!RsaCrypt.Sign(EQorvDigest::Sha256, digest, signature))
      return Fail(error, "Can't generate sign by private key.");
  } else if (method == kSignMethodSecureKey) {
    signature = SecureKeyDigest(signString);
  } else {
    return Fail(error, "Invalid sign method " + method);
  }
  fields.SetValue("signature", signature);
  if (HttpClient->GetLogTraffic()) {
    QorvLog().Write(TranslateFormat("CUnionPay->Sign data:%s", signString));
    QorvLog().Write(TranslateFormat("CUnionPay->Sign:%s", signature));
  }
  return true;
}

// The sign string is rebuilt from the fields received, so a field changed, added or missing makes
// the check fail. The reply's own signMethod selects the check, and a method other than the two
// known ones is refused.
bool CUnionPay::VerifyReply(const CQorvKeyValueContainer& response, std::string& error) const {
  const std::string signature = response.GetString("signature");
  if (signature.empty())
    return Fail(error, Translate("Tillora->Verify sign failed,the response signature is empty."));
  const std::string signString = SignString(response);
  if (HttpClient->GetLogTraffic()) {
    QorvLog().Write(TranslateFormat("CUnionPay->Verify sign data:%s", signString));
    QorvLog().Write(TranslateFormat("CUnionPay->Verify sign:%s", signature));
  }
  const std::string method = response.GetString("signMethod");
  if (method == kSignMethodSecureKey) return VerifySecureKeyReply(response, signString, error);
  if (method == kSignMethodCertificate) return VerifyCertificateReply(response, signString, error);
  return Fail(error, Translate("Tillora->The sign method not supported."));
}

bool CUnionPay::VerifySecureKeyReply(const CQorvKeyValueContainer& response,
                                     const std::string& signString, std::string& error) const {
  const std::string received = response.GetString("signature");
  // Without a secure key the digest would be that of an empty text, which anyone can make.
  if (CQorvStrings::Trim(LocalPrivateKey).empty()) return Fail(error, Translate(kVerifySignFailed));
  // The digest is computed anew from the received fields and compared as text, so the hex case
  // must match too.
  const std::string computed = SecureKeyDigest(signString);
  if (computed == received) return true;
  QorvLog().Write(TranslateFormat("CUnionPay->Verify sign failed,%s!=%s", computed, received));
  return Fail(error, Translate(kVerifySignFailed));
}

// The key for the check arrives inside the reply, so its certificate has to be accepted first. It
// must load, bear a known owner name and chain to the root and middle certificates of the
// settings. After that its public key is used on the signature.
bool CUnionPay::VerifyCertificateReply(const CQorvKeyValueContainer& response,
                                       const std::string& signString, std::string& error) const {
  CQorvX509CertInfo certificate;
  if (!certificate.Load(response.GetString("signPubKeyCert")))
    return Fail(error, Translate("Tillora->The certificate format is error."));
  const std::string owner = certificate.GetOwnerName();
  if (std::none_of(std::begin(kGatewayOwners), std::end(kGatewayOwners),
                   [&owner](const char* name) { return owner == name; }))
    return Fail(error, Translate("Tillora->The certificate owner name incorrect."));
  CQorvCertStore store;
  store.AddCert(RsaCrypt.RootCert());
  store.AddCert(RsaCrypt.MiddleCert());
  if (!store.VerifyCert(certificate))
    return Fail(error, Translate("Tillora->Verify certificate chains failed."));
  const std::string digest = CQorvRSACrypt::DigestHex(EQorvDigest::Sha256, signString, true);
  std::string raw;
  const CQorvEvpKey key = certificate.GetPublicKey();
  if (!CQorvBase64::Decode(response.GetString("signature"), raw) ||
      !CQorvRSACrypt::VerifyBytes(key.get(), EQorvDigest::Sha256, digest, raw))
    return Fail(error, Translate(kVerifySignFailed));
  return true;
}

// Walks the text once and cuts a pair at each "&" outside braces: "a=1&b={c=2&d=3}&e=4" gives a as
// 1, b as "{c=2&d=3}" and e as 4. The braces stay in the value, so the sign string is rebuilt with
// them.
void CUnionPay::ReadReply(std::string_view body, CQorvKeyValueContainer& response) {
  response.Clear();
  const std::string text = CQorvStrings::FromUtf8(body);
  // A value that holds "&" comes enclosed in braces, which may nest.
  size_t start = 0;
  // Set at the first "=" of a pair and reset at its end. A later "=" inside the value thus cannot
  // start a brace group.
  size_t valueStart = std::string::npos;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (depth > 0) {
      depth += c == '{' ? 1 : c == '}' ? -1 : 0;
    } else if (c == '&') {
      AddReplyPair(std::string_view(text).substr(start, i - start), response);
      start = i + 1;
      valueStart = std::string::npos;
    } else if (c == '=' && valueStart == std::string::npos) {
      valueStart = i + 1;
      if (valueStart < text.size() && text[valueStart] == '{') {
        // The opening brace is counted here and then skipped; otherwise the next pass would count
        // it again and the group would never close.
        depth = 1;
        ++i;
      }
    }
  }
  // The last pair has no "&" behind it. If a brace is left open, the rest of the text ends up in
  // this pair.
  AddReplyPair(std::string_view(text).substr(start), response);
}

// Signs and posts the fields and splits the reply without checking its signature; CallVerified
// adds that check. The fields come back trimmed, without the empty ones and with the signature
// added.
bool CUnionPay::CallApi(const std::string& urlKey, CQorvKeyValueContainer& fields,
                        std::string& error, CQorvKeyValueContainer& response) {
  response.Clear();
  if (!SignRequest(fields, error)) return false;
  std::string body;
  std::vector<std::string> keys;
  // The keys are fetched after signing, so the signature is among them. Values are URL-encoded
  // only here, because the sign string needs them plain.
  fields.GetKeys(true, keys);
  for (const auto& key : keys) {
    if (!body.empty()) body += '&';
    body += key + "=" + CQorvUrlCoder::UrlEncodeUtf8(fields.GetString(key));
  }
  HttpClient->SetUrl(EndpointUrl(urlKey));
  CQorvStream reply;
  if (!HttpClient->Prepare(1, error) ||
      !HttpClient->PostBody("application/x-www-form-urlencoded", "UTF-8", error, reply, body)) {
    LogFailure(error);
    return false;
  }
  ReadReply(reply.View(), response);
  return true;
}

// A reply that fails the check is cleared, not just reported. OriginalQueryId reads the response
// even after a failed query, and this way finds no unverified field in it.
bool CUnionPay::CallVerified(const std::string& urlKey, CQorvKeyValueContainer& fields,
                             std::string& error, CQorvKeyValueContainer& response) {
  if (!CallApi(urlKey, fields, error, response)) return false;
  if (VerifyReply(response, error)) return true;
  response.Clear();
  return false;
}

// Prefers the gateway's own message and falls back to one that names the response code. It
// replaces whatever `error` held, so it is called after a verified reply, not after a failed call.
void CUnionPay::TakeGatewayMessage(const CQorvKeyValueContainer& response, std::string& error) {
  error = response.GetString("respMsg");
  if (error.empty())
    error = TranslateFormat("Tillora->The gateway refused the request,response code:%s",
                            response.GetString("respCode"));
  LogFailure(error);
}

// The codes 03, 04 and 05 leave the result open and map to waiting. Any code not listed, an empty
// one included, counts as failed.
int32_t CUnionPay::GetPayTradeState(const CQorvKeyValueContainer& response) const {
  const std::string code = response.GetString("respCode");
  if (code == "00") return kPayTradePaid;
  if (code == "03" || code == "04" || code == "05") return kPayTradeWaiting;
  return kPayTradeFailed;
}

// The original code is put into a container of its own so that both kinds of reply share one
// mapping: respCode 00 with origRespCode 05 gives waiting, not paid.
int32_t CUnionPay::GetQueryTradeState(const CQorvKeyValueContainer& response) const {
  // "respCode" 00 only says that the query worked; the order's result is "origRespCode".
  if (response.GetString("respCode") != "00" || !response.Contains("origRespCode"))
    return GetPayTradeState(response);
  CQorvKeyValueContainer original;
  original.SetValue("respCode", response.GetString("origRespCode"));
  return GetPayTradeState(original);
}

// Answers true only when the gateway has told that the order is not paid. A query that failed
// itself, or an order still open, gives false, although GetQueryTradeState may call the former
// failed. So false does not mean paid.
bool CUnionPay::IsUnpaidAnswer(const CQorvKeyValueContainer& response) const {
  const std::string code = response.GetString("respCode");
  if (code == "34") return true;  // no such order
  if (code != "00" || !response.Contains("origRespCode")) return false;
  const std::string original = response.GetString("origRespCode");
  return original != "00" && original != "03" && original != "04" && original != "05";
}

// True covers both a paid and a waiting trade, so the caller has to read the state from the
// response. False with an empty response means the call or its check failed; otherwise the gateway
// refused and its message is in `error`.
bool CUnionPay::Pay(CQorvKeyValueContainer& response, std::string& error) {
  CQorvKeyValueContainer fields;
  AddCommonFields(fields);
  fields.SetValue("termId", TerminalIdField(TerminalStringId));
  fields.SetValue("txnType", "01");
  fields.SetValue("txnSubType", "06");
  fields.SetValue("channelType", kChannelType);
  fields.SetValue("bizType", kBizType);
  fields.SetValue("accType", "01");
  fields.SetValue("orderId", SheetNo);
  // The stamp comes before RequestTime is read, so txnTime is the time of this request. QueryOrder
  // sends an order time under the same field name.
  StampRequestTime();
  fields.SetValue("txnTime", CQorvAppUtil::FormatDateTime(kCompactTime, RequestTime));
  // The part in UndiscountAble is taken off before the conversion to cents: goods of 50.00 with
  // 5.00 of it send "4500".
  fields.SetValue("txnAmt", std::to_string(AmountToCents(GetProductsTotal() - UndiscountAble)));
  fields.SetValue("currencyCode", kCurrencyCode);
  fields.SetValue("qrNo", AuthCode);
  fields.SetValue("reqReserved", ReservedField(CQorvBaseSubjectItem::Subject));
  fields.SetValue("backUrl", kBackUrl);
  if (!CallVerified("UnionpayPayInterfaceUrl", fields, error, response)) return false;
  const int32_t state = GetPayTradeState(response);
  if (state == kPayTradePaid || state == kPayTradeWaiting) return true;
  TakeGatewayMessage(response, error);
  return false;
}

// Returns true only for a paid order. A waiting one gives false with a message, so callers tell it
// from a refused one by `tradeState`. That starts as failed and keeps this value when the call or
// the signature check fails.
bool CUnionPay::QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response,
                           std::string& error, int32_t& tradeState, double orderTime) {
  tradeState = kPayTradeFailed;
  CQorvKeyValueContainer fields;
  AddCommonFields(fields);
  fields.SetValue("txnType", "00");
  fields.SetValue("txnSubType", "00");
  fields.SetValue("orderId", sheetNo);
  fields.SetValue("bizType", "000201");
  fields.SetValue("txnTime", CQorvAppUtil::FormatDateTime(kCompactTime, orderTime));
  if (!CallVerified("UnionpayQueryOrderInterfaceUrl", fields, error, response)) return false;
  tradeState = GetQueryTradeState(response);
  if (tradeState == kPayTradePaid) return true;
  // A query that worked answers "success"; the order's own message says why it is not paid.
  const std::string original = response.GetString("origRespMsg");
  if (response.GetString("respCode") == "00" && !original.empty()) {
    error = original;
    LogFailure(error);
  } else {
    TakeGatewayMessage(response, error);
  }
  return false;
}

// Takes two steps: find the gateway's query id of the original, then send the cancel that names
// it. Without the id no cancel is sent.
bool CUnionPay::CancelOrder(const std::string& sheetNo, std::string& error) {
  std::string origQryId;
  if (!OriginalQueryId(sheetNo, origQryId, error)) return false;
  CQorvKeyValueContainer fields;
  AddCommonFields(fields);
  // The cancel is a transaction of its own: its own order number and time, naming the
  // original by the gateway's query id.
  fields.SetValue("orderId", NewSheetNo());
  fields.SetValue("txnTime", NowText());
  fields.SetValue("origQryId", origQryId);
  fields.SetValue("txnType", "31");
  fields.SetValue("txnSubType", "00");
  // The amount comes from the goods in hand, so they must still be those of the order being
  // cancelled.
  fields.SetValue("txnAmt", std::to_string(AmountToCents(GetProductsTotal() - UndiscountAble)));
  fields.SetValue("bizType", kBizType);
  fields.SetValue("channelType", kChannelType);
  fields.SetValue("currencyCode", kCurrencyCode);
  fields.SetValue("backUrl", kBackUrl);
  CQorvKeyValueContainer response;
  if (!CallVerified("UnionpayPayInterfaceUrl", fields, error, response)) return false;
  // Only code 00 counts as cancelled; a waiting answer is reported as a failure with the gateway's
  // message.
  if (GetPayTradeState(response) == kPayTradePaid) return true;
  TakeGatewayMessage(response, error);
  return false;
}

// The recorded number is tried first and saves a call to the gateway. Callers go by the return
// value, since `error` may keep the query's message even when an id was found.
bool CUnionPay::OriginalQueryId(const std::string& sheetNo, std::string& queryId,
                                std::string& error) {
  queryId = RecordedOnlineTradeNo(sheetNo);
  if (!queryId.empty()) return true;
  // Not recorded, or recorded before the gateway named it: the order's query tells.
  CQorvKeyValueContainer response;
  // The result of the query is ignored because an unpaid order makes it return false and may still
  // name its id. Clearing `error` before it lets the test below tell whether the query has already
  // given a reason.
  int32_t state = kPayTradeFailed;
  error.clear();
  QueryOrder(sheetNo, response, error, state, OrderTime(sheetNo));
  queryId = response.GetString("queryId");
  if (!queryId.empty()) return true;
  if (error.empty()) {
    error = TranslateFormat(
        "Tillora->Cancel order failed,the gateway named no query id for order "
        "\"%s\".",
        sheetNo);
    LogFailure(error);
  }
  return false;
}

// The bill is both input and output. On entry it describes the original payment, whose
// OnlineTradeNo and TradeTime go into the request; on success it is overwritten with the refund.
// On failure it stays as it was.
bool CUnionPay::RefundOrder(const std::string& sheetNo, const std::string& /*onlineTradeNo*/,
                            std::string& error, CPayBillItem& bill, const std::string& reason,
                            double refundAmount, double /*totalAmount*/,
                            const std::string& refundSheetNo) {
  CQorvKeyValueContainer fields;
  AddCommonFields(fields);
  fields.SetValue("txnType", "04");
  fields.SetValue("txnSubType", "00");
  fields.SetValue("bizType", kBizType);
  fields.SetValue("channelType", kChannelType);
  fields.SetValue("currencyCode", kCurrencyCode);
  fields.SetValue("orderId", refundSheetNo);
  // The refund is found again by its number and this time.
  fields.SetValue("txnTime", CQorvAppUtil::FormatDateTime(kCompactTime, TakeRequestTime()));
  // The original is named by query id, order number and time, while orderId above carries the
  // refund's own number.
  fields.SetValue("origQryId", bill.OnlineTradeNo);
  fields.SetValue("origOrderId", sheetNo);
  fields.SetValue("origTxnTime", CQorvAppUtil::FormatDateTime(kCompactTime, bill.TradeTime));
  fields.SetValue("txnAmt", std::to_string(AmountToCents(refundAmount)));
  fields.SetValue("reqReserved", ReservedField(reason));
  fields.SetValue("backUrl", kBackUrl);
  CQorvKeyValueContainer response;
  if (!CallVerified("UnionpayPayInterfaceUrl", fields, error, response)) return false;
  // Unlike Pay, a waiting answer is not accepted here: the bill is filled only when the refund has
  // gone through.
  if (GetPayTradeState(response) != kPayTradePaid) {
    TakeGatewayMessage(response, error);
    return false;
  }
  bill.Subject = reason;
  FillBillFromRefund(response, bill);
  return true;
}

// The amounts come in cents, and the discount is taken off before converting: txnAmt 1250 with
// discountAmt 200 gives a Total of 12.50 and a Payment of 10.50. The customer's name and open id
// are cleared so that a reused bill keeps none from before.
void CUnionPay::FillBillFromPay(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  bill.SheetNo = response.GetString("orderId");
  bill.OnlineTradeNo = response.GetString("queryId");
  const int64_t amount = CentsOf(response, "txnAmt");
  bill.Total = CentsToMoney(amount);
  bill.Payment = CentsToMoney(amount - CentsOf(response, "discountAmt"));
  bill.CustomerName.clear();
  bill.OpenStringId.clear();
  double tradeTime = 0;
  // A time that cannot be read becomes 0 instead of failing the whole bill.
  bill.TradeTime =
      CQorvAppUtil::ParseCompactDateTime(response.GetString("txnTime"), tradeTime) ? tradeTime : 0;
}

// A query's reply names these fields as a payment's reply does, so one filling serves both.
void CUnionPay::FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  FillBillFromPay(response, bill);
}

// The filling puts the refund's own query id into OnlineTradeNo, so the original payment's id is
// kept in Remark.
void CUnionPay::FillBillFromRefund(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  FillBillFromPay(response, bill);
  bill.Remark = response.GetString("origQryId");
}

// Returns the whole day at once, whatever page is asked for. A day without a file is an error
// here, as noFile is not looked at; GetStatement treats it as an empty day.
bool CUnionPay::GetBill(const CQorvPager& /*pager*/, CQorvArray<CPayBillItem>& bills,
                        std::string& error, double start, double end) {
  bool noFile = false;
  return FetchSettlement(start, end, bills, error, noFile);
}

// Rows are the only part filled; Clear has left the fees at 0 and no totals line expected.
bool CUnionPay::GetStatement(double day, CPayStatement& statement, std::string& error) {
  statement.Clear();
  // 86399/86400 of a day: from midnight this reaches 23:59:59, so the span stays under the full
  // day that FetchSettlement refuses.
  constexpr double kLastSecond = 1 - 1.0 / 86400;
  bool noFile = false;
  if (FetchSettlement(day, day + kLastSecond, statement.Rows, error, noFile)) return true;
  // The gateway keeps no file for a day without trades.
  if (!noFile) return false;
  // FetchSettlement has stored the gateway's message, which must not remain beside a successful
  // result.
  error.clear();
  return true;
}

// Checks the period, asks for the file and passes its content on to be unpacked. `start` alone
// picks the day; `end` only has to be less than a day away from it.
bool CUnionPay::FetchSettlement(double start, double end, CQorvArray<CPayBillItem>& bills,
                                std::string& error, bool& noFile) {
  bills.FreeAll();
  noFile = false;
  if (std::trunc(end - start) != 0)
    return Fail(error, Translate("Tillora->Get bill failed,can only query one day bill."));
  // The request names the day by month and day and the lines carry no year either, so the current
  // year is the only one that can be meant.
  const int year = CQorvAppUtil::DecodeDateTime(start).year;
  if (year != CQorvAppUtil::DecodeDateTime(Clock().Now()).year)
    return Fail(error, Translate("Tillora->Get bill failed,can only query current year bill."));
  // The name of the file inside the archive; the lookup in ReadSettlementFile fails if date or
  // merchant number differ.
  const std::string entryName =
      "INN" + CQorvAppUtil::FormatDateTime("yymmdd", start) + "88ZM_" + MerchantStringId;
  CQorvKeyValueContainer fields;
  AddCommonFields(fields);
  fields.SetValue("txnType", "76");
  fields.SetValue("txnSubType", "01");
  fields.SetValue("bizType", kBizType);
  fields.SetValue("settleDate", CQorvAppUtil::FormatDateTime("mmdd", start));
  fields.SetValue("txnTime", NowText());
  fields.SetValue("fileType", "00");
  CQorvKeyValueContainer response;
  if (!CallVerified("UnionpayGetBillInterfaceUrl", fields, error, response)) return false;
  if (GetPayTradeState(response) != kPayTradePaid) {
    // Set only from a verified reply, so a broken connection or a bad signature cannot pass for a
    // day without trades.
    noFile = response.GetString("respCode") == kRespNoFile;
    TakeGatewayMessage(response, error);
    return false;
  }
  return ReadSettlementFile(response.GetString("fileContent"), entryName, year, bills, error);
}

// Undoes the layers in order: Base64, then compression, whose result is a zip archive, then the
// one entry wanted. Each step has its own message, so a failure shows which layer was at fault.
bool CUnionPay::ReadSettlementFile(std::string_view fileContent, const std::string& entryName,
                                   int year, CQorvArray<CPayBillItem>& bills, std::string& error) {
  bills.FreeAll();
  std::string packed;
  if (!CQorvBase64::Decode(fileContent, packed))
    return Fail(error, Translate("Tillora->Parse check bill stream failed."));
  CQorvSerializationStream compressed;
  CQorvSerializationStream archive;
  std::string detail;
  if (!compressed.WriteBytes(packed) || !compressed.Inflate(archive, detail))
    return Fail(error, TranslateFormat("Tillora->Uncompress check bill stream failed,%s", detail));
  CQorvZipLib zip;
  if (!zip.OpenFromStream(archive, CQorvZipLib::kModeRead, detail))
    return Fail(error, TranslateFormat("Tillora->Open check bill zip stream failed,%s", detail));
  CQorvStream entry;
  if (!zip.ReadEntry(entryName, entry, detail))
    return Fail(error, TranslateFormat("Tillora->Read check bill file \"%s\" failed,%s", entryName,
                                       detail));
  return ReadSettlementLines(entry.View(), year, bills, error);
}

// All or nothing: one bad line empties the list and fails the file, so a caller never works with
// part of a day.
bool CUnionPay::ReadSettlementLines(std::string_view entry, int year,
                                    CQorvArray<CPayBillItem>& bills, std::string& error) {
  bills.FreeAll();
  // The offsets count bytes of the code page, so a line is cut first and each field decoded
  // afterwards. Decoding the whole line first would shift the fields behind a multi-byte
  // character.
  CQorvTextDecoder ansi(CQorvStrings::kAnsiCodePage);
  CQorvLineReader lines(entry);
  int lineNumber = 0;
  for (std::string_view line; lines.Next(line);) {
    ++lineNumber;
    // Blank lines are skipped but counted, so the number in a message matches the file.
    if (CQorvStrings::TrimView(line).empty()) continue;
    std::string message;
    auto row = std::make_unique<CPayBillItem>();
    // The length is tested first because cutting a field that starts beyond the end of the line
    // would throw.
    if (line.size() < kLineLength)
      message =
          TranslateFormat("Tillora->Parse check bill failed,line %d is too short.", lineNumber);
    else if (!FillSettlementRow(ansi, line, year, *row))
      message = TranslateFormat("Tillora->Parse check bill failed,line %d is invalid.", lineNumber);
    else if (!bills.Add(row.get()))
      message = Translate("Memory not enough.");
    if (!message.empty()) {
      bills.FreeAll();
      return Fail(error, message);
    }
    // The array has taken the row by now; without the release it would be freed twice. After a
    // failed Add this point is not reached, and the row frees itself.
    row.release();
  }
  return true;
}
