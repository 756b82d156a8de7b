/*
 * Turns an exact, case-sensitive gateway name into a new gateway through a returned factory
 * closure, which hands each one it makes the trade time source.
 */
#include "pos/TilloraGateways.h"

#include "gateways/AliPay.h"
#include "gateways/UnionPay.h"
#include "gateways/WeixinPay.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<COnlinePay> MakeGateway(const std::string& name, const CQorvHttpSettings& http) {
  if (name == "Alipay") return std::make_unique<CAliPay>(http);
  if (name == "Weixin") return std::make_unique<CWeixinPay>(http);
  if (name == "Unionpay") return std::make_unique<CUnionPay>(http);
  return nullptr;
}

}  // namespace

COnlinePayFactory TilloraGatewayFactory(IPayTradeTimeSource& tradeTimes,
                                        const CQorvHttpSettings& http) {
  // The HTTP settings are copied into the closure; the trade times stay a reference.
  return [&tradeTimes, http](const std::string& name) {
    std::unique_ptr<COnlinePay> gateway = MakeGateway(name, http);
    if (gateway) gateway->SetTradeTimeSource(&tradeTimes);
    return gateway;
  };
}
