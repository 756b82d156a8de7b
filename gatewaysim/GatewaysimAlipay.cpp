/*
 * Plays the Alipay side of the payment protocol against an order book that is shared between
 * calls. JSON trade calls enter through OpenApi, which checks the common parameters and the
 * signature, then hands the parsed biz_content to one handler; the handler asks m_Orders to change
 * or read the order and turns the result into a signed reply. AccountLog is a second entry with
 * XML replies and its own signing rules. BillDownloadUrl builds a statement archive, keeps it in
 * m_BillFiles under a random id and returns a link that BillFile later serves. m_Lock guards
 * m_BillFiles and m_BaseUrl, and SetBaseUrl has to run before BillDownloadUrl for the link to
 * carry the right address.
 */
#include "gatewaysim/GatewaysimAlipay.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvstrings.h"
#include "gatewaysim/GatewaysimArchive.h"
#include "gatewaysim/GatewaysimText.h"

#include <tinyxml2.h>

#include <algorithm>
#include <regex>

using namespace GatewaysimText;

namespace {

const char kJsonType[] = "application/json;charset=utf-8";
const char kXmlType[] = "text/xml;charset=utf-8";
const char kGateway[] = "Alipay";
// In these formats mm is the month and nn the minutes; writing hh:mm would print the month in the
// time.
const char kTimeFormat[] = "yyyy-mm-dd hh:nn:ss";

// Gives a member as text whatever its JSON type: a string comes without quotes, anything else as
// its JSON form, so the number 12.5 gives "12.5" and null gives "null". An absent member gives an
// empty text, which the handlers treat as not supplied. `object` must be a JSON object, which
// OpenApi has checked before a handler runs.
std::string Member(const nlohmann::ordered_json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return {};
  return found->is_string() ? found->get<std::string>() : found->dump();
}

// "yyyy-mm-dd hh:nn:ss" of a real date-time.
bool ParseTime(const std::string& text, double& value) {
  // Static, so the expression is compiled on the first call and reused. The fixed widths it
  // enforces are what make the substr positions below valid.
  static const std::regex form(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  if (!std::regex_match(text, form)) return false;
  // Drops the separators: "2024-03-05 06:07:08" becomes "20240305060708". The expression alone
  // would accept month 13, so the verdict on the date itself is left to this call.
  return CQorvAppUtil::ParseCompactDateTime(text.substr(0, 4) + text.substr(5, 2) +
                                                text.substr(8, 2) + text.substr(11, 2) +
                                                text.substr(14, 2) + text.substr(17, 2),
                                            value);
}

// A reply refused before any merchant key applies: never signed.
SGatewaysimReply Unsigned(const std::string& node, const std::string& code,
                          const std::string& message, const std::string& subCode,
                          const std::string& subMessage) {
  const nlohmann::ordered_json response = {
      {"code", code}, {"msg", message}, {"sub_code", subCode}, {"sub_msg", subMessage}};
  return {kJsonType, "{\"" + node + "\":" + response.dump() + "}", EGatewaysimDelivery::Normal};
}

// `what` completes the sub code: "app-id" gives "isv.missing-app-id". Used for a parameter that is
// absent or empty; Invalid is for one that is present but unacceptable.
SGatewaysimReply Missing(const std::string& node, const std::string& what,
                         const std::string& subMessage) {
  return Unsigned(node, "40001", "Missing Required Arguments", "isv.missing-" + what, subMessage);
}

SGatewaysimReply Invalid(const std::string& node, const std::string& what,
                         const std::string& subMessage) {
  return Unsigned(node, "40002", "Invalid Arguments", "isv.invalid-" + what, subMessage);
}

// The masked login shown for a buyer: "15", one digit, six asterisks, two digits. With the derived
// digits "482913" it is "154******82"; the last three digits are not used. The payment code is the
// sole input, so the order, the statement and the account log need not store a buyer.
std::string BuyerLogonId(const std::string& paymentCode) {
  const std::string digits = DigitsFrom("alipay-payer:" + paymentCode, 6);
  return "15" + digits.substr(0, 1) + "******" + digits.substr(1, 2);
}

// Uses another prefix than BuyerLogonId, so the two ids of a buyer are derived from different
// texts although both start from the same payment code.
std::string BuyerUserId(const std::string& paymentCode) {
  return "2088" + DigitsFrom("alipay-user:" + paymentCode, 12);
}

// The failure document of the account log, which carries no sign element. `code` goes in without
// XML escaping, so it must be a plain code word, as the callers pass.
std::string MapiError(const std::string& code) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><alipay><is_success>F</is_success><error>" +
         code + "</error></alipay>";
}

// A statement file's address is good for this long.
constexpr double kBillFileLifetime = 30.0 / 86400;
constexpr int kGbk = 936;
// These 25 columns must stay in step with the row built in BillFiles, which writes its values by
// position.
const char kDetailHeading[] =
    "支付宝交易号,商户订单号,业务类型,商品名称,创建时间,完成时间,门店编号,门店名称,操作员,"
    "终端号,对方账户,订单金额（元）,商家实收（元）,支付宝红包（元）,集分宝（元）,支付宝优惠（元）,"
    "商家优惠（元）,券核销金额（元）,券名称,商家红包消费金额（元）,卡消费金额（元）,"
    "退款批次号/请求号,服务费（元）,分润（元）,备注";
// Twelve columns, matched by position with the single totals row that BillFiles writes.
const char kSummaryHeading[] =
    "门店编号,门店名称,交易订单总笔数,退款订单总笔数,订单金额（元）,商家实收（元）,"
    "支付宝优惠（元）,商家优惠（元）,卡消费金额（元）,服务费（元）,分润（元）,实收净额（元）";

// The service fee of an amount: 0.6 %, to the fen, half up.
int64_t FeeCents(int64_t cents) {
  // Integer arithmetic: 1250 fen gives (7500 + 500) / 1000 = 8, the exact fee being 7.5; 83 fen
  // gives 998 / 1000 = 0 and 84 fen gives 1. The division truncates toward zero, so the rounding
  // holds for amounts that are not negative; callers pass the plain amount and put the sign on the
  // result.
  return (cents * 6 + 500) / 1000;
}

// A text field as the file writes it: followed by a tab.
std::string Text(const std::string& text) {
  // An empty field therefore comes out as a lone tab, and a reader has to trim it before testing
  // for empty.
  return text + "\t";
}

// Falls back to the unconverted bytes when the text cannot be converted, so a statement is still
// produced, though not in the code page a reader expects.
std::string Gbk(const std::string& text) {
  std::string bytes;
  return CQorvStrings::ToCodePage(kGbk, text, bytes) ? bytes : text;
}

std::string ChineseDate(double time) {
  return CQorvAppUtil::FormatDateTime("yyyy年mm月dd日 hh:nn:ss", time);
}

// The period is written as two midnights, the end being that of the following day: for 5 March it
// runs from 03月05日 00:00:00 to 03月06日 00:00:00. The lines start with "#", which sets them apart
// from the heading and the rows.
std::string FileOpening(const std::string& title, const std::string& account, double day,
                        const std::string& list) {
  return "#" + title + "\r\n#账号：[" + account + "]\r\n#起始日期：[" + ChineseDate(day) +
         "]   终止日期：[" + ChineseDate(day + 1) + "]\r\n#-----------------------------------" +
         list + "列表----------------------------------------\r\n";
}

// `count` is a complete line with its own line end, or empty when the file has no such line, as in
// the summary.
std::string FileClosing(const std::string& list, const std::string& count, double now) {
  return "#-----------------------------------" + list +
         "列表结束------------------------------------\r\n" + count + "#导出时间：[" +
         ChineseDate(now) + "]\r\n";
}

// One change of the account: a payment has Income, a refund has Outcome, and the other amount
// stays 0. Order and Refund point into the caller's vector of orders and own nothing, so that
// vector must outlive the movements and must not be changed meanwhile. AccountLogXml leaves Refund
// null even for refunds, so tell the two kinds apart by the amounts.
struct SMovement {
  double Time = 0;
  const SGatewaysimOrder* Order = nullptr;
  int64_t Income = 0;
  int64_t Outcome = 0;
  const SGatewaysimRefund* Refund = nullptr;
};

// PushText escapes characters such as "&" and "<", so a subject or order number cannot break the
// document. The compact flag keeps white space out of the output.
void AddText(tinyxml2::XMLPrinter& printer, const char* name, const std::string& text) {
  printer.OpenElement(name, true);
  printer.PushText(text.c_str());
  printer.CloseElement(true);
}

}  // namespace

