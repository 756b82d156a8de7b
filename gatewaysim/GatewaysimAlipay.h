#pragma once

#include "gatewaysim/GatewaysimMaterial.h"
#include "gatewaysim/GatewaysimOrders.h"
#include "gatewaysim/GatewaysimReply.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

// Alipay: the open-platform gateway (alipay.trade.pay, .query, .cancel and .refund; JSON
// replies signed with RSA/SHA-1 or RSA2/SHA-256 over the exact bytes of the response object)
// and the older account-log interface "account.page.query" (XML replies). The open platform's
// statement ("alipay.data.dataservice.bill.downloadurl.query") answers an address under
// kGatewaysimAlipayBillFilePath, valid for 30 seconds, of a ZIP archive of the day's detail and
// summary CSV files in GBK.
inline constexpr char kGatewaysimAlipayBillFilePath[] =
    "/alipay/dwbillcenter/downloadBillFile.resource";

class CGatewaysimAlipay {
 public:
  CGatewaysimAlipay(const CGatewaysimMaterial& material, CGatewaysimOrderBook& orders);

  SGatewaysimReply OpenApi(const GatewaysimFields& request);
  SGatewaysimReply AccountLog(const GatewaysimFields& request);
  // The statement file named by `fileId`; an error page once it is unknown or expired.
  SGatewaysimReply BillFile(const std::string& fileId);
  // "https://host:port" of the server, for the statement files' addresses.
  void SetBaseUrl(const std::string& url);
  // Statement files leave out their last row, which their summary still counts.
  void SetCutStatements(bool cut) { m_CutStatements = cut; }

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
  SGatewaysimReply BillDownloadUrl(const SGatewaysimAlipayApp& app, const Json& biz);
  // The detail and summary files of the app's day, GBK-named; empty without movements.
  std::vector<std::pair<std::string, std::string>> BillFiles(const SGatewaysimAlipayApp& app,
                                                             double day) const;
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

  struct SBillFile {
    std::string Bytes;
    double Expires = 0;
  };

  const CGatewaysimMaterial& m_Material;
  CGatewaysimOrderBook& m_Orders;
  std::atomic<bool> m_CutStatements = false;
  std::mutex m_Lock;
  std::string m_BaseUrl;                         // guarded by m_Lock
  std::map<std::string, SBillFile> m_BillFiles;  // by file id; guarded by m_Lock
};
