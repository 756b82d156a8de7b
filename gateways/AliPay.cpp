/*
 * Builds, signs and sends Alipay requests and turns the replies into trade states and bill rows.
 * An open-platform call goes from a public method through CallOpenApi to SignAndPost and then to
 * ReadReply, which verifies the reply before handing on its fields. Success from CallOpenApi means
 * only that a verified reply arrived, so its callers still have to judge the "code" field.
 * Statements branch on StatementPath: the account log is read from XML row by row, while the
 * statement file is asked for by a signed call, downloaded and passed to CAliPayBillFile. The
 * requests share one HttpClient, so the URL is set before Prepare each time.
 */
#include "gateways/AliPay.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"
#include "gateways/AliPayBillFile.h"
#include "gateways/PayEndpoints.h"
#include "secnet/Qorvjson.h"
#include "secnet/Qorvxml.h"

#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kRsa2Bits = 2048;
// A barcode payment the payer has not confirmed expires after 30 minutes.
constexpr double kPayExpiryDays = 0.020833333333333332;
constexpr int kFormTransferEncoding = 1;  // every field "8bit"
constexpr int kTlsVariant = 0;

const char kTimeFormat[] = "yyyy-mm-dd hh:nn:ss";
const char kCodeSuccess[] = "10000";
const char kCodeWaiting[] = "10003";
const char kBillFileMethod[] = "alipay.data.dataservice.bill.downloadurl.query";
const char kNoBill[] = "isp.bill_not_exist";

std::string FormatTime(double value) {
  return CQorvAppUtil::FormatDateTime(kTimeFormat, value);
}

// Money texts are two decimals with "." whatever the locale.
std::string MoneyText(double amount) {
  return CQorvMath::FormatMoney(amount);
}

double ReadNumber(std::string_view text) {
  return CQorvStrings::TextToFloat(text, 0);
}

// An absent time stays 0 rather than becoming the earliest date the conversion can clamp to.
double ReadTime(std::string_view text) {
  return CQorvStrings::Trim(text).empty() ? 0 : CQorvAppUtil::ParseDateTime(text);
}

// The member the client reads, or, when the reply lacks it, the member of the same meaning
// under the name the service itself uses.
std::string ReadEither(const CQorvKeyValueContainer& response, std::string_view name,
                       std::string_view serviceName) {
  // Presence decides, not content: a member that is there but empty is returned as it is, and the
  // service's own name is not tried.
  return response.Contains(name) ? response.GetString(name) : response.GetString(serviceName);
}

// "alipay.trade.pay" replies under "alipay_trade_pay_response".
std::string ReplyNodeName(const std::string& method) {
  return CQorvStrings::ReplaceAll(true, method, ".", "_") + "_response";
}

std::string OrderContent(const std::string& sheetNo) {
  CQorvJson content;
  content.AddPair("out_trade_no", sheetNo);
  return content.ToUtf8();
}

// ReadBillReply nests these lookups without a test between them, so it relies on FindChild
// accepting the null node that a missing level yields.
const tinyxml2::XMLElement* Child(const tinyxml2::XMLNode* node, std::string_view name) {
  return CQorvXml::FindChild(node, false, name);
}

std::string ChildText(const tinyxml2::XMLNode* node, std::string_view name) {
  return CQorvXml::GetText(Child(node, name));
}

// The translated error of an account-log reply that reports a failure.
std::string BillErrorText(const std::string& code) {
  if (code == "ILLEGAL_PARTNER")
    return Translate("Tillora->Please set valid merchant id in options.");
  if (code == "HAS_NO_PRIVILEGE")
    return TranslateFormat(
        "Tillora->Get bill failed,the error message is \"%s\",please contact "
        "the gateway provider and make sure you have the get bill purview.",
        code);
  if (code == "START_DATE_AFTER_NOW")
    return Translate("Tillora->Get bill failed,the date can't exceed today.");
  // A code without a text of its own is passed on as it came, so an empty code leaves an empty
  // message.
  return code;
}