CGatewaysimAlipay::CGatewaysimAlipay(const CGatewaysimMaterial& material,
                                     CGatewaysimOrderBook& orders)
    : m_Material(material), m_Orders(orders) {}

// Joins the fields as "name=value" with "&" in the order the container yields them, which must be
// the order the client signed in. The skipped names differ between the two interfaces, hence the
// parameter. With app_id=1, an empty charset and sign=x, skipping "sign" gives "app_id=1".
std::string CGatewaysimAlipay::SignString(const GatewaysimFields& fields,
                                          std::initializer_list<const char*> skipped) {
  std::string text;
  for (const auto& [name, value] : fields) {
    // Empty values stay out of the signed text, so a client that signs "name=" for an empty field
    // does not verify.
    if (name.empty() || value.empty()) continue;
    // Captured under another name: clang 14 cannot capture a structured binding.
    if (std::any_of(skipped.begin(), skipped.end(),
                    [&key = name](const char* s) { return key == s; }))
      continue;
    if (!text.empty()) text += '&';
    text += name + "=" + value;
  }
  return text;
}

// The order of the checks decides which reply a request with several mistakes gets. Until the
// signature has been verified the replies are unsigned; afterwards they go through Signed.
SGatewaysimReply CGatewaysimAlipay::OpenApi(const GatewaysimFields& request) {
  const std::string method = GatewaysimField(request, "method");
  if (method.empty()) return Missing("error_response", "method", "缺少方法名参数");
  // The positions matter: the dispatch at the end compares with entries 0 to 3 and takes whatever
  // remains as the last one. A new method needs its own comparison there, or it would be answered
  // as a bill query.
  static const char* const kMethods[] = {"alipay.trade.pay", "alipay.trade.query",
                                         "alipay.trade.cancel", "alipay.trade.refund",
                                         "alipay.data.dataservice.bill.downloadurl.query"};
  if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
    return Invalid("error_response", "method", "不存在的方法名");
  // The reply object is named after the method: alipay.trade.pay is answered under
  // alipay_trade_pay_response. Before the method is known to be valid, the name is error_response.
  const std::string node = CQorvStrings::ReplaceAll(true, method, ".", "_") + "_response";
  const std::string appId = GatewaysimField(request, "app_id");
  if (appId.empty()) return Missing(node, "app-id", "缺少AppID参数");
  const SGatewaysimAlipayApp* app = m_Material.AlipayApp(appId);
  if (app == nullptr) return Invalid(node, "app-id", "无效的AppID参数");
  if (GatewaysimField(request, "sign").empty()) return Missing(node, "signature", "缺少签名参数");
  const std::string signType = GatewaysimField(request, "sign_type");
  if (signType.empty()) return Missing(node, "signature-type", "缺少签名类型参数");
  if (signType != "RSA" && signType != "RSA2")
    return Invalid(node, "signature-type", "无效的签名类型");
  const std::string timestamp = GatewaysimField(request, "timestamp");
  double ignored = 0;
  if (timestamp.empty()) return Missing(node, "timestamp", "缺少时间戳参数");
  if (!ParseTime(timestamp, ignored)) return Invalid(node, "timestamp", "非法的时间戳参数");
  const std::string charset = GatewaysimField(request, "charset");
  if (!charset.empty() && !CQorvStrings::SameTextAscii(charset, "utf-8"))
    return Invalid(node, "charset", "字符集错误");
  const std::string version = GatewaysimField(request, "version");
  if (!version.empty() && version != "1.0") return Invalid(node, "version", "无效的版本号");
  // The app's key decides the algorithm; a request signed the other way does not verify.
  const bool rsa2 = app->Bits == 2048;
  // sign_type remains in the text here, unlike in AccountLog, where it is left out.
  const std::string signString = SignString(request, {"sign"});
  // A sign type that does not fit the key size is refused without trying the signature, with the
  // same answer as a bad signature. The answer includes the text built here, so a client can
  // compare it with the one it signed.
  if (signType != (rsa2 ? "RSA2" : "RSA") ||
      !GatewaysimCrypto::VerifyBase64(
          app->AppPublicKey.get(),
          rsa2 ? GatewaysimCrypto::EDigest::Sha256 : GatewaysimCrypto::EDigest::Sha1, signString,
          GatewaysimField(request, "sign")))
    return Invalid(
        node, "signature",
        "验签出错，建议检查签名字符串或签名私钥与应用公钥是否匹配，网关生成的验签字符串为：" +
            signString);
  // With exceptions turned off, unreadable JSON, including an empty text, yields a discarded value
  // instead of a throw. Valid JSON that is not an object, such as an array, is refused as well,
  // because Member looks names up.
  const Json biz = Json::parse(GatewaysimField(request, "biz_content"), nullptr, false);
  if (biz.is_discarded() || !biz.is_object())
    return Business(*app, node, "ACQ.INVALID_PARAMETER", "参数无效");
  if (method == kMethods[0]) return Pay(*app, biz);
  if (method == kMethods[1]) return Query(*app, biz);
  if (method == kMethods[2]) return Cancel(*app, biz);
  if (method == kMethods[3]) return Refund(*app, biz);
  return BillDownloadUrl(*app, biz);
}

