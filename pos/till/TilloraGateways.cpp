/*
 * Holds the table of the till's gateways and turns a gateway name into a ready object. The factory
 * looks the name up in the table, calls that row's Make function and attaches the trade records
 * and endpoints before handing the object over.
 */
#include "pos/till/TilloraGateways.h"

#include "gateways/AliPay.h"
#include "gateways/UnionPay.h"
#include "gateways/WeixinPay.h"

namespace {

// Gives each gateway class the same plain function signature, so a table row can store a pointer
// to it.
template <class TGateway>
std::unique_ptr<COnlinePay> Make(const CQorvHttpSettings& http, const IQorvClock& clock) {
  return std::make_unique<TGateway>(http, clock);
}

}  // namespace

const CTilloraGatewayKind kTilloraGateways[3] = {
    {"Alipay", "alipay.png", "alipay_actived.png", "Tillora->Alipay Pay", "bar_code",
     Make<CAliPay>},
    {"Weixin", "weixin.png", "weixin_actived.png", "Tillora->Weixin Wallet", "", Make<CWeixinPay>},
    {"Unionpay", "unionpay.png", "unionpay_actived.png", "Tillora->Unionpay Wallet", "",
     Make<CUnionPay>},
};

const CTilloraGatewayKind* FindTilloraGateway(std::string_view name) {
  for (const CTilloraGatewayKind& kind : kTilloraGateways)
    if (name == kind.Name) return &kind;
  return nullptr;
}

COnlinePayFactory TilloraGatewayFactory(IPayTradeRecords& tradeRecords,
                                        const CPayEndpoints& endpoints,
                                        const CQorvHttpSettings& http, const IQorvClock& clock) {
  // The HTTP settings are copied because the default argument is a temporary that is gone once
  // this function returns; the other three are captured by reference.
  return [&tradeRecords, &endpoints, &clock,
          http](const std::string& name) -> std::unique_ptr<COnlinePay> {
    const CTilloraGatewayKind* kind = FindTilloraGateway(name);
    if (!kind) return nullptr;
    std::unique_ptr<COnlinePay> gateway = kind->Make(http, clock);
    gateway->SetTradeRecords(&tradeRecords);
    gateway->SetEndpoints(&endpoints);
    return gateway;
  };
}