bool ReadBillRows(const tinyxml2::XMLElement* list, CQorvArray<CPayBillItem>& bills,
                  std::string& error) {
  // Each child element of the list is taken as a row whatever its name. A list without children
  // adds nothing and still counts as success.
  for (const tinyxml2::XMLElement* row = list->FirstChildElement(); row;
       row = row->NextSiblingElement()) {
    // The row stays in the unique_ptr while it is being added, so when Add refuses it, it is
    // deleted here and FreeAll disposes of the rows added before. The nothrow form brings a failed
    // allocation to the same message.
    std::unique_ptr<CPayBillItem> bill(new (std::nothrow) CPayBillItem);
    if (!bill || !bills.Add(bill.get())) {
      bills.FreeAll();
      error = Translate("Memory not enough.");
      return false;
    }
    CAliPay::FillBillFromLogRow(row, *bill);
    bill.release();  // the array owns it now
  }
  return true;
}

}  // namespace

CAliPay::CAliPay(const CQorvHttpSettings& http, const IQorvClock& clock) : COnlinePay(http, clock) {
  Name = "Alipay";
  ChineseName = "支付宝";
  Scene = "bar_code";
  // During construction this call reaches CAliPay's own InitKeyType, even if a derived class
  // overrides it.
  InitKeyType();
}

void CAliPay::InitKeyType() {
  KeyType = kPayKeyTypeRsa;
}

// All four values are required whichever statement path is chosen, although in this class the
// merchant id goes only into the account-log request and the app id only into open-platform calls.
bool CAliPay::IsConfigured() const {
  return !MerchantStringId.empty() && !AppStringId.empty() && !LocalPrivateKey.empty() &&
         !RemotePublicKey.empty();
}

std::string CAliPay::GetUserProfileUrl() const {
  return EndpointUrl("AlipayUserProfileUrl");
}

// SignType tells the gateway which algorithm SignDigest applies, so both test the same key length
// and have to change together. A 1024-bit key gives "RSA" here and SHA-1 there. ReadReply verifies
// with the same digest.
std::string CAliPay::SignType() const {
  return RsaBitLen == kRsa2Bits ? "RSA2" : "RSA";
}

EQorvDigest CAliPay::SignDigest() const {
  return RsaBitLen == kRsa2Bits ? EQorvDigest::Sha256 : EQorvDigest::Sha1;
}

// Sorting makes the text independent of the order in which the fields were set. For b=2, a=1 and
// an empty c the result is "a=1&b=2".
std::string CAliPay::SignString(const CQorvKeyValueContainer& fields) {
  std::vector<std::string> keys;
  fields.GetKeys(true, keys);
  std::string text;
  for (const auto& key : keys) {
    const std::string value = fields.GetString(key);
    if (key.empty() || value.empty()) continue;
    // Testing the text and not the loop position keeps a skipped first entry from leaving a
    // leading "&", which would change the signed bytes.
    if (!text.empty()) text += '&';
    text += key + "=" + value;
  }
  return text;
}

std::string CAliPay::PayContent() const {
  const double total = GetProductsTotal();
  // Both parts are whole cents, so that they add up to the total the gateway checks them by.
  const double undiscountable = CQorvMath::RoundTo(2, UndiscountAble);
  CQorvJsonValue goods = CQorvJsonValue::array();
  for (const PayProductItem* product : Products) {
    CQorvJsonValue item = CQorvJsonValue::object();
    item["goods_id"] = product->GoodsId;
    item["goods_name"] = product->GoodsName;
    item["goods_category"] = product->Category;
    item["price"] = MoneyText(product->Price);
    item["quantity"] = CQorvStrings::FloatToText(product->Quantity);
    goods.push_back(std::move(item));
  }
  CQorvJson content;
  content.AddPair("out_trade_no", SheetNo);
  content.AddPair("scene", Scene);
  content.AddPair("auth_code", AuthCode);
  content.AddPair("total_amount", MoneyText(total));
  content.AddPair("undiscountable_amount", MoneyText(undiscountable));
  // The second part is the difference from the total, not a sum of its own. With a total of 10.00
  // and 3.333 undiscountable, the two fields read 3.33 and 6.67.
  content.AddPair("discountable_amount", MoneyText(total - undiscountable));
  content.AddPair("subject", CQorvBaseSubjectItem::Subject);
  content.AddPair("goods_detail", std::move(goods));
  content.AddPair("operator_id", OperatorStringId);
  content.AddPair("store_id", StoreStringId);
  content.AddPair("terminal_id", TerminalStringId);
  // Times count in days, so the constant adds 1/48 of a day: a call made at 12:00:00 expires at
  // 12:30:00.
  content.AddPair("time_expire", FormatTime(Clock().Now() + kPayExpiryDays));
  return content.ToUtf8();
}