// Wraps the response object under `node` and adds the signature beside it, using the gateway key
// and the digest that belong to the app's key size.
SGatewaysimReply CGatewaysimAlipay::Signed(const SGatewaysimAlipayApp& app, const std::string& node,
                                           const Json& response, bool breakSignature) const {
  // Serialized once, and the same string is both signed and sent. The client verifies the bytes it
  // receives, so a second serialization that differed in spacing or member order would invalidate
  // the signature.
  const std::string object = response.dump();
  std::string sign = GatewaysimCrypto::SignBase64(
      app.GatewayPrivateKey.get(),
      app.Bits == 2048 ? GatewaysimCrypto::EDigest::Sha256 : GatewaysimCrypto::EDigest::Sha1,
      object);
  // The response object stays intact; what fails at the client is the verification alone.
  if (breakSignature) sign = GatewaysimBreakSignature(sign);
  return {kJsonType, "{\"" + node + "\":" + object + ",\"sign\":\"" + sign + "\"}",
          EGatewaysimDelivery::Normal};
}

// The signed refusal, code 40004. out_trade_no is added when known and left out when empty, since
// the request may have named the order by trade_no.
SGatewaysimReply CGatewaysimAlipay::Business(const SGatewaysimAlipayApp& app,
                                             const std::string& node, const std::string& subCode,
                                             const std::string& subMessage,
                                             const std::string& outTradeNo) const {
  Json response = {{"code", "40004"},
                   {"msg", "Business Failed"},
                   {"sub_code", subCode},
                   {"sub_msg", subMessage}};
  if (!outTradeNo.empty()) response["out_trade_no"] = outTradeNo;
  return Signed(app, node, response);
}

CGatewaysimAlipay::Json CGatewaysimAlipay::OrderFields(const SGatewaysimOrder& order) const {
  const bool paid = order.PaidTime != 0;
  const std::string amount = CentsToYuan(order.TotalCents);
  const std::string paidAmount = paid ? amount : "0.00";
  Json fields = {{"buyer_logon_id", BuyerLogonId(order.PaymentCode)},
                 {"buyer_pay_amount", paidAmount},
                 {"buyer_user_id", BuyerUserId(order.PaymentCode)},
                 {"invoice_amount", paidAmount},
                 {"out_trade_no", order.OutTradeNo},
                 {"point_amount", "0.00"},
                 {"receipt_amount", paidAmount},
                 {"total_amount", amount},
                 {"trade_no", order.TradeNo}};
  // The list holds a single object with the full amount, matching point_amount, which is fixed at
  // "0.00".
  if (paid)
    fields["fund_bill_list"] =
        Json::array({{{"amount", amount}, {"fund_channel", "ALIPAYACCOUNT"}}});
  return fields;
}

