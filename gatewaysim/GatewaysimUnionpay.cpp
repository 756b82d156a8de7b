#include "gatewaysim/GatewaysimUnionpay.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvstrings.h"
#include "gatewaysim/GatewaysimArchive.h"
#include "gatewaysim/GatewaysimText.h"

#include <algorithm>
#include <cctype>

using namespace GatewaysimText;

namespace {

const char kTextType[] = "text/plain;charset=UTF-8";
const char kGateway[] = "Unionpay";
const char kSuccess[] = "成功[0000000]";

std::string AccountOf(const std::string& paymentCode) {
  return "6216****" + DigitsFrom("unionpay-payer:" + paymentCode, 4);
}

bool IsOrderId(const std::string& text) {
  return text.size() >= 8 && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0;
         });
}

// The result of the original payment as a query reports it.
std::pair<std::string, std::string> OriginalResult(const SGatewaysimOrder& order) {
  if (order.PaidTime != 0) return {"00", kSuccess};
  switch (order.State) {
    case EGatewaysimOrderState::Waiting:
      return {"05", "交易已受理，请稍后查询交易结果"};
    case EGatewaysimOrderState::Failed:
      if (order.Outcome == EGatewaysimOutcome::BalanceNotEnough) return {"64", "卡上的余额不足"};
      if (order.Outcome == EGatewaysimOutcome::BankRefused)
        return {"60", "交易失败，详情请咨询您的发卡行"};
      return {"61", "付款码无效或已过期"};
    default:
      return {"01", "交易失败"};
  }
}

// Fields the replies of every transaction give back from the request.
const char* const kEchoed[] = {"version",    "encoding",   "bizType", "txnTime", "txnType",
                               "txnSubType", "accessType", "merId",   "orderId", "reqReserved"};

std::string SignedAmount(int64_t cents) {
  return (cents < 0 ? "D" : "C") +
         ZeroPadded(static_cast<uint64_t>(cents < 0 ? -cents : cents), 12);
}

void Put(std::string& line, size_t offset, size_t width, const std::string& value) {
  line.replace(offset, std::min(width, value.size()), value.substr(0, width));
}

}  // namespace

CGatewaysimUnionpay::CGatewaysimUnionpay(const CGatewaysimMaterial& material,
                                         CGatewaysimOrderBook& orders)
    : m_Material(material), m_Orders(orders) {}

std::string CGatewaysimUnionpay::SignString(const GatewaysimFields& fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (name == "signature" || name.empty() || value.empty()) continue;
    if (!text.empty()) text += '&';
    text += name + "=" + value;
  }
  return text;
}

SGatewaysimReply CGatewaysimUnionpay::Reply(const SGatewaysimUnionpayMerchant& merchant,
                                            const GatewaysimFields& request,
                                            GatewaysimFields fields, const std::string& code,
                                            const std::string& message, bool breakSignature) const {
  for (const char* name : kEchoed) {
    const std::string value = GatewaysimField(request, name);
    // A value holding "&" would break the reply's own separator; the protocol braces it.
    if (!value.empty() && fields.count(name) == 0)
      fields[name] = value.find('&') == std::string::npos ? value : "{" + value + "}";
  }
  fields["respCode"] = code;
  fields["respMsg"] = message;
  fields["signMethod"] = "01";
  fields["signPubKeyCert"] = GatewaysimCrypto::CertificatePem(merchant.GatewayCert.get(), true);
  const std::string digest =
      GatewaysimCrypto::DigestHex(GatewaysimCrypto::EDigest::Sha256, SignString(fields), false);
  std::string signature = GatewaysimCrypto::SignBase64(merchant.GatewayKey.get(),
                                                       GatewaysimCrypto::EDigest::Sha256, digest);
  fields["signature"] = breakSignature ? GatewaysimBreakSignature(signature) : signature;
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += name + "=" + value;
  }
  return {kTextType, body, EGatewaysimDelivery::Normal};
}