bool CAliPay::SignAndPost(const std::string& url, CQorvKeyValueContainer& fields,
                          std::string& error, CQorvStream& reply) {
  // The fields are signed as they stand on entry. CallOpenApi has already set "sign_type", so it
  // is part of the signed text there; GetAccountLog has not, so for that request it joins the form
  // only after signing. Adding it earlier for both would change what the account-log signature
  // covers.
  const std::string signString = SignString(fields);
  std::string signature;
  if (!RsaCrypt.Sign(SignDigest(), signString, signature)) {
    error =
        Translate("Tillora->Generate sign failed,please be sure the keys in options is correct.");
    return false;
  }
  if (HttpClient->GetLogTraffic()) {
    QorvLog().Write(TranslateFormat("Tillora->Sign data:%s", signString));
    QorvLog().Write(TranslateFormat("Tillora->Sign:%s", signature));
  }
  // The signature can go in only now, since a "sign" field present earlier would have become part
  // of the text it signs.
  fields.SetValue("sign", signature);
  fields.SetValue("sign_type", SignType());
  HttpClient->SetUrl(url);
  if (!HttpClient->Prepare(kTlsVariant, error)) {
    QorvLog().Write(error);
    return false;
  }
  // The transport logs its own failures.
  return HttpClient->PostForm(kFormTransferEncoding, fields, error, reply);
}

bool CAliPay::ReadReply(std::string_view nodeName, const CQorvStream& reply, std::string& error,
                        CQorvKeyValueContainer& response) const {
  response.Clear();
  CQorvJson document;
  std::string parserError;
  if (!document.ParseStream(reply, parserError)) {
    QorvLog().Write(parserError);
    error = Translate("Tillora->Parse JSON from stream failed.");
    return false;
  }
  std::string node;
  // The member is taken as raw text because the signature covers the bytes as they were sent.
  // Writing the parsed object out again could change spacing or escapes, and a genuine reply would
  // then fail the check.
  if (!document.GetRawJson(nodeName, node)) {
    QorvLog().Write(TranslateFormat("Tillora->Parse json failed:%s", reply.View()));
    error = Translate("Tillora->Return value format invalid.");
    return false;
  }
  // Nothing of the reply is read before its signature holds over the member's own bytes.
  const std::string sign = document.GetString("sign");
  if (!RsaCrypt.VerifyBase64(SignDigest(), node, sign)) {
    QorvLog().Write(TranslateFormat("Tillora->Verify sign data:%s", node));
    QorvLog().Write(TranslateFormat("Tillora->Verify sign:%s", sign));
    error = Translate("Tillora->Verify sign failed,please be sure the keys in options is correct.");
    return false;
  }
  // The fields are collected in a local list first, so `response` is filled only after the whole
  // member could be read.
  std::vector<std::pair<std::string, std::string>> fields;
  if (!document.GetObjectTexts(nodeName, fields)) {
    QorvLog().Write(TranslateFormat("Tillora->Parse json failed:%s", node));
    error = Translate("Tillora->Return value format invalid.");
    return false;
  }
  for (const auto& [name, value] : fields) response.SetValue(name, value);
  return true;
}

bool CAliPay::CallOpenApi(const std::string& method, const std::string& content, std::string& error,
                          CQorvKeyValueContainer& response) {
  CQorvKeyValueContainer fields;
  fields.SetValue("method", method);
  fields.SetValue("app_id", AppStringId);
  fields.SetValue("charset", "utf-8");
  fields.SetValue("sign_type", SignType());
  fields.SetValue("biz_content", content);
  fields.SetValue("timestamp", FormatTime(Clock().Now()));
  CQorvStream reply;
  if (!SignAndPost(EndpointUrl("AlipayPayInterfaceUrl"), fields, error, reply)) {
    // ReadReply, which empties `response` itself, is not reached when the post fails. Without this
    // line a container used before would still show the fields of the earlier call.
    response.Clear();
    return false;
  }
  return ReadReply(ReplyNodeName(method), reply, error, response);
}

bool CAliPay::Pay(CQorvKeyValueContainer& response, std::string& error) {
  StampRequestTime();
  if (!CallOpenApi("alipay.trade.pay", PayContent(), error, response)) return false;
  const int32_t state = GetPayTradeState(response);
  if (state == kPayTradePaid) return true;
  // A payment the payer still has to confirm is accepted, and the gateway's note goes along.
  error = TranslateFormat("Tillora->Payment failed,the error messgage is \"%s\".",
                          response.GetString("sub_msg"));
  QorvLog().Write(error);
  // Code 10003 gives true with `error` filled in. A caller therefore has to go by the result and
  // GetPayTradeState, not by whether `error` is empty.
  return state == kPayTradeWaiting;
}