// Builds the order from the request, validates it, and lets the order book decide what happens.
// Outcome and PaidTime are not set here, so the reply depends on what m_Orders.Pay leaves in
// `order`.
SGatewaysimReply CGatewaysimAlipay::Pay(const SGatewaysimAlipayApp& app, const Json& biz) {
  const std::string node = "alipay_trade_pay_response";
  SGatewaysimOrder order;
  order.OutTradeNo = Member(biz, "out_trade_no");
  order.PaymentCode = Member(biz, "auth_code");
  order.Subject = Member(biz, "subject");
  const std::string scene = Member(biz, "scene");
  int64_t undiscountable = 0, discountable = 0;
  const std::string undiscountableText = Member(biz, "undiscountable_amount");
  const std::string discountableText = Member(biz, "discountable_amount");
  // The amount is parsed inside this chain, so its tests must stay behind the YuanToCents call.
  // The limit is 100,000,000.00 yuan, and the order number is measured in bytes. When both partial
  // amounts are given they must add up: a total of 10.00 with 3.00 and 7.00 passes (300 + 700 =
  // 1000), with 3.00 and 6.00 it fails. With just one given, the sum is not tested.
  const bool valid =
      !order.OutTradeNo.empty() && order.OutTradeNo.size() <= 64 && !order.PaymentCode.empty() &&
      !order.Subject.empty() && (scene == "bar_code" || scene == "wave_code") &&
      YuanToCents(Member(biz, "total_amount"), order.TotalCents) && order.TotalCents > 0 &&
      order.TotalCents <= 10000000000 &&
      (undiscountableText.empty() || YuanToCents(undiscountableText, undiscountable)) &&
      (discountableText.empty() || YuanToCents(discountableText, discountable)) &&
      undiscountable <= order.TotalCents &&
      (undiscountableText.empty() || discountableText.empty() ||
       undiscountable + discountable == order.TotalCents);
  if (!valid) return Business(app, node, "ACQ.INVALID_PARAMETER", "参数无效", order.OutTradeNo);
  order.Gateway = kGateway;
  order.Merchant = app.AppId;
  order.StoreId = Member(biz, "store_id");
  order.TerminalId = Member(biz, "terminal_id");
  order.OperatorId = Member(biz, "operator_id");
  // Sequence 42 on 5 March 2024 gives "20240305", "22001" and "000000000000042", 28 characters.
  // The sequence number is used up even when the order book then answers that the order is already
  // paid or closed.
  order.TradeNo = CQorvAppUtil::FormatDateTime("yyyymmdd", m_Orders.Now()) + "22001" +
                  ZeroPadded(m_Orders.NextSequence(), 15);
  // A repeated order number is settled here first: a paid or closed order is refused, while one
  // still in progress is answered by its outcome below, just like a new one.
  switch (m_Orders.Pay(order)) {
    case CGatewaysimOrderBook::EPay::AlreadyPaid:
      return Business(app, node, "ACQ.TRADE_HAS_SUCCESS", "交易已被支付", order.OutTradeNo);
    case CGatewaysimOrderBook::EPay::AlreadyClosed:
      return Business(app, node, "ACQ.TRADE_HAS_CLOSE", "交易已经关闭", order.OutTradeNo);
    case CGatewaysimOrderBook::EPay::InProgress:
    case CGatewaysimOrderBook::EPay::Made:
      break;
  }
  // Each outcome up to the default returns its own reply; those that break out share the success
  // reply that follows.
  switch (order.Outcome) {
    case EGatewaysimOutcome::PaidAfterQueries:
    case EGatewaysimOutcome::ClosedAfterQueries: {
      // The payment is still open, so the order fields show 0.00 paid as long as PaidTime is 0.
      // The client has to query for the final result.
      Json response = {{"code", "10003"}, {"msg", "order success pay inprocess"}};
      response.update(OrderFields(order));
      return Signed(app, node, response);
    }
    case EGatewaysimOutcome::ExpiredCode:
    case EGatewaysimOutcome::InvalidCode:
      return Business(app, node, "ACQ.PAYMENT_AUTH_CODE_INVALID",
                      "支付失败，获取顾客账户信息失败，请顾客刷新付款码后重新收款，如再次收款失败，"
                      "请联系管理员处理。[SOUNDWAVE_PARSER_FAIL]",
                      order.OutTradeNo);
    case EGatewaysimOutcome::BalanceNotEnough:
      return Business(app, node, "ACQ.BUYER_BALANCE_NOT_ENOUGH", "买家余额不足", order.OutTradeNo);
    case EGatewaysimOutcome::BankRefused:
      return Business(app, node, "ACQ.SYSTEM_ERROR", "系统错误", order.OutTradeNo);
    case EGatewaysimOutcome::UnknownResult:
      // Neither a success nor a refusal, and it names no order: the client cannot tell from this
      // reply whether the money moved and has to query.
      return Signed(app, node,
                    {{"code", "20000"},
                     {"msg", "Service Currently Unavailable"},
                     {"sub_code", "isp.unknow-error"},
                     {"sub_msg", "系统繁忙"}});
    default:
      break;
  }
  Json response = {{"code", "10000"}, {"msg", "Success"}};
  response.update(OrderFields(order));
  response["gmt_payment"] = CQorvAppUtil::FormatDateTime(kTimeFormat, order.PaidTime);
  // Outcomes that disturb only the transport or the signature still get the complete success
  // reply. It reads order.PaidTime, so the order book must have recorded the payment for them.
  SGatewaysimReply reply =
      Signed(app, node, response, order.Outcome == EGatewaysimOutcome::BrokenSignature);
  // Slow and dropped replies are built and signed as usual; the Delivery value tells the sender
  // how to treat them.
  if (order.Outcome == EGatewaysimOutcome::SlowReply) reply.Delivery = EGatewaysimDelivery::Slow;
  if (order.Outcome == EGatewaysimOutcome::DroppedConnection)
    reply.Delivery = EGatewaysimDelivery::Drop;
  return reply;
}

