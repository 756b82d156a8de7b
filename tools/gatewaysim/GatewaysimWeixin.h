#pragma once

#include "tools/gatewaysim/GatewaysimMaterial.h"
#include "tools/gatewaysim/GatewaysimOrders.h"
#include "tools/gatewaysim/GatewaysimReply.h"

#include <string>
#include <vector>

// WeChat Pay v2: XML documents signed with MD5 (or HMAC-SHA256) over the sorted fields and
// "&key=" plus the merchant's token key. Payment code pay ("micropay"), order query, reverse,
// refund and the daily statement ("downloadbill").
class CGatewaySimWeixin {
 public:
  CGatewaySimWeixin(const CGatewaySimMaterial& material, CGatewaySimOrderBook& orders);

  SGatewaySimReply Micropay(const std::string& body);
  SGatewaySimReply OrderQuery(const std::string& body);
  // `clientName`: the common name of the verified client certificate of the connection; the
  // merchant's own is required.
  SGatewaySimReply Reverse(const std::string& body, const std::string& clientName);
  SGatewaySimReply Refund(const std::string& body, const std::string& clientName);
  SGatewaySimReply DownloadBill(const std::string& body);

  // The sign over every non-empty field except "sign": upper-case MD5, or HMAC-SHA256 keyed by
  // the token key when `hmac`.
  static std::string Sign(const GatewaySimFields& fields, const std::string& tokenKey, bool hmac);
  // The child elements of the document's root by name; false when it is no XML document.
  static bool ParseXml(const std::string& body, GatewaySimFields& fields);

 private:
  // A reply of this merchant: its ids, a nonce and the sign of the request's kind are added.
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  // Parses and checks a request; on failure `refusal` holds the reply to send.
  bool Admit(const std::string& body, GatewaySimFields& request, SGatewaySimReply& refusal) const;
  // Admit, and the merchant's certificate presented.
  bool AdmitSecure(const std::string& body, const std::string& clientName,
                   GatewaySimFields& request, SGatewaySimReply& refusal) const;
  SGatewaySimReply Signed(const GatewaySimFields& request, Pairs fields,
                          bool breakSignature = false) const;
  SGatewaySimReply Failure(const GatewaySimFields& request, const std::string& code,
                           const std::string& description) const;
  Pairs PaidFields(const SGatewaySimOrder& order) const;
  SGatewaySimOrderKey KeyOf(const GatewaySimFields& request) const;
  std::string BillText(const std::vector<SGatewaySimOrder>& orders, double day) const;

  const CGatewaySimMaterial& m_Material;
  CGatewaySimOrderBook& m_Orders;
};