bool CAliPay::QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response,
                         std::string& error, int32_t& tradeState, double /*orderTime*/) {
  // Set before the call, so that a return of false leaves a defined state behind.
  tradeState = kPayTradeFailed;
  if (!CallOpenApi("alipay.trade.query", OrderContent(sheetNo), error, response)) return false;
  // True means that the gateway knows the order, not that it is paid: `tradeState` may be closed,
  // waiting or failed here as well.
  if (response.GetString("code") == kCodeSuccess) {
    tradeState = GetQueryTradeState(response);
    return true;
  }
  const std::string subCode = response.GetString("sub_code");
  QorvLog().Write(TranslateFormat("Tillora->sub_code:%s", subCode));
  if (subCode == "ACQ.TRADE_NOT_EXIST")
    error = TranslateFormat("Tillora->Query order failed,order \"%s\" not exist.", sheetNo);
  else
    error = TranslateFormat("Tillora->Query order failed,the error messgage is \"%s\".",
                            response.GetString("sub_msg"));
  return false;
}

bool CAliPay::CancelOrder(const std::string& sheetNo, std::string& error) {
  CQorvKeyValueContainer response;
  if (!CallOpenApi("alipay.trade.cancel", OrderContent(sheetNo), error, response)) return false;
  if (response.GetString("code") == kCodeSuccess) return true;
  QorvLog().Write(TranslateFormat("Tillora->Cancel order %s failed,the code is:%s", sheetNo,
                                  response.GetString("code")));
  error = response.GetString("sub_msg") + ".";
  return false;
}

bool CAliPay::RefundOrder(const std::string& sheetNo, const std::string& onlineTradeNo,
                          std::string& error, CPayBillItem& bill, const std::string& reason,
                          double refundAmount, double totalAmount,
                          const std::string& refundSheetNo) {
  CQorvJson content;
  // The gateway is told the trade by its own number and the refund by `refundSheetNo`. `sheetNo`,
  // the number of the paid order, serves only the log line below.
  content.AddPair("trade_no", onlineTradeNo);
  content.AddPair("refund_amount", MoneyText(refundAmount));
  content.AddPair("out_request_no", refundSheetNo);
  content.AddPair("refund_reason", reason);
  content.AddPair("store_id", StoreStringId);
  content.AddPair("terminal_id", TerminalStringId);
  CQorvKeyValueContainer response;
  if (!CallOpenApi("alipay.trade.refund", content.ToUtf8(), error, response)) return false;
  if (response.GetString("code") == kCodeSuccess) {
    bill.Subject = reason;
    // This has to run before the assignments below. It writes the reply's out_trade_no, trade_no
    // and refund_fee into the row, and those lines then replace them: refund R1 of 5.00 on trade
    // T1 ends with SheetNo "R1", Remark "T1", an empty OnlineTradeNo and Payment 5.00. The
    // customer, the open id and the time stay as the reply gave them.
    FillBillFromRefund(response, bill);
    bill.SheetNo = refundSheetNo;
    bill.Remark = onlineTradeNo;
    bill.OnlineTradeNo.clear();
    bill.Total = totalAmount;
    bill.Payment = refundAmount;
    return true;
  }
  QorvLog().Write(TranslateFormat("Tillora->Refund order %s failed,the code is:%s", sheetNo,
                                  response.GetString("code")));
  if (response.GetString("sub_code") == "ACQ.REASON_TRADE_REFUND_FEE_ERR")
    error = Translate("Tillora->Refund fee incorrect,the refund fee can't large than payment.");
  else
    error = response.GetString("sub_msg") + ".";
  return false;
}

int32_t CAliPay::GetQueryTradeState(const CQorvKeyValueContainer& response) const {
  // The code is tested here as well, because this method can be handed a reply that QueryOrder has
  // not judged. A status not listed below counts as failed.
  if (response.GetString("code") != kCodeSuccess) return kPayTradeFailed;
  const std::string status = response.GetString("trade_status");
  if (status == "TRADE_SUCCESS") return kPayTradePaid;
  if (status == "TRADE_CLOSED") return kPayTradeClosed;
  if (status == "WAIT_BUYER_PAY") return kPayTradeWaiting;
  return kPayTradeFailed;
}