// Finds the order by either number. A failed order is reported as not existing, the same answer as
// for an unknown number.
SGatewaysimReply CGatewaysimAlipay::Query(const SGatewaysimAlipayApp& app, const Json& biz) {
  const std::string node = "alipay_trade_query_response";
  const SGatewaysimOrderKey key{Member(biz, "out_trade_no"), Member(biz, "trade_no"), ""};
  if (key.OutTradeNo.empty() && key.TradeNo.empty())
    return Business(app, node, "ACQ.INVALID_PARAMETER", "参数无效");
  SGatewaysimOrder order;
  if (!m_Orders.Query(kGateway, app.AppId, key, order) ||
      order.State == EGatewaysimOrderState::Failed)
    return Business(app, node, "ACQ.TRADE_NOT_EXIST", "交易不存在", key.OutTradeNo);
  // Closed is the starting value and also covers a paid order whose money went back completely. An
  // order of 10.00 with 4.00 refunded stays TRADE_SUCCESS; once the full 10.00 is refunded it
  // becomes TRADE_CLOSED.
  std::string status = "TRADE_CLOSED";
  if (order.State == EGatewaysimOrderState::Waiting) status = "WAIT_BUYER_PAY";
  if (order.State == EGatewaysimOrderState::Paid && !order.FullyRefunded())
    status = "TRADE_SUCCESS";
  Json response = {{"code", "10000"}, {"msg", "Success"}};
  // update merges the order fields behind code and msg; the members set afterwards are added to
  // the same object and so fall under the signature.
  response.update(OrderFields(order));
  response["trade_status"] = status;
  if (order.PaidTime != 0)
    response["send_pay_date"] = CQorvAppUtil::FormatDateTime(kTimeFormat, order.PaidTime);
  if (!order.StoreId.empty()) response["store_id"] = order.StoreId;
  if (!order.TerminalId.empty()) response["terminal_id"] = order.TerminalId;
  return Signed(app, node, response);
}

// Cancels by either number. What the cancel did is read from the returned order and not from the
// result code, which here serves to pick out the refusals.
SGatewaysimReply CGatewaysimAlipay::Cancel(const SGatewaysimAlipayApp& app, const Json& biz) {
  const std::string node = "alipay_trade_cancel_response";
  const SGatewaysimOrderKey key{Member(biz, "out_trade_no"), Member(biz, "trade_no"), ""};
  if (key.OutTradeNo.empty() && key.TradeNo.empty())
    return Business(app, node, "ACQ.INVALID_PARAMETER", "参数无效");
  SGatewaysimOrder order;
  switch (m_Orders.Cancel(kGateway, app.AppId, key, {}, order)) {
    case CGatewaysimOrderBook::ECancel::NotFound:
      return Business(app, node, "ACQ.TRADE_NOT_EXIST", "交易不存在", key.OutTradeNo);
    // An order that already had a refund of its own is not cancelled; the reply carries the number
    // from the order found, as the request may have given trade_no only.
    case CGatewaysimOrderBook::ECancel::Refunded:
      return Business(app, node, "ACQ.TRADE_STATUS_ERROR", "交易状态不合法", order.OutTradeNo);
    default:
      break;
  }
  // The money went back when the order had been paid; otherwise the order was only closed.
  const bool refunded = !order.Refunds.empty();
  Json response = {{"code", "10000"},
                   {"msg", "Success"},
                   {"action", refunded ? "refund" : "close"},
                   {"out_trade_no", order.OutTradeNo},
                   {"retry_flag", "N"},
                   {"trade_no", order.TradeNo}};
  // The guard also keeps front() from being called on an empty list.
  if (refunded)
    response["gmt_refund_pay"] =
        CQorvAppUtil::FormatDateTime(kTimeFormat, order.Refunds.front().Time);
  return Signed(app, node, response);
}

// Two steps: Find supplies the order's own numbers, which complete the refund record, then
// m_Orders.Refund decides and updates `order`. Here the amount is only parsed; whether it fits the
// order is the order book's answer.
SGatewaysimReply CGatewaysimAlipay::Refund(const SGatewaysimAlipayApp& app, const Json& biz) {
  const std::string node = "alipay_trade_refund_response";
  const SGatewaysimOrderKey key{Member(biz, "out_trade_no"), Member(biz, "trade_no"), ""};
  SGatewaysimRefund refund;
  if ((key.OutTradeNo.empty() && key.TradeNo.empty()) ||
      !YuanToCents(Member(biz, "refund_amount"), refund.Cents))
    return Business(app, node, "ACQ.INVALID_PARAMETER", "参数无效", key.OutTradeNo);
  SGatewaysimOrder order;
  if (!m_Orders.Find(kGateway, app.AppId, key, order) ||
      order.State == EGatewaysimOrderState::Failed)
    return Business(app, node, "ACQ.TRADE_NOT_EXIST", "交易不存在", key.OutTradeNo);
  // Without a request number the refund is keyed by the order's own number.
  refund.RequestNo = Member(biz, "out_request_no");
  // Two refunds of the same order without a request number therefore carry the same key, so a
  // client making several partial refunds must number them.
  if (refund.RequestNo.empty()) refund.RequestNo = order.OutTradeNo;
  refund.Reason = Member(biz, "refund_reason");
  refund.RefundId = order.TradeNo;
  const CGatewaysimOrderBook::ERefund result =
      m_Orders.Refund(kGateway, app.AppId, key, refund, order);
  // A repeated request is answered as a success. Results not named here end in the default branch
  // and are reported as a wrong refund amount.
  switch (result) {
    case CGatewaysimOrderBook::ERefund::Done:
    case CGatewaysimOrderBook::ERefund::Repeated:
      break;
    case CGatewaysimOrderBook::ERefund::NotFound:
      return Business(app, node, "ACQ.TRADE_NOT_EXIST", "交易不存在", key.OutTradeNo);
    case CGatewaysimOrderBook::ERefund::NotPaid:
      return Business(app, node, "ACQ.TRADE_STATUS_ERROR", "交易状态不合法", order.OutTradeNo);
    case CGatewaysimOrderBook::ERefund::Conflict:
      return Business(app, node, "ACQ.INVALID_PARAMETER", "参数无效", order.OutTradeNo);
    default:
      return Business(app, node, "ACQ.REASON_TRADE_REFUND_FEE_ERR", "退款金额无效",
                      order.OutTradeNo);
  }
  // refund_fee is the total refunded so far and send_back_fee the amount of this request: with
  // 3.00 refunded earlier and 2.00 now, they are "5.00" and "2.00". fund_change is "N" for a
  // repeat, which tells the client that no further money moved.
  return Signed(app, node,
                {{"code", "10000"},
                 {"msg", "Success"},
                 {"buyer_logon_id", BuyerLogonId(order.PaymentCode)},
                 {"buyer_user_id", BuyerUserId(order.PaymentCode)},
                 {"fund_change", result == CGatewaysimOrderBook::ERefund::Done ? "Y" : "N"},
                 {"gmt_refund_pay", CQorvAppUtil::FormatDateTime(kTimeFormat, refund.Time)},
                 {"out_trade_no", order.OutTradeNo},
                 {"refund_fee", CentsToYuan(order.RefundedCents())},
                 {"send_back_fee", CentsToYuan(refund.Cents)},
                 {"trade_no", order.TradeNo}});
}