bool CGatewaysimUnionpay::Admit(const GatewaysimFields& request,
                                const SGatewaysimUnionpayMerchant*& merchant,
                                SGatewaysimReply& refusal) const {
  merchant = m_Material.UnionpayMerchant(GatewaysimField(request, "merId"));
  const SGatewaysimUnionpayMerchant& signer =
      merchant != nullptr ? *merchant : m_Material.UnionpayMerchantOf(false);
  for (const char* name : {"version", "encoding", "signMethod", "txnType", "accessType", "merId",
                           "certId", "signature"}) {
    if (GatewaysimField(request, name).empty()) {
      refusal = Reply(signer, request, {}, "13", std::string("报文交易要素缺失[") + name + "]");
      return false;
    }
  }
  if (GatewaysimField(request, "version") != "5.1.0" ||
      !CQorvStrings::SameTextAscii(GatewaysimField(request, "encoding"), "UTF-8") ||
      GatewaysimField(request, "accessType") != "0") {
    refusal = Reply(signer, request, {}, "10", "报文格式错误");
    return false;
  }
  if (merchant == nullptr) {
    refusal = Reply(signer, request, {}, "31", "商户状态不正确");
    return false;
  }
  // Only certificate signatures are known here: this merchant has no secure key for "11".
  const std::string digest =
      GatewaysimCrypto::DigestHex(GatewaysimCrypto::EDigest::Sha256, SignString(request), false);
  GatewaysimCrypto::KeyPtr key(X509_get_pubkey(m_Material.UnionpayMerchantCert()));
  if (GatewaysimField(request, "signMethod") != "01" ||
      GatewaysimField(request, "certId") != m_Material.UnionpayMerchantCertId() ||
      !GatewaysimCrypto::VerifyBase64(key.get(), GatewaysimCrypto::EDigest::Sha256, digest,
                                      GatewaysimField(request, "signature"))) {
    refusal = Reply(signer, request, {}, "11", "验证签名失败");
    return false;
  }
  return true;
}

SGatewaysimReply CGatewaysimUnionpay::BackTrans(const GatewaysimFields& request) {
  const SGatewaysimUnionpayMerchant* merchant = nullptr;
  SGatewaysimReply refusal;
  if (!Admit(request, merchant, refusal)) return refusal;
  const std::string type = GatewaysimField(request, "txnType");
  if (type == "01") return Pay(*merchant, request);
  if (type == "31") return Cancel(*merchant, request);
  if (type == "04") return Refund(*merchant, request);
  return Reply(*merchant, request, {}, "32", "无此交易权限");
}

SGatewaysimReply CGatewaysimUnionpay::Pay(const SGatewaysimUnionpayMerchant& merchant,
                                          const GatewaysimFields& request) {
  for (const char* name : {"txnSubType", "bizType", "channelType", "orderId", "txnTime", "txnAmt",
                           "currencyCode", "qrNo"})
    if (GatewaysimField(request, name).empty())
      return Reply(merchant, request, {}, "13", std::string("报文交易要素缺失[") + name + "]");
  SGatewaysimOrder order;
  if (!IsOrderId(GatewaysimField(request, "orderId")) ||
      !IsCompactDateTime(GatewaysimField(request, "txnTime")) ||
      !ParseCents(GatewaysimField(request, "txnAmt"), order.TotalCents) || order.TotalCents <= 0 ||
      GatewaysimField(request, "currencyCode") != "156")
    return Reply(merchant, request, {}, "10", "报文格式错误");
  order.Gateway = kGateway;
  order.Merchant = merchant.MerId;
  order.OutTradeNo = GatewaysimField(request, "orderId");
  order.TxnTime = GatewaysimField(request, "txnTime");
  order.PaymentCode = GatewaysimField(request, "qrNo");
  order.TerminalId = GatewaysimField(request, "termId");
  order.Attach = GatewaysimField(request, "reqReserved");
  const double now = m_Orders.Now();
  order.TradeNo =
      CQorvAppUtil::FormatDateTime("yyyymmddhhnnss", now) + ZeroPadded(m_Orders.NextSequence(), 7);
  if (m_Orders.Pay(order) != CGatewaysimOrderBook::EPay::Made)
    return Reply(merchant, request, {}, "12", "重复交易");
  GatewaysimFields fields = {{"queryId", order.TradeNo},
                             {"txnAmt", std::to_string(order.TotalCents)},
                             {"currencyCode", "156"}};
  switch (order.Outcome) {
    case EGatewaysimOutcome::PaidAfterQueries:
    case EGatewaysimOutcome::ClosedAfterQueries:
      return Reply(merchant, request, fields, "05", "交易已受理，请稍后查询交易结果");
    case EGatewaysimOutcome::UnknownResult:
      return Reply(merchant, request, fields, "03", "交易通讯超时，请发起查询交易");
    case EGatewaysimOutcome::ExpiredCode:
    case EGatewaysimOutcome::InvalidCode:
    case EGatewaysimOutcome::BalanceNotEnough:
    case EGatewaysimOutcome::BankRefused: {
      const auto [code, message] = OriginalResult(order);
      return Reply(merchant, request, fields, code, message);
    }
    default:
      break;
  }
  fields["settleAmt"] = std::to_string(order.TotalCents);
  fields["settleCurrencyCode"] = "156";
  fields["settleDate"] = CQorvAppUtil::FormatDateTime("mmdd", order.PaidTime);
  fields["traceNo"] = order.TradeNo.substr(order.TradeNo.size() - 6);
  fields["traceTime"] = CQorvAppUtil::FormatDateTime("mmddhhnnss", order.PaidTime);
  SGatewaysimReply reply = Reply(merchant, request, fields, "00", kSuccess,
                                 order.Outcome == EGatewaysimOutcome::BrokenSignature);
  if (order.Outcome == EGatewaysimOutcome::SlowReply) reply.Delivery = EGatewaysimDelivery::Slow;
  if (order.Outcome == EGatewaysimOutcome::DroppedConnection)
    reply.Delivery = EGatewaysimDelivery::Drop;
  return reply;
}

