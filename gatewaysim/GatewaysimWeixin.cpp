#include "gatewaysim/GatewaysimWeixin.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvstrings.h"
#include "gatewaysim/GatewaysimText.h"

#include <tinyxml2.h>

#include <algorithm>

using namespace GatewaysimText;

namespace {

const char kXmlType[] = "text/xml;charset=utf-8";
const char kGateway[] = "Weixin";

std::string CData(const std::string& value) {
  // "]]>" can not stand inside one CDATA section, so it is split across two.
  return "<![CDATA[" + CQorvStrings::ReplaceAll(true, value, "]]>", "]]]]><![CDATA[>") + "]]>";
}

std::string XmlOf(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string xml = "<xml>";
  for (const auto& [name, value] : fields)
    xml += "<" + name + ">" + (IsDigits(value) ? value : CData(value)) + "</" + name + ">";
  return xml + "</xml>";
}

// A communication failure: return_code FAIL, never signed.
SGatewaysimReply ReturnFail(const std::string& message, const std::string& errorCode = "") {
  std::vector<std::pair<std::string, std::string>> fields = {{"return_code", "FAIL"},
                                                             {"return_msg", message}};
  if (!errorCode.empty()) fields.emplace_back("error_code", errorCode);
  return {kXmlType, XmlOf(fields), EGatewaysimDelivery::Normal};
}

std::string OpenIdOf(const std::string& paymentCode) {
  return "oSim" + GatewaysimCrypto::DigestHex(GatewaysimCrypto::EDigest::Sha256,
                                              "weixin-payer:" + paymentCode, false)
                      .substr(0, 24);
}

// Five decimals, as the statement writes its fees.
std::string FeeText(int64_t cents) {
  const int64_t units = cents * 6;  // a 0.6 % fee in 1/100000 yuan
  const uint64_t magnitude =
      units < 0 ? static_cast<uint64_t>(-units) : static_cast<uint64_t>(units);
  return (units < 0 ? "-" : "") + std::to_string(magnitude / 100000) + "." +
         ZeroPadded(magnitude % 100000, 5);
}

bool OnDay(double time, double day) {
  return time != 0 && CQorvAppUtil::DateOf(time) == day;
}

std::string TradeState(const SGatewaysimOrder& order, std::string& description) {
  switch (order.State) {
    case EGatewaysimOrderState::Waiting:
      description = "需要用户输入支付密码";
      return "USERPAYING";
    case EGatewaysimOrderState::Paid:
      if (!order.Refunds.empty()) {
        description = "转入退款";
        return "REFUND";
      }
      description = "支付成功";
      return "SUCCESS";
    case EGatewaysimOrderState::Closed:
      description = "已关闭";
      return "CLOSED";
    case EGatewaysimOrderState::Reversed:
      description = "已撤销";
      return "REVOKED";
    case EGatewaysimOrderState::Failed:
      break;
  }
  if (order.Outcome == EGatewaysimOutcome::ExpiredCode ||
      order.Outcome == EGatewaysimOutcome::InvalidCode) {
    description = "未支付";
    return "NOTPAY";
  }
  description = "支付失败(其他原因，如银行返回失败)";
  return "PAYERROR";
}

}  // namespace

CGatewaysimWeixin::CGatewaysimWeixin(const CGatewaysimMaterial& material,
                                     CGatewaysimOrderBook& orders)
    : m_Material(material), m_Orders(orders) {}

std::string CGatewaysimWeixin::Sign(const GatewaysimFields& fields, const std::string& tokenKey,
                                    bool hmac) {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (name == "sign" || name.empty() || value.empty()) continue;
    if (!text.empty()) text += '&';
    text += name + "=" + value;
  }
  text += "&key=" + tokenKey;
  return hmac ? GatewaysimCrypto::HmacSha256Hex(tokenKey, text, true)
              : GatewaysimCrypto::DigestHex(GatewaysimCrypto::EDigest::Md5, text, true);
}

