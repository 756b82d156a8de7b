#pragma once

// The addresses the simulator serves, named by the keys of the till's endpoint table.
struct SGatewaysimEndpoint {
  const char* Key;
  const char* Path;
};

inline constexpr SGatewaysimEndpoint kGatewaysimEndpoints[] = {
    {"AlipayPayInterfaceUrl", "/alipay/gateway.do"},
    {"AlipayBillInterfaceUrl", "/alipay/mapi/gateway.do"},
    {"AlipayUserProfileUrl", "/alipay/portal"},
    {"WeixinPayInterfaceUrl", "/weixin/pay/micropay"},
    {"WeixinQueryOrderInterfaceUrl", "/weixin/pay/orderquery"},
    {"WeixinCancelOrderInterfaceUrl", "/weixin/secapi/pay/reverse"},
    {"WeixinRefundInterfaceUrl", "/weixin/secapi/pay/refund"},
    {"WeixinGetBillInterfaceUrl", "/weixin/pay/downloadbill"},
    {"WeixinUserProfileUrl", "/weixin/portal"},
    {"UnionpayPayInterfaceUrl", "/unionpay/gateway/api/backTransReq.do"},
    {"UnionpayQueryOrderInterfaceUrl", "/unionpay/gateway/api/queryTrans.do"},
    {"UnionpayGetBillInterfaceUrl", "/unionpay/gateway/api/fileTransReq.do"},
    {"UnionpayUserProfileUrl", "/unionpay/portal"},
};

// The path of an endpoint key; empty for an unknown key.
constexpr const char* GatewaysimEndpointPath(const char* key) {
  for (const auto& endpoint : kGatewaysimEndpoints) {
    const char* a = endpoint.Key;
    const char* b = key;
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (*a == *b) return endpoint.Path;
  }
  return "";
}