// Checks the type and date, builds the two files and zips them. The date gets midnight appended so
// that ParseTime can test it, and `day` is then the start of that day, which BillFiles relies on.
SGatewaysimReply CGatewaysimAlipay::BillDownloadUrl(const SGatewaysimAlipayApp& app,
                                                    const Json& biz) {
  const std::string node = "alipay_data_dataservice_bill_downloadurl_query_response";
  const std::string date = Member(biz, "bill_date");
  double day = 0;
  if (Member(biz, "bill_type") != "trade" || date.size() != 10 ||
      !ParseTime(date + " 00:00:00", day))
    return Business(app, node, "isp.bill_type_or_date_invalid", "账单类型或日期不合法");
  // Statements exist for days that are over; a day without movements has none.
  const auto files = day + 1 <= m_Orders.Now() ? BillFiles(app, day)
                                               : std::vector<std::pair<std::string, std::string>>();
  // Both an unfinished day and a day without movements arrive here as an empty list and get the
  // same answer.
  if (files.empty()) return Business(app, node, "isp.bill_not_exist", "账单不存在");
  const std::string archive = GatewaysimArchive::ZipEntries(files);
  if (archive.empty()) return Business(app, node, "ACQ.SYSTEM_ERROR", "系统错误");
  const std::string fileId = GatewaysimCrypto::RandomAlphanumeric(24);
  std::string base;
  {
    // The block ends before the reply is signed, so the lock is held for the map and the base
    // address but not during the signing.
    std::lock_guard guard(m_Lock);
    const double now = m_Orders.Now();
    // Expired archives are dropped whenever a new link is made; BillFile leaves them in place.
    std::erase_if(m_BillFiles, [now](const auto& file) { return file.second.Expires < now; });
    // Times count in days, so the lifetime of 30.0 / 86400 is 30 seconds from now.
    m_BillFiles[fileId] = {archive, now + kBillFileLifetime};
    base = m_BaseUrl;
  }
  return Signed(
      app, node,
      {{"code", "10000"},
       {"msg", "Success"},
       {"bill_download_url",
        base + kGatewaysimAlipayBillFilePath + "?bizType=trade&fileId=" + fileId +
            "&timestamp=" + CQorvAppUtil::FormatDateTime("yyyymmddhhnnss", m_Orders.Now())}});
}