bool CAliPay::IsUnpaidAnswer(const CQorvKeyValueContainer& response) const {
  // Only a closed trade, or one the gateway does not know, is a sure answer that nothing was paid.
  // A waiting trade gives false because the payer can still confirm it, and other errors give
  // false because they do not settle the question.
  if (response.GetString("code") == kCodeSuccess)
    return GetQueryTradeState(response) == kPayTradeClosed;
  return response.GetString("sub_code") == "ACQ.TRADE_NOT_EXIST";
}

int32_t CAliPay::GetPayTradeState(const CQorvKeyValueContainer& response) const {
  const std::string code = response.GetString("code");
  if (code == kCodeSuccess) return kPayTradePaid;
  if (code == kCodeWaiting) return kPayTradeWaiting;
  return kPayTradeFailed;
}

void CAliPay::FillTradeFields(const CQorvKeyValueContainer& response, CPayBillItem& bill) const {
  bill.SheetNo = response.GetString("out_trade_no");
  bill.OnlineTradeNo = response.GetString("trade_no");
  bill.CustomerName = response.GetString("buyer_logon_id");
  bill.OpenStringId = ReadEither(response, "open_id", "buyer_user_id");
}

void CAliPay::FillBillFromPay(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  FillTradeFields(response, bill);
  bill.Total = ReadNumber(response.GetString("total_amount"));
  bill.Payment = ReadNumber(response.GetString("receipt_amount"));
  // FillBillFromQuery fills its row through this method too, so the payment time is looked up
  // under either of two names.
  bill.TradeTime = ReadTime(ReadEither(response, "gmt_payment", "send_pay_date"));
}

void CAliPay::FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  FillBillFromPay(response, bill);
  // A reply without them keeps the terminal and store the row already has.
  if (response.Contains("terminal_id")) bill.TerminalStringId = response.GetString("terminal_id");
  if (response.Contains("store_id")) bill.StoreStringId = response.GetString("store_id");
}

// Total is left untouched, so the caller has to supply it, as RefundOrder does from `totalAmount`.
void CAliPay::FillBillFromRefund(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  FillTradeFields(response, bill);
  bill.Payment = ReadNumber(response.GetString("refund_fee"));
  bill.TradeTime = ReadTime(response.GetString("gmt_refund_pay"));
}

bool CAliPay::GetBill(const CQorvPager& pager, CQorvArray<CPayBillItem>& bills, std::string& error,
                      double start, double end) {
  // `pager` and `end` matter only on this branch. On the file path, asking for a further page
  // would bring the same whole day again.
  if (StatementPath == kPayStatementAccountLog)
    return GetAccountLog(pager, bills, error, start, end);
  bills.FreeAll();
  CPayStatement statement;
  if (!GetBillFile(CQorvAppUtil::DateOf(start), statement, error)) return false;
  for (CPayBillItem* row : statement.Rows) {
    // During this loop the rows still belong to `statement` and `bills` only borrows them. That is
    // why a failure calls Clear and not FreeAll: freeing them through `bills` would delete rows
    // that `statement` frees again.
    if (bills.Add(row)) continue;
    bills.Clear();
    error = Translate("Memory not enough.");
    return false;
  }
  // The rows change owner here. Left in `statement`, they would be freed on return and `bills`
  // would hold dangling pointers.
  statement.Rows.Clear();
  return true;
}

bool CAliPay::GetStatement(double day, CPayStatement& statement, std::string& error) {
  if (StatementPath != kPayStatementAccountLog) return GetBillFile(day, statement, error);
  if (!COnlinePay::GetStatement(day, statement, error)) return false;
  // The refund rows of the account log carry the number of the refunded trade, not one of the
  // refund itself. The flag is set after the base method, so nothing that method does to the
  // statement can undo it.
  statement.RefundsNamed = false;
  return true;
}

