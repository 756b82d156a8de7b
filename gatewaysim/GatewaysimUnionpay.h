#pragma once

#include "gatewaysim/GatewaysimMaterial.h"
#include "gatewaysim/GatewaysimOrders.h"
#include "gatewaysim/GatewaysimReply.h"

#include <string>
#include <vector>

// UnionPay protocol 5.1.0: URL-encoded requests signed with the merchant's certificate
// (signMethod "01": RSA/SHA-256 over the lower-case SHA-256 hex of the sorted fields), and
// "key=value&..." replies, not URL-encoded, signed by the gateway's certificate which the
// reply carries in "signPubKeyCert". Back-end transactions (pay 01, cancel 31, refund 04),
// the status query (00) and the settlement file (76).
class CGatewaysimUnionpay {
 public:
  CGatewaysimUnionpay(const CGatewaysimMaterial& material, CGatewaysimOrderBook& orders);

  SGatewaysimReply BackTrans(const GatewaysimFields& request);
  SGatewaysimReply Query(const GatewaysimFields& request);
  SGatewaysimReply FileTrans(const GatewaysimFields& request);

  // Keys in ascending byte order, "key=value" joined by "&", without "signature" and without
  // empty values.
  static std::string SignString(const GatewaysimFields& fields);
  // The fixed-width line of the settlement file (ending in CR LF) for one money movement.
  struct SSettlementLine {
    std::string TradeCode;  // "S22" payment, "S31" cancel, "S30" refund
    std::string TxnType;
    std::string TxnSubType;
    double Time = 0;
    std::string Account;
    int64_t Cents = 0;  // positive: money in; negative: money back to the payer
    std::string QueryId;
    std::string OrderId;
    std::string OrigQueryId;
    std::string MerId;
    std::string TermId;
    std::string Reserved;
    std::string TraceNo;
  };
  static std::string SettlementLine(const SSettlementLine& line);

 private:
  // Checks format, merchant and signature; on failure `refusal` is the reply to send.
  bool Admit(const GatewaysimFields& request, const SGatewaysimUnionpayMerchant*& merchant,
             SGatewaysimReply& refusal) const;
  SGatewaysimReply Reply(const SGatewaysimUnionpayMerchant& merchant,
                         const GatewaysimFields& request, GatewaysimFields fields,
                         const std::string& code, const std::string& message,
                         bool breakSignature = false) const;
  SGatewaysimReply Pay(const SGatewaysimUnionpayMerchant& merchant,
                       const GatewaysimFields& request);
  SGatewaysimReply Cancel(const SGatewaysimUnionpayMerchant& merchant,
                          const GatewaysimFields& request);
  SGatewaysimReply Refund(const SGatewaysimUnionpayMerchant& merchant,
                          const GatewaysimFields& request);
  std::string SettlementFile(const std::string& merId, double day) const;

  const CGatewaysimMaterial& m_Material;
  CGatewaysimOrderBook& m_Orders;
};