// Returns the detail and the summary file as pairs of name and bytes, or nothing when the app had
// no movement that day. A refund belongs to the day it was made: if the payment was on an earlier
// day, the refund stands alone and the day's net is negative.
std::vector<std::pair<std::string, std::string>> CGatewaysimAlipay::BillFiles(
    const SGatewaysimAlipayApp& app, double day) const {
  // A time of 0 means it did not happen. The exact comparison works because `day` is a midnight.
  const auto onDay = [day](double time) { return time != 0 && CQorvAppUtil::DateOf(time) == day; };
  std::vector<SMovement> movements;
  // The movements keep pointers into this vector, so it must stay unchanged until the rows are
  // written.
  const std::vector<SGatewaysimOrder> orders = m_Orders.Orders(kGateway);
  for (const auto& order : orders) {
    if (order.Merchant != app.AppId) continue;
    if (onDay(order.PaidTime)) movements.push_back({order.PaidTime, &order, order.TotalCents, 0});
    for (const auto& refund : order.Refunds)
      if (onDay(refund.Time)) movements.push_back({refund.Time, &order, 0, refund.Cents, &refund});
  }
  if (movements.empty()) return {};
  // Stable, so movements with equal times keep the order they were added in: a payment stays ahead
  // of its own refunds.
  std::stable_sort(movements.begin(), movements.end(),
                   [](const SMovement& a, const SMovement& b) { return a.Time < b.Time; });
  std::vector<std::string> rows;
  int64_t trades = 0, refunds = 0, net = 0, fees = 0;
  for (const auto& movement : movements) {
    const SGatewaysimOrder& order = *movement.Order;
    const bool refund = movement.Outcome > 0;
    const int64_t cents = refund ? -movement.Outcome : movement.Income;
    // The fee is a cost on a payment and comes back on a refund, so its sign is opposite to that
    // of the amount. A payment of 100.00 and a refund of 50.00 give amounts 10000 and -5000 and
    // fees -60 and 30; net is 5000, fees -30, and the summary closes with 49.70.
    const int64_t fee = refund ? FeeCents(movement.Outcome) : -FeeCents(movement.Income);
    const SGatewaysimRefund* made = movement.Refund;
    const std::string time = CQorvAppUtil::FormatDateTime(kTimeFormat, movement.Time);
    rows.push_back(Text(order.TradeNo) + "," + Text(order.OutTradeNo) + "," +
                   Text(refund ? "退款" : "交易") + "," + Text(order.Subject) + "," +
                   CQorvAppUtil::FormatDateTime(kTimeFormat, order.Created) + "," + time + "," +
                   Text(order.StoreId) + "," + Text("") + "," + Text(order.OperatorId) + "," +
                   Text(order.TerminalId) + "," + Text(BuyerLogonId(order.PaymentCode)) + "," +
                   CentsToYuan(cents) + "," + CentsToYuan(cents) + ",0.00,0.00,0.00,0.00,0.00," +
                   Text("") + ",0.00,0.00," + Text(made != nullptr ? made->RequestNo : "") + "," +
                   CentsToYuan(fee) + ",0.00," + Text("") + "\r\n");
    // The conditional yields the counter itself, so exactly one of the two goes up for each row.
    ++(refund ? refunds : trades);
    net += cents;
    fees += fee;
  }
  // A cut file loses its last row; its summary still counts it.
  if (m_CutStatements) rows.pop_back();
  const std::string account = m_Material.AlipayPartnerId() + "0156";
  const double now = m_Orders.Now();
  std::string detail =
      FileOpening("支付宝业务明细查询", account, day, "业务明细") + kDetailHeading + "\r\n";
  for (const auto& row : rows) detail += row;
  detail += FileClosing("业务明细",
                        "#交易合计：" + std::to_string(trades) + "笔，退款合计：" +
                            std::to_string(refunds) + "笔\r\n",
                        now);
  // The summary has one totals row and none per store. Its counts and sums come from the loop
  // above and not from `rows`.
  const std::string summary =
      FileOpening("支付宝业务汇总查询", account, day, "业务汇总") + kSummaryHeading + "\r\n" +
      Text("合计") + "," + Text("") + "," + std::to_string(trades) + "," + std::to_string(refunds) +
      "," + CentsToYuan(net) + "," + CentsToYuan(net) + ",0.00,0.00,0.00," + CentsToYuan(fees) +
      ",0.00," + CentsToYuan(net + fees) + "\r\n" + FileClosing("业务汇总", "", now);
  const std::string name = account + "_" + CQorvAppUtil::FormatDateTime("yyyymmdd", day);
  // The file names contain Chinese text and are converted like the contents.
  return {{Gbk(name + "_业务明细.csv"), Gbk(detail)},
          {Gbk(name + "_业务明细(汇总).csv"), Gbk(summary)}};
}

// A file can be fetched repeatedly until it expires; an expired id gets the same page as an
// unknown one. The lock is held while the bytes are copied into the reply.
SGatewaysimReply CGatewaysimAlipay::BillFile(const std::string& fileId) {
  std::lock_guard guard(m_Lock);
  const auto found = m_BillFiles.find(fileId);
  if (found == m_BillFiles.end() || found->second.Expires < m_Orders.Now())
    return {"text/html;charset=utf-8", "<html><body>链接已失效</body></html>",
            EGatewaysimDelivery::Normal};
  return {"application/oct-stream", found->second.Bytes, EGatewaysimDelivery::Normal};
}

void CGatewaysimAlipay::SetBaseUrl(const std::string& url) {
  // Links already handed out keep the old address; the next BillDownloadUrl call picks up the new
  // one under the same lock.
  std::lock_guard guard(m_Lock);
  m_BaseUrl = url;
}

// The account log belongs to the partner and not to an app, so the request is identified by
// partner id. Errors are unsigned XML, and the checks run in a fixed order, the signature coming
// before the charset, period and page.
SGatewaysimReply CGatewaysimAlipay::AccountLog(const GatewaysimFields& request) {
  const auto error = [](const std::string& code) {
    return SGatewaysimReply{kXmlType, MapiError(code), EGatewaysimDelivery::Normal};
  };
  if (GatewaysimField(request, "service") != "account.page.query") return error("ILLEGAL_SERVICE");
  if (GatewaysimField(request, "partner") != m_Material.AlipayPartnerId())
    return error("ILLEGAL_PARTNER");
  const std::string signType = GatewaysimField(request, "sign_type");
  if (signType != "RSA" && signType != "RSA2") return error("ILLEGAL_SIGN_TYPE");
  // Here the request's sign type selects the key pair, RSA2 the 2048-bit one and RSA the 1024-bit
  // one, whereas in OpenApi the app's key dictates the type.
  const SGatewaysimAlipayApp& keys = m_Material.AlipayAppOfBits(signType == "RSA2" ? 2048 : 1024);
  const GatewaysimCrypto::EDigest digest =
      signType == "RSA2" ? GatewaysimCrypto::EDigest::Sha256 : GatewaysimCrypto::EDigest::Sha1;
  if (!GatewaysimCrypto::VerifyBase64(keys.AppPublicKey.get(), digest,
                                      SignString(request, {"sign", "sign_type"}),
                                      GatewaysimField(request, "sign")))
    return error("ILLEGAL_SIGN");
  const std::string charset = GatewaysimField(request, "_input_charset");
  if (!charset.empty() && !CQorvStrings::SameTextAscii(charset, "utf-8"))
    return error("ILLEGAL_CHARSET");
  // Start and end may be equal, and the end may lie in the future; a start in the future has its
  // own error.
  double start = 0, end = 0;
  if (!ParseTime(GatewaysimField(request, "gmt_start_time"), start) ||
      !ParseTime(GatewaysimField(request, "gmt_end_time"), end) || end < start)
    return error("ILLEGAL_ARGUMENT");
  if (start > m_Orders.Now()) return error("START_DATE_AFTER_NOW");
  const std::string pageNoText = GatewaysimField(request, "page_no");
  const std::string pageSizeText = GatewaysimField(request, "page_size");
  // A missing page number means 1 and a missing size 5000, which is also the largest size
  // accepted. The 0 passed along lies below the minimum tested next.
  const int pageNo = pageNoText.empty() ? 1 : CQorvStrings::TextToInt(pageNoText, 0);
  const int pageSize = pageSizeText.empty() ? 5000 : CQorvStrings::TextToInt(pageSizeText, 0);
  if (pageNo < 1 || pageSize < 1 || pageSize > 5000) return error("ILLEGAL_ARGUMENT");
  return {
      kXmlType,
      AccountLogXml(request, start, end, pageNo, pageSize, keys.GatewayPrivateKey.get(), digest),
      EGatewaysimDelivery::Normal};
}

