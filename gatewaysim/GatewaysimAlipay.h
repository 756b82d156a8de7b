#pragma once

#include "gatewaysim/GatewaysimMaterial.h"
#include "gatewaysim/GatewaysimOrders.h"
#include "gatewaysim/GatewaysimReply.h"

#include <nlohmann/json.hpp>

#include <string>

// Alipay: the open-platform gateway (alipay.trade.pay, .query, .cancel and .refund; JSON
// replies signed with RSA/SHA-1 or RSA2/SHA-256 over the exact bytes of the response object)
// and the older account-log interface "account.page.query" (XML replies).
class CGatewaysimAlipay {
 public:
  CGatewaysimAlipay(const CGatewaysimMaterial& material, CGatewaysimOrderBook& orders);

  SGatewaysimReply OpenApi(const GatewaysimFields& request);
  SGatewaysimReply AccountLog(const GatewaysimFields& request);

  // Keys in ascending byte order, "key=value" joined by "&", empty values and the named
  // fields left out; values as they are, without URL encoding.
  static std::string SignString(const GatewaysimFields& fields,
                                std::initializer_list<const char*> skipped);

 private:
  using Json = nlohmann::ordered_json;

  SGatewaysimReply Pay(const SGatewaysimAlipayApp& app, const Json& biz);
  SGatewaysimReply Query(const SGatewaysimAlipayApp& app, const Json& biz);
  SGatewaysimReply Cancel(const SGatewaysimAlipayApp& app, const Json& biz);
  SGatewaysimReply Refund(const SGatewaysimAlipayApp& app, const Json& biz);
  // {"<node>":<response>,"sign":"..."} signed by the app's gateway key.
  SGatewaysimReply Signed(const SGatewaysimAlipayApp& app, const std::string& node,
                          const Json& response, bool breakSignature = false) const;
  SGatewaysimReply Business(const SGatewaysimAlipayApp& app, const std::string& node,
                            const std::string& subCode, const std::string& subMessage,
                            const std::string& outTradeNo = "") const;
  Json OrderFields(const SGatewaysimOrder& order) const;
  std::string AccountLogXml(const GatewaysimFields& request, double start, double end, int pageNo,
                            int pageSize, EVP_PKEY* signingKey,
                            GatewaysimCrypto::EDigest digest) const;

  const CGatewaysimMaterial& m_Material;
  CGatewaysimOrderBook& m_Orders;
};