SGatewaysimReply CGatewaysimUnionpay::Cancel(const SGatewaysimUnionpayMerchant& merchant,
                                             const GatewaysimFields& request) {
  // A cancel is a transaction of its own (its order number and time) naming the original by
  // the query id; the real service refuses one that names it by the original's order number.
  for (const char* name : {"orderId", "txnTime", "origQryId"})
    if (GatewaysimField(request, name).empty())
      return Reply(merchant, request, {}, "13", std::string("报文交易要素缺失[") + name + "]");
  const std::string orderId = GatewaysimField(request, "orderId");
  if (!IsOrderId(orderId) || !IsCompactDateTime(GatewaysimField(request, "txnTime")))
    return Reply(merchant, request, {}, "10", "报文格式错误");
  const SGatewaysimOrderKey key{"", GatewaysimField(request, "origQryId"), ""};
  SGatewaysimOrder order;
  if (!m_Orders.Find(kGateway, merchant.MerId, key, order))
    return Reply(merchant, request, {}, "35", "原交易不存在或状态不正确");
  int64_t cents = 0;
  const std::string amount = GatewaysimField(request, "txnAmt");
  if (!amount.empty() && (!ParseCents(amount, cents) || cents != order.TotalCents))
    return Reply(merchant, request, {}, "36", "与原交易信息不符");
  SGatewaysimRefund reversal;
  reversal.RequestNo = orderId;
  reversal.TxnTime = GatewaysimField(request, "txnTime");
  reversal.RefundId = CQorvAppUtil::FormatDateTime("yyyymmddhhnnss", m_Orders.Now()) +
                      ZeroPadded(m_Orders.NextSequence(), 7);
  switch (m_Orders.Cancel(kGateway, merchant.MerId, key, reversal, order)) {
    case CGatewaysimOrderBook::ECancel::NotFound:
    case CGatewaysimOrderBook::ECancel::Refunded:
      return Reply(merchant, request, {}, "35", "原交易不存在或状态不正确");
    default:
      break;
  }
  const std::string queryId =
      order.Refunds.empty() ? reversal.RefundId : order.Refunds.back().RefundId;
  return Reply(merchant, request,
               {{"queryId", queryId},
                {"origQryId", order.TradeNo},
                {"txnAmt", std::to_string(order.TotalCents)}},
               "00", kSuccess);
}

