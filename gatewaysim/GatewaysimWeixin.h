#pragma once

#include "gatewaysim/GatewaysimMaterial.h"
#include "gatewaysim/GatewaysimOrders.h"
#include "gatewaysim/GatewaysimReply.h"

#include <atomic>
#include <string>
#include <vector>

// WeChat Pay v2: XML documents signed with MD5 (or HMAC-SHA256) over the sorted fields and
// "&key=" plus the merchant's token key. Payment code pay ("micropay"), order query, reverse,
// refund and the daily statement ("downloadbill").
class CGatewaysimWeixin {
 public:
  CGatewaysimWeixin(const CGatewaysimMaterial& material, CGatewaysimOrderBook& orders);

  SGatewaysimReply Micropay(const std::string& body);
  SGatewaysimReply OrderQuery(const std::string& body);
  // `clientName`: the common name of the verified client certificate of the connection; the
  // merchant's own is required.
  SGatewaysimReply Reverse(const std::string& body, const std::string& clientName);
  SGatewaysimReply Refund(const std::string& body, const std::string& clientName);
  SGatewaysimReply DownloadBill(const std::string& body);
  // Statements leave out their last row, which their totals line still counts.
  void SetCutStatements(bool cut) { m_CutStatements = cut; }

  // The sign over every non-empty field except "sign": upper-case MD5, or HMAC-SHA256 keyed by
  // the token key when `hmac`.
  static std::string Sign(const GatewaysimFields& fields, const std::string& tokenKey, bool hmac);
  // The child elements of the document's root by name; false when it is no XML document.
  static bool ParseXml(const std::string& body, GatewaysimFields& fields);

 private:
  // A reply of this merchant: its ids, a nonce and the sign of the request's kind are added.
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  // Parses and checks a request; on failure `refusal` holds the reply to send.
  bool Admit(const std::string& body, GatewaysimFields& request, SGatewaysimReply& refusal) const;
  // Admit, and the merchant's certificate presented.
  bool AdmitSecure(const std::string& body, const std::string& clientName,
                   GatewaysimFields& request, SGatewaysimReply& refusal) const;
  SGatewaysimReply Signed(const GatewaysimFields& request, Pairs fields,
                          bool breakSignature = false) const;
  SGatewaysimReply Failure(const GatewaysimFields& request, const std::string& code,
                           const std::string& description) const;
  Pairs PaidFields(const SGatewaysimOrder& order) const;
  SGatewaysimOrderKey KeyOf(const GatewaysimFields& request) const;
  std::string BillText(const std::vector<SGatewaysimOrder>& orders, double day) const;

  const CGatewaysimMaterial& m_Material;
  CGatewaysimOrderBook& m_Orders;
  std::atomic<bool> m_CutStatements = false;
};