std::string CGatewaysimAlipay::AccountLogXml(const GatewaysimFields& request, double start,
                                             double end, int pageNo, int pageSize,
                                             EVP_PKEY* signingKey,
                                             GatewaysimCrypto::EDigest digest) const {
  // Every movement of the partner's account, oldest first, with the balance after it.
  const std::vector<SGatewaysimOrder> orders = m_Orders.Orders(kGateway);
  std::vector<SMovement> movements;
  // Orders of different apps are not told apart here, unlike in BillFiles, as the log covers the
  // whole account.
  for (const auto& order : orders) {
    if (order.PaidTime != 0) movements.push_back({order.PaidTime, &order, order.TotalCents, 0});
    for (const auto& refund : order.Refunds)
      movements.push_back({refund.Time, &order, 0, refund.Cents});
  }
  std::stable_sort(movements.begin(), movements.end(),
                   [](const SMovement& a, const SMovement& b) { return a.Time < b.Time; });
  // Compact printing to memory. Its text becomes part of the signed response.
  tinyxml2::XMLPrinter list(nullptr, true);
  // The balance starts at 0 before the oldest movement, so it must be added up ahead of the period
  // and page tests. Skipping earlier movements first would make the balances wrong.
  int64_t balance = 0;
  int index = 0;
  // Index of the first movement on the page, counted from 0 within the period: page 2 of size 50
  // covers 50 to 99.
  const int first = (pageNo - 1) * pageSize;
  bool more = false;
  for (const auto& movement : movements) {
    balance += movement.Income - movement.Outcome;
    // Both ends of the period are included.
    if (movement.Time < start || movement.Time > end) continue;
    // Reached by a movement that is in the period but past the page, which proves that another
    // page exists. With three matches and a page size of 2, the third sets has_next_page to "T" on
    // page 1.
    if (index >= first + pageSize) {
      more = true;
      break;
    }
    // The index also counts the movements of earlier pages; without that, a later page would not
    // be reached.
    if (index++ < first) continue;
    const SGatewaysimOrder& order = *movement.Order;
    list.OpenElement("AccountQueryAccountLogVO", true);
    AddText(list, "balance", CentsToYuan(balance));
    AddText(list, "buyer_account", BuyerUserId(order.PaymentCode) + "0156");
    AddText(list, "currency", "156");
    AddText(list, "goods_title", order.Subject);
    AddText(list, "income", CentsToYuan(movement.Income));
    AddText(list, "merchant_out_order_no", order.OutTradeNo);
    AddText(list, "other_account_email", BuyerLogonId(order.PaymentCode));
    AddText(list, "other_account_fullname", "*买家");
    AddText(list, "outcome", CentsToYuan(movement.Outcome));
    AddText(list, "partner_id", m_Material.AlipayPartnerId());
    AddText(list, "total_fee", CentsToYuan(order.TotalCents));
    AddText(list, "trade_no", order.TradeNo);
    AddText(list, "trans_code_msg", movement.Income > 0 ? "在线支付" : "交易退款");
    AddText(list, "trans_date", CQorvAppUtil::FormatDateTime(kTimeFormat, movement.Time));
    list.CloseElement(true);
  }
  // Put together as text because these exact bytes are signed and then inserted unchanged into the
  // reply.
  const std::string response =
      "<response><account_page_query_result><account_log_list>" + std::string(list.CStr()) +
      "</account_log_list><has_next_page>" + (more ? "T" : "F") + "</has_next_page><page_no>" +
      std::to_string(pageNo) + "</page_no><page_size>" + std::to_string(pageSize) +
      "</page_size></account_page_query_result></response>";
  // Returns the request's parameters, sign_type included, with values escaped by the printer. This
  // part lies outside the signed text.
  tinyxml2::XMLPrinter echo(nullptr, true);
  echo.OpenElement("request", true);
  for (const auto& [name, value] : request) {
    if (name == "sign") continue;
    echo.OpenElement("param", true);
    echo.PushAttribute("name", name.c_str());
    echo.PushText(value.c_str());
    echo.CloseElement(true);
  }
  echo.CloseElement(true);
  // The account-log reply is signed over the bytes of its response element.
  const std::string sign = GatewaysimCrypto::SignBase64(signingKey, digest, response);
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><alipay><is_success>T</is_success>" +
         std::string(echo.CStr()) + response + "<sign>" + sign + "</sign><sign_type>" +
         GatewaysimField(request, "sign_type") + "</sign_type></alipay>";
}
