#pragma once

#include "tools/gatewaysim/GatewaysimMaterial.h"
#include "tools/gatewaysim/GatewaysimOrders.h"
#include "tools/gatewaysim/GatewaysimReply.h"

#include <nlohmann/json.hpp>

#include <string>

// Alipay: the open-platform gateway (alipay.trade.pay, .query, .cancel and .refund; JSON
// replies signed with RSA/SHA-1 or RSA2/SHA-256 over the exact bytes of the response object)
// and the older account-log interface "account.page.query" (XML replies).
class CGatewaySimAlipay {
 public:
  CGatewaySimAlipay(const CGatewaySimMaterial& material, CGatewaySimOrderBook& orders);

  SGatewaySimReply OpenApi(const GatewaySimFields& request);
  SGatewaySimReply AccountLog(const GatewaySimFields& request);

  // Keys in ascending byte order, "key=value" joined by "&", empty values and the named
  // fields left out; values as they are, without URL encoding.
  static std::string SignString(const GatewaySimFields& fields,
                                std::initializer_list<const char*> skipped);

 private:
  using Json = nlohmann::ordered_json;

  SGatewaySimReply Pay(const SGatewaySimAlipayApp& app, const Json& biz);
  SGatewaySimReply Query(const SGatewaySimAlipayApp& app, const Json& biz);
  SGatewaySimReply Cancel(const SGatewaySimAlipayApp& app, const Json& biz);
  SGatewaySimReply Refund(const SGatewaySimAlipayApp& app, const Json& biz);
  // {"<node>":<response>,"sign":"..."} signed by the app's gateway key.
  SGatewaySimReply Signed(const SGatewaySimAlipayApp& app, const std::string& node,
                          const Json& response, bool breakSignature = false) const;
  SGatewaySimReply Business(const SGatewaySimAlipayApp& app, const std::string& node,
                            const std::string& subCode, const std::string& subMessage,
                            const std::string& outTradeNo = "") const;
  Json OrderFields(const SGatewaySimOrder& order) const;
  std::string AccountLogXml(const GatewaySimFields& request, double start, double end, int pageNo,
                            int pageSize, EVP_PKEY* signingKey,
                            GatewaySimCrypto::EDigest digest) const;

  const CGatewaySimMaterial& m_Material;
  CGatewaySimOrderBook& m_Orders;
};