SGatewaysimReply CGatewaysimUnionpay::Refund(const SGatewaysimUnionpayMerchant& merchant,
                                             const GatewaysimFields& request) {
  for (const char* name : {"orderId", "txnTime", "txnAmt", "origQryId"})
    if (GatewaysimField(request, name).empty())
      return Reply(merchant, request, {}, "13", std::string("报文交易要素缺失[") + name + "]");
  SGatewaysimRefund refund;
  if (!IsOrderId(GatewaysimField(request, "orderId")) ||
      !IsCompactDateTime(GatewaysimField(request, "txnTime")) ||
      !ParseCents(GatewaysimField(request, "txnAmt"), refund.Cents))
    return Reply(merchant, request, {}, "10", "报文格式错误");
  refund.RequestNo = GatewaysimField(request, "orderId");
  refund.TxnTime = GatewaysimField(request, "txnTime");
  refund.Reason = GatewaysimField(request, "reqReserved");
  refund.RefundId = CQorvAppUtil::FormatDateTime("yyyymmddhhnnss", m_Orders.Now()) +
                    ZeroPadded(m_Orders.NextSequence(), 7);
  const SGatewaysimOrderKey key{"", GatewaysimField(request, "origQryId"), ""};
  SGatewaysimOrder order;
  switch (m_Orders.Refund(kGateway, merchant.MerId, key, refund, order)) {
    case CGatewaysimOrderBook::ERefund::Done:
      break;
    case CGatewaysimOrderBook::ERefund::Repeated:
    case CGatewaysimOrderBook::ERefund::Conflict:
      return Reply(merchant, request, {}, "12", "重复交易");
    case CGatewaysimOrderBook::ERefund::TooMuch:
    case CGatewaysimOrderBook::ERefund::Invalid:
      return Reply(merchant, request, {}, "36", "与原交易信息不符（退货金额超过原交易可退金额）");
    default:
      return Reply(merchant, request, {}, "35", "原交易不存在或状态不正确");
  }
  return Reply(merchant, request,
               {{"queryId", refund.RefundId},
                {"origQryId", order.TradeNo},
                {"txnAmt", std::to_string(refund.Cents)},
                {"currencyCode", "156"}},
               "00", kSuccess);
}

SGatewaysimReply CGatewaysimUnionpay::Query(const GatewaysimFields& request) {
  const SGatewaysimUnionpayMerchant* merchant = nullptr;
  SGatewaysimReply refusal;
  if (!Admit(request, merchant, refusal)) return refusal;
  const std::string orderId = GatewaysimField(request, "orderId");
  const std::string txnTime = GatewaysimField(request, "txnTime");
  if (orderId.empty() || txnTime.empty())
    return Reply(*merchant, request, {}, "13",
                 orderId.empty() ? "报文交易要素缺失[orderId]" : "报文交易要素缺失[txnTime]");
  // The query names a transaction by its order number and send time; the reply echoes them.
  GatewaysimFields fields = {{"orderId", orderId}, {"txnTime", txnTime}};
  SGatewaysimOrder order;
  SGatewaysimRefund refund;
  if (m_Orders.Query(kGateway, merchant->MerId, {orderId, "", txnTime}, order)) {
    const auto [code, message] = OriginalResult(order);
    fields["origRespCode"] = code;
    fields["origRespMsg"] = message;
    fields["queryId"] = order.TradeNo;
    fields["txnAmt"] = std::to_string(order.TotalCents);
    fields["currencyCode"] = "156";
    fields["accNo"] = AccountOf(order.PaymentCode);
    if (!order.Attach.empty()) fields["reqReserved"] = order.Attach;
    if (order.PaidTime != 0) {
      fields["settleAmt"] = std::to_string(order.TotalCents);
      fields["settleDate"] = CQorvAppUtil::FormatDateTime("mmdd", order.PaidTime);
      fields["traceNo"] = order.TradeNo.substr(order.TradeNo.size() - 6);
      fields["traceTime"] = CQorvAppUtil::FormatDateTime("mmddhhnnss", order.PaidTime);
    }
    return Reply(*merchant, request, fields, "00", kSuccess);
  }
  if (m_Orders.FindByRefund(kGateway, merchant->MerId, orderId, txnTime, order, refund)) {
    fields["origRespCode"] = "00";
    fields["origRespMsg"] = kSuccess;
    fields["queryId"] = refund.RefundId;
    fields["origQryId"] = order.TradeNo;
    fields["txnAmt"] = std::to_string(refund.Cents);
    return Reply(*merchant, request, fields, "00", kSuccess);
  }
  return Reply(*merchant, request, {}, "34", "查无此交易");
}