bool CAliPay::GetBillFile(double day, CPayStatement& statement, std::string& error) {
  // Emptied first, so that the early success for a day without trades hands back no old rows.
  // TotalsExpected is raised only in ReadArchive, which such a day does not reach.
  statement.Clear();
  CQorvJson content;
  content.AddPair("bill_type", "trade");
  content.AddPair("bill_date", CQorvAppUtil::FormatDateTime("yyyy-mm-dd", day));
  CQorvKeyValueContainer response;
  if (!CallOpenApi(kBillFileMethod, content.ToUtf8(), error, response)) return false;
  if (response.GetString("code") != kCodeSuccess) {
    // The gateway's answer for a day without trades.
    if (response.GetString("sub_code") == kNoBill) return true;
    error = TranslateFormat(
        "Tillora->Retrive bill failed,the error message is \"%s\",please be sure the options "
        "for the gateway is correctly.",
        response.GetString("sub_msg"));
    QorvLog().Write(error);
    return false;
  }
  // The address comes in a signed reply; it is still fetched over verified TLS only.
  const std::string url = response.GetString("bill_download_url");
  if (url.rfind("https://", 0) != 0) {
    error = TranslateFormat("Tillora->The address of the statement file is not secure:%s", url);
    QorvLog().Write(error);
    return false;
  }
  CQorvStream archive;
  HttpClient->SetUrl(url);
  // The steps run from left to right and stop at the first failure, so the message logged below
  // belongs to the step that failed.
  if (!HttpClient->Prepare(kTlsVariant, error) || !HttpClient->Get(archive, error) ||
      !CAliPayBillFile::ReadArchive(archive.View(), statement, error)) {
    QorvLog().Write(error);
    return false;
  }
  return true;
}

bool CAliPay::GetAccountLog(const CQorvPager& pager, CQorvArray<CPayBillItem>& bills,
                            std::string& error, double start, double end) {
  // The reader below appends, so without this the rows of an earlier page would stay in front of
  // the new ones.
  bills.FreeAll();
  CQorvKeyValueContainer fields;
  fields.SetValue("service", "account.page.query");
  fields.SetValue("partner", MerchantStringId);
  fields.SetValue("_input_charset", "utf-8");
  // The pager counts pages from 0 and the request from 1, so page 0 is sent as "1". A page size of
  // 0 or less is left out of the request altogether.
  fields.SetValue("page_no", std::to_string(pager.Page() + 1));
  if (pager.PageSize() > 0) fields.SetValue("page_size", std::to_string(pager.PageSize()));
  fields.SetValue("gmt_start_time", FormatTime(start));
  fields.SetValue("gmt_end_time", FormatTime(end));
  CQorvStream reply;
  if (!SignAndPost(EndpointUrl("AlipayBillInterfaceUrl"), fields, error, reply)) return false;
  if (ReadBillReply(reply, bills, error)) return true;
  QorvLog().Write(error);
  QorvLog().WriteStream(reply);
  return false;
}

bool CAliPay::ReadBillReply(const CQorvStream& reply, CQorvArray<CPayBillItem>& bills,
                            std::string& error) {
  CQorvTinyXmlDoc document;
  if (!document.LoadFromStream(reply, error)) return false;
  const tinyxml2::XMLElement* root = document.RootElement();
  const tinyxml2::XMLElement* success = Child(root, "is_success");
  // A reported failure is handled before the structure is tested, because such a reply need not
  // hold a list and would otherwise be called invalid XML, hiding its error code. A reply without
  // "is_success" passes this test and is refused by the one below.
  if (success && !CQorvXml::GetBool(success)) {
    error = BillErrorText(ChildText(root, "error"));
    return false;
  }
  // The statement reply's own signature is not checked; the server is known by its TLS
  // certificate.
  const tinyxml2::XMLElement* list =
      Child(Child(Child(root, "response"), "account_page_query_result"), "account_log_list");
  if (!success || !Child(root, "sign") || !list) {
    error = Translate("CQorvTinyXmlDoc->XML is invalid.");
    return false;
  }
  return ReadBillRows(list, bills, error);
}

// Total and Payment keep the values the row was created with, since only money in, money out and
// the balance are taken from the log. An absent date leaves TradeTime at 0 through ReadTime.
void CAliPay::FillBillFromLogRow(const tinyxml2::XMLElement* row, CPayBillItem& bill) {
  bill.Subject = ChildText(row, "goods_title");
  bill.Income = ReadNumber(ChildText(row, "income"));
  bill.Outgo = ReadNumber(ChildText(row, "outcome"));
  bill.Remain = ReadNumber(ChildText(row, "balance"));
  bill.CustomerName =
      ChildText(row, "other_account_fullname") + " " + ChildText(row, "other_account_email");
  bill.TradeTime = ReadTime(ChildText(row, "trans_date"));
  bill.SheetNo = ChildText(row, "merchant_out_order_no");
  bill.OnlineTradeNo = ChildText(row, "trade_no");
}