bool CGatewaysimWeixin::ParseXml(const std::string& body, GatewaysimFields& fields) {
  fields.clear();
  tinyxml2::XMLDocument document;
  if (document.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* root = document.RootElement();
  if (root == nullptr) return false;
  for (const auto* child = root->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement())
    fields.emplace(child->Name(), child->GetText() != nullptr ? child->GetText() : "");
  return true;
}

bool CGatewaysimWeixin::Admit(const std::string& body, GatewaysimFields& request,
                              SGatewaysimReply& refusal) const {
  if (!ParseXml(body, request)) {
    refusal = ReturnFail("XML格式错误");
    return false;
  }
  if (GatewaysimField(request, "mch_id") != m_Material.WeixinMchId()) {
    refusal = ReturnFail("商户号mch_id不存在");
    return false;
  }
  const std::string signType = GatewaysimField(request, "sign_type");
  if (!signType.empty() && signType != "MD5" && signType != "HMAC-SHA256") {
    refusal = ReturnFail("签名类型错误");
    return false;
  }
  const std::string expected =
      Sign(request, m_Material.WeixinTokenKey(), signType == "HMAC-SHA256");
  if (GatewaysimField(request, "sign") != expected) {
    refusal = ReturnFail("签名错误");
    return false;
  }
  if (GatewaysimField(request, "appid") != m_Material.WeixinAppId()) {
    refusal = Failure(request, "APPID_MCHID_NOT_MATCH", "appid和mch_id不匹配");
    return false;
  }
  const std::string subMchId = GatewaysimField(request, "sub_mch_id");
  if (!subMchId.empty() && subMchId != m_Material.WeixinSubMchId()) {
    refusal = Failure(request, "PARAM_ERROR", "sub_mch_id与mch_id不匹配");
    return false;
  }
  if (GatewaysimField(request, "nonce_str").empty()) {
    refusal = Failure(request, "LACK_PARAMS", "缺少参数nonce_str");
    return false;
  }
  return true;
}

bool CGatewaysimWeixin::AdmitSecure(const std::string& body, const std::string& clientName,
                                    GatewaysimFields& request, SGatewaysimReply& refusal) const {
  if (!Admit(body, request, refusal)) return false;
  if (clientName == m_Material.WeixinMchId()) return true;
  refusal = ReturnFail(clientName.empty() ? "请求未携带商户API证书" : "商户API证书与商户号不符");
  return false;
}

SGatewaysimReply CGatewaysimWeixin::Signed(const GatewaysimFields& request, Pairs fields,
                                           bool breakSignature) const {
  Pairs reply = {{"return_code", "SUCCESS"},
                 {"return_msg", "OK"},
                 {"appid", m_Material.WeixinAppId()},
                 {"mch_id", m_Material.WeixinMchId()}};
  if (!GatewaysimField(request, "sub_mch_id").empty())
    reply.emplace_back("sub_mch_id", GatewaysimField(request, "sub_mch_id"));
  if (!GatewaysimField(request, "device_info").empty())
    reply.emplace_back("device_info", GatewaysimField(request, "device_info"));
  reply.emplace_back("nonce_str", GatewaysimCrypto::RandomAlphanumeric(16));
  reply.insert(reply.end(), fields.begin(), fields.end());
  const GatewaysimFields sorted(reply.begin(), reply.end());
  std::string sign = Sign(sorted, m_Material.WeixinTokenKey(),
                          GatewaysimField(request, "sign_type") == "HMAC-SHA256");
  if (breakSignature) sign = GatewaysimBreakSignature(sign);
  reply.emplace_back("sign", sign);
  return {kXmlType, XmlOf(reply), EGatewaysimDelivery::Normal};
}

SGatewaysimReply CGatewaysimWeixin::Failure(const GatewaysimFields& request,
                                            const std::string& code,
                                            const std::string& description) const {
  return Signed(request,
                {{"result_code", "FAIL"}, {"err_code", code}, {"err_code_des", description}});
}

CGatewaysimWeixin::Pairs CGatewaysimWeixin::PaidFields(const SGatewaysimOrder& order) const {
  const std::string cents = std::to_string(order.TotalCents);
  Pairs fields = {{"result_code", "SUCCESS"},
                  {"openid", OpenIdOf(order.PaymentCode)},
                  {"is_subscribe", "N"},
                  {"trade_type", "MICROPAY"},
                  {"bank_type", "OTHERS"},
                  {"fee_type", "CNY"},
                  {"total_fee", cents},
                  {"cash_fee_type", "CNY"},
                  {"cash_fee", cents},
                  {"transaction_id", order.TradeNo},
                  {"out_trade_no", order.OutTradeNo}};
  if (!order.Attach.empty()) fields.emplace_back("attach", order.Attach);
  fields.emplace_back("time_end", CQorvAppUtil::FormatDateTime("yyyymmddhhnnss", order.PaidTime));
  return fields;
}

SGatewaysimOrderKey CGatewaysimWeixin::KeyOf(const GatewaysimFields& request) const {
  return {GatewaysimField(request, "out_trade_no"), GatewaysimField(request, "transaction_id"), ""};
}

SGatewaysimReply CGatewaysimWeixin::Micropay(const std::string& body) {
  GatewaysimFields request;
  SGatewaysimReply refusal;
  if (!Admit(body, request, refusal)) return refusal;
  for (const char* name : {"body", "out_trade_no", "total_fee", "spbill_create_ip", "auth_code"})
    if (GatewaysimField(request, name).empty())
      return Failure(request, "LACK_PARAMS", std::string("缺少参数") + name);
  SGatewaysimOrder order;
  if (!ParseCents(GatewaysimField(request, "total_fee"), order.TotalCents) || order.TotalCents <= 0)
    return Failure(request, "PARAM_ERROR", "total_fee参数错误");
  if (GatewaysimField(request, "out_trade_no").size() > 32)
    return Failure(request, "PARAM_ERROR", "out_trade_no参数长度有误");
  order.Gateway = kGateway;
  order.Merchant = m_Material.WeixinMchId();
  order.OutTradeNo = GatewaysimField(request, "out_trade_no");
  order.PaymentCode = GatewaysimField(request, "auth_code");
  order.Subject = GatewaysimField(request, "body");
  order.TerminalId = GatewaysimField(request, "device_info");
  order.Attach = GatewaysimField(request, "attach");
  const double now = m_Orders.Now();
  order.TradeNo = "4200000000" + CQorvAppUtil::FormatDateTime("yyyymmdd", now) +
                  ZeroPadded(m_Orders.NextSequence(), 10);
  switch (m_Orders.Pay(order)) {
    case CGatewaysimOrderBook::EPay::AlreadyPaid:
      return Failure(request, "ORDERPAID", "订单已支付");
    case CGatewaysimOrderBook::EPay::InProgress:
      return Failure(request, "USERPAYING", "需要用户输入支付密码");
    case CGatewaysimOrderBook::EPay::AlreadyClosed:
      return order.State == EGatewaysimOrderState::Reversed
                 ? Failure(request, "ORDERREVERSED", "订单已撤销")
                 : Failure(request, "ORDERCLOSED", "订单已关闭");
    case CGatewaysimOrderBook::EPay::Made:
      break;
  }
  switch (order.Outcome) {
    case EGatewaysimOutcome::PaidAfterQueries:
    case EGatewaysimOutcome::ClosedAfterQueries:
      return Failure(request, "USERPAYING", "需要用户输入支付密码");
    case EGatewaysimOutcome::ExpiredCode:
      return Failure(request, "AUTHCODEEXPIRE", "二维码已过期，请用户在微信上刷新后再试");
    case EGatewaysimOutcome::BalanceNotEnough:
      return Failure(request, "NOTENOUGH", "余额不足");
    case EGatewaysimOutcome::UnknownResult:
      return Failure(request, "SYSTEMERROR", "系统超时");
    case EGatewaysimOutcome::BankRefused:
      return Failure(request, "BANKERROR", "银行系统异常");
    case EGatewaysimOutcome::InvalidCode:
      return Failure(request, "AUTH_CODE_INVALID", "付款码无效，请重新扫码");
    default:
      break;
  }
  SGatewaysimReply reply =
      Signed(request, PaidFields(order), order.Outcome == EGatewaysimOutcome::BrokenSignature);
  if (order.Outcome == EGatewaysimOutcome::SlowReply) reply.Delivery = EGatewaysimDelivery::Slow;
  if (order.Outcome == EGatewaysimOutcome::DroppedConnection)
    reply.Delivery = EGatewaysimDelivery::Drop;
  return reply;
}

SGatewaysimReply CGatewaysimWeixin::OrderQuery(const std::string& body) {
  GatewaysimFields request;
  SGatewaysimReply refusal;
  if (!Admit(body, request, refusal)) return refusal;
  SGatewaysimOrder order;
  const SGatewaysimOrderKey key = KeyOf(request);
  if (key.OutTradeNo.empty() && key.TradeNo.empty())
    return Failure(request, "LACK_PARAMS", "缺少参数out_trade_no或transaction_id");
  if (!m_Orders.Query(kGateway, m_Material.WeixinMchId(), key, order))
    return Failure(request, "ORDERNOTEXIST", "订单不存在");
  std::string description;
  const std::string state = TradeState(order, description);
  Pairs fields;
  if (order.PaidTime != 0) {
    fields = PaidFields(order);
  } else {
    fields = {{"result_code", "SUCCESS"},
              {"out_trade_no", order.OutTradeNo},
              {"total_fee", std::to_string(order.TotalCents)}};
  }
  fields.emplace_back("trade_state", state);
  fields.emplace_back("trade_state_desc", description);
  return Signed(request, fields);
}

SGatewaysimReply CGatewaysimWeixin::Reverse(const std::string& body,
                                            const std::string& clientName) {
  GatewaysimFields request;
  SGatewaysimReply refusal;
  if (!AdmitSecure(body, clientName, request, refusal)) return refusal;
  const SGatewaysimOrderKey key = KeyOf(request);
  if (key.OutTradeNo.empty() && key.TradeNo.empty())
    return Failure(request, "LACK_PARAMS", "缺少参数out_trade_no或transaction_id");
  SGatewaysimRefund reversal;
  reversal.RefundId = "50" + CQorvAppUtil::FormatDateTime("yyyymmdd", m_Orders.Now()) +
                      ZeroPadded(m_Orders.NextSequence(), 19);
  SGatewaysimOrder order;
  switch (m_Orders.Cancel(kGateway, m_Material.WeixinMchId(), key, reversal, order)) {
    case CGatewaysimOrderBook::ECancel::NotFound:
      return Failure(request, "ORDERNOTEXIST", "订单不存在");
    case CGatewaysimOrderBook::ECancel::Refunded:
      return Failure(request, "TRADE_ERROR", "订单已申请退款，不能撤销");
    default:
      return Signed(request, {{"result_code", "SUCCESS"}, {"recall", "N"}});
  }
}

SGatewaysimReply CGatewaysimWeixin::Refund(const std::string& body, const std::string& clientName) {
  GatewaysimFields request;
  SGatewaysimReply refusal;
  if (!AdmitSecure(body, clientName, request, refusal)) return refusal;
  for (const char* name : {"out_refund_no", "total_fee", "refund_fee"})
    if (GatewaysimField(request, name).empty())
      return Failure(request, "LACK_PARAMS", std::string("缺少参数") + name);
  int64_t totalCents = 0;
  SGatewaysimRefund refund;
  if (!ParseCents(GatewaysimField(request, "total_fee"), totalCents) ||
      !ParseCents(GatewaysimField(request, "refund_fee"), refund.Cents) || refund.Cents <= 0 ||
      refund.Cents > totalCents)
    return ReturnFail("invalid refund_fee");
  const SGatewaysimOrderKey key = KeyOf(request);
  SGatewaysimOrder order;
  if (!m_Orders.Find(kGateway, m_Material.WeixinMchId(), key, order))
    return Failure(request, "ORDERNOTEXIST", "订单不存在");
  if (order.TotalCents != totalCents)
    return Failure(request, "REFUND_FEE_MISMATCH",
                   "订单金额或退款金额与之前请求不一致,请核实后再试");
  refund.RequestNo = GatewaysimField(request, "out_refund_no");
  refund.RefundId = "50" + CQorvAppUtil::FormatDateTime("yyyymmdd", m_Orders.Now()) +
                    ZeroPadded(m_Orders.NextSequence(), 19);
  switch (m_Orders.Refund(kGateway, m_Material.WeixinMchId(), key, refund, order)) {
    case CGatewaysimOrderBook::ERefund::Done:
    case CGatewaysimOrderBook::ERefund::Repeated:
      break;
    case CGatewaysimOrderBook::ERefund::Conflict:
      return Failure(request, "REFUND_FEE_MISMATCH",
                     "订单金额或退款金额与之前请求不一致,请核实后再试");
    case CGatewaysimOrderBook::ERefund::TooMuch:
      return order.FullyRefunded() ? Failure(request, "ERROR", "订单已全额退款")
                                   : Failure(request, "INVALID_REQUEST", "refund_fee大于可退金额");
    case CGatewaysimOrderBook::ERefund::NotFound:
      return Failure(request, "ORDERNOTEXIST", "订单不存在");
    default:
      return Failure(request, "ERROR", "订单状态错误");
  }
  const std::string refunded = std::to_string(refund.Cents);
  return Signed(request, {{"result_code", "SUCCESS"},
                          {"transaction_id", order.TradeNo},
                          {"out_trade_no", order.OutTradeNo},
                          {"out_refund_no", refund.RequestNo},
                          {"refund_id", refund.RefundId},
                          {"refund_fee", refunded},
                          {"total_fee", std::to_string(order.TotalCents)},
                          {"cash_fee", std::to_string(order.TotalCents)},
                          {"cash_refund_fee", refunded},
                          {"coupon_refund_fee", "0"},
                          {"coupon_refund_count", "0"}});
}

SGatewaysimReply CGatewaysimWeixin::DownloadBill(const std::string& body) {
  GatewaysimFields request;
  SGatewaysimReply refusal;
  if (!Admit(body, request, refusal)) return refusal;
  double day = 0;
  const std::string date = GatewaysimField(request, "bill_date");
  if (date.size() != 8 || !IsDigits(date) || !CQorvAppUtil::ParseCompactDateTime(date, day))
    return ReturnFail("invalid bill_date");
  const std::string type =
      GatewaysimField(request, "bill_type").empty() ? "ALL" : GatewaysimField(request, "bill_type");
  if (type != "ALL" && type != "SUCCESS" && type != "REFUND")
    return ReturnFail("invalid bill_type");
  if (!GatewaysimField(request, "tar_type").empty()) return ReturnFail("invalid tar_type");
  std::vector<SGatewaysimOrder> orders;
  for (auto& order : m_Orders.Orders(kGateway)) {
    if (type != "ALL") {
      // Keep only the payments or only the refunds the statement of that type lists.
      if (type == "SUCCESS") order.Refunds.clear();
      if (type == "REFUND") order.PaidTime = 0;
    }
    orders.push_back(std::move(order));
  }
  const std::string text = BillText(orders, day);
  if (text.empty()) return ReturnFail("No Bill Exist", "20002");
  return {"text/plain;charset=utf-8", text, EGatewaysimDelivery::Normal};
}

std::string CGatewaysimWeixin::BillText(const std::vector<SGatewaysimOrder>& orders,
                                        double day) const {
  // Cent sums of the summary columns: settled, refunded, fees (in 1/100000), ordered, asked.
  int64_t rows = 0, settled = 0, refunded = 0, fees = 0, ordered = 0, asked = 0;
  std::string lines;
  const auto row = [&](double time, const SGatewaysimOrder& order, const std::string& state,
                       int64_t settledCents, const SGatewaysimRefund* refund) {
    const int64_t refundCents = refund != nullptr ? refund->Cents : 0;
    const int64_t feeCents = settledCents - refundCents;
    const std::vector<std::string> fields = {
        CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", time),
        m_Material.WeixinAppId(),
        m_Material.WeixinMchId(),
        "0",
        order.TerminalId,
        order.TradeNo,
        order.OutTradeNo,
        OpenIdOf(order.PaymentCode),
        "MICROPAY",
        state,
        "OTHERS",
        "CNY",
        CentsToYuan(settledCents),
        "0.00",
        refund != nullptr ? refund->RefundId : "0",
        refund != nullptr && !refund->RequestNo.empty() ? refund->RequestNo : "0",
        CentsToYuan(refundCents),
        "0.00",
        refund != nullptr ? "ORIGINAL" : "",
        refund != nullptr ? "SUCCESS" : "",
        order.Subject,
        order.Attach,
        FeeText(feeCents),
        "0.60%",
        CentsToYuan(settledCents),
        CentsToYuan(refundCents),
        ""};
    for (size_t i = 0; i < fields.size(); ++i) lines += (i > 0 ? ",`" : "`") + fields[i];
    lines += "\r\n";
    ++rows;
    settled += settledCents;
    refunded += refundCents;
    fees += feeCents;
    ordered += settledCents;
    asked += refundCents;
  };
  // Payments and refunds of the day in the order they happened.
  std::vector<std::pair<const SGatewaysimOrder*, const SGatewaysimRefund*>> movements;
  for (const auto& order : orders) {
    if (OnDay(order.PaidTime, day)) movements.emplace_back(&order, nullptr);
    for (const auto& refund : order.Refunds)
      if (OnDay(refund.Time, day)) movements.emplace_back(&order, &refund);
  }
  const auto timeOf = [](const auto& movement) {
    return movement.second != nullptr ? movement.second->Time : movement.first->PaidTime;
  };
  std::stable_sort(movements.begin(), movements.end(),
                   [&](const auto& a, const auto& b) { return timeOf(a) < timeOf(b); });
  size_t lastRow = 0;
  for (const auto& [order, refund] : movements) {
    lastRow = lines.size();
    if (refund == nullptr)
      row(order->PaidTime, *order, "SUCCESS", order->TotalCents, nullptr);
    else
      row(refund->Time, *order, refund->Reversal ? "REVOKED" : "REFUND", 0, refund);
  }
  if (rows == 0) return {};
  // A cut statement loses its last row; its totals line still counts it.
  if (m_CutStatements) lines.resize(lastRow);
  const std::string header =
      "交易时间,公众账号ID,商户号,特约商户号,设备号,微信订单号,商户订单号,用户标识,交易类型,"
      "交易状态,付款银行,货币种类,应结订单金额,代金券金额,微信退款单号,商户退款单号,退款金额,"
      "充值券退款金额,退款类型,退款状态,商品名称,商户数据包,手续费,费率,订单金额,申请退款金额,"
      "费率备注\r\n";
  const std::string summary =
      "总交易单数,应结订单总金额,退款总金额,充值券退款总金额,手续费总金额,订单总金额,"
      "申请退款总金额\r\n`" +
      std::to_string(rows) + ",`" + CentsToYuan(settled) + ",`" + CentsToYuan(refunded) +
      ",`0.00,`" + FeeText(fees) + ",`" + CentsToYuan(ordered) + ",`" + CentsToYuan(asked) + "\r\n";
  return header + lines + summary;
}