SGatewaysimReply CGatewaysimUnionpay::FileTrans(const GatewaysimFields& request) {
  const SGatewaysimUnionpayMerchant* merchant = nullptr;
  SGatewaysimReply refusal;
  if (!Admit(request, merchant, refusal)) return refusal;
  if (GatewaysimField(request, "txnType") != "76")
    return Reply(*merchant, request, {}, "32", "无此交易权限");
  const std::string settleDate = GatewaysimField(request, "settleDate");
  const std::string fileType = GatewaysimField(request, "fileType");
  if (settleDate.empty() || fileType.empty())
    return Reply(
        *merchant, request, {}, "13",
        settleDate.empty() ? "报文交易要素缺失[settleDate]" : "报文交易要素缺失[fileType]");
  // The settlement day "mmdd" lies in the current year.
  const std::string year = CQorvAppUtil::FormatDateTime("yyyy", m_Orders.Now());
  double day = 0;
  if (settleDate.size() != 4 || !IsDigits(settleDate) || fileType != "00" ||
      !CQorvAppUtil::ParseCompactDateTime(year + settleDate, day))
    return Reply(*merchant, request, {}, "10", "报文格式错误");
  const std::string entry = SettlementFile(merchant->MerId, day);
  if (entry.empty()) return Reply(*merchant, request, {}, "98", "文件不存在");
  const std::string entryName =
      "INN" + CQorvAppUtil::FormatDateTime("yymmdd", day) + "88ZM_" + merchant->MerId;
  // An archive that could not be made is no empty statement.
  const std::string archive = GatewaysimArchive::ZipOneEntry(entryName, entry);
  const std::string packed = archive.empty() ? "" : GatewaysimArchive::ZlibCompress(archive);
  if (packed.empty()) return Reply(*merchant, request, {}, "03", "交易通讯超时，请发起查询交易");
  return Reply(*merchant, request,
               {{"settleDate", settleDate},
                {"fileType", fileType},
                {"fileName", merchant->MerId + "_" + year + settleDate + ".zip"},
                {"fileContent", GatewaysimCrypto::Base64Encode(packed)}},
               "00", kSuccess);
}

std::string CGatewaysimUnionpay::SettlementLine(const SSettlementLine& item) {
  // Fields at their fixed 0-based offsets, each followed by one blank.
  std::string line(607, ' ');
  Put(line, 0, 3, item.TradeCode);
  Put(line, 4, 11, "00049992");
  Put(line, 16, 11, "00049992");
  Put(line, 28, 6, item.TraceNo);
  Put(line, 35, 10, CQorvAppUtil::FormatDateTime("mmddhhnnss", item.Time));
  Put(line, 46, 19, item.Account);
  Put(line, 66, 12,
      ZeroPadded(static_cast<uint64_t>(item.Cents < 0 ? -item.Cents : item.Cents), 12));
  Put(line, 79, 4, "5411");
  Put(line, 84, 2, "08");
  Put(line, 87, 21, item.QueryId);
  Put(line, 112, 32, item.OrderId);
  Put(line, 166, 13, SignedAmount(0));
  Put(line, 180, 13, SignedAmount(item.Cents));
  Put(line, 215, 2, item.TxnType);
  Put(line, 218, 2, item.TxnSubType);
  Put(line, 221, 6, "000000");
  Put(line, 271, 21, item.OrigQueryId);
  Put(line, 293, 15, item.MerId);
  Put(line, 388, 8, item.TermId);
  Put(line, 397, 32, item.Reserved);
  Put(line, 430, 13, SignedAmount(0));
  Put(line, 444, 13, SignedAmount(item.Cents));
  return line + "\r\n";
}

std::string CGatewaysimUnionpay::SettlementFile(const std::string& merId, double day) const {
  const auto onDay = [day](double time) { return time != 0 && CQorvAppUtil::DateOf(time) == day; };
  std::vector<SSettlementLine> items;
  for (const auto& order : m_Orders.Orders(kGateway)) {
    if (order.Merchant != merId) continue;
    const std::string account = AccountOf(order.PaymentCode);
    if (onDay(order.PaidTime))
      items.push_back({"S22", "01", "06", order.PaidTime, account, order.TotalCents, order.TradeNo,
                       order.OutTradeNo, "", merId, order.TerminalId, order.Attach,
                       order.TradeNo.substr(order.TradeNo.size() - 6)});
    for (const auto& refund : order.Refunds) {
      if (!onDay(refund.Time)) continue;
      items.push_back({refund.Reversal ? "S31" : "S30", refund.Reversal ? "31" : "04", "00",
                       refund.Time, account, -refund.Cents, refund.RefundId, refund.RequestNo,
                       order.TradeNo, merId, order.TerminalId, refund.Reason,
                       refund.RefundId.substr(refund.RefundId.size() - 6)});
    }
  }
  // The file lists the day's money movements in the order they happened.
  std::stable_sort(
      items.begin(), items.end(),
      [](const SSettlementLine& a, const SSettlementLine& b) { return a.Time < b.Time; });
  std::string file;
  for (const auto& item : items) file += SettlementLine(item);
  return file;
}
