#pragma once

#include "gateways/OnlinePay.h"
#include "pos/OnlinePayItemsContainer.h"
#include "secnet/Qorvhttp.h"

// Makes the till's gateways: "Alipay", "Weixin" and "Unionpay"; null for any other name. Each
// reads the trade times of its order queries from `tradeTimes`, which must outlive it.
COnlinePayFactory TilloraGatewayFactory(IPayTradeTimeSource& tradeTimes,
                                        const CQorvHttpSettings& http = {});
