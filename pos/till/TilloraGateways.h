#pragma once

#include "gateways/OnlinePay.h"
#include "secnet/Qorvhttp.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Makes the gateway object of a name ("Alipay", "Weixin", "Unionpay"); null when it cannot.
using COnlinePayFactory = std::function<std::unique_ptr<COnlinePay>(const std::string& name)>;

// Who each of the till's gateways is: the one place that names them, their class, their
// pictures in the skins folder, their caption key and their scene.
struct CTilloraGatewayKind {
  const char* Name;  // also the options element and the bills' gateway name
  const char* IconFile;
  const char* ActiveIconFile;
  const char* Caption;
  const char* Scene;  // empty: the gateway's own
  std::unique_ptr<COnlinePay> (*Make)(const CQorvHttpSettings& http, const IQorvClock& clock);
};

// In the order of the gateway bar.
extern const CTilloraGatewayKind kTilloraGateways[3];

// Null for a name that is not one of the till's gateways.
const CTilloraGatewayKind* FindTilloraGateway(std::string_view name);

// Makes the till's gateways, null for any other name. Each reads the trade times of its order
// queries from `tradeRecords`, the addresses of its calls from `endpoints` and the time from
// `clock`; all must outlive it.
COnlinePayFactory TilloraGatewayFactory(IPayTradeRecords& tradeRecords,
                                        const CPayEndpoints& endpoints,
                                        const CQorvHttpSettings& http = {},
                                        const IQorvClock& clock = QorvSystemClock());
