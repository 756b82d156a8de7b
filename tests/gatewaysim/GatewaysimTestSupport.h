#pragma once

// What the simulator's tests share: a running simulator on a copy of cached test material, a
// plain libcurl HTTPS client, and the tests' own signing and parsing over OpenSSL, tinyxml2 and
// nlohmann json. Nothing here comes from the simulator's protocol code, so that a fault there
// is not mirrored by the test.

#include "foundation/Qorvdatetime.h"
#include "gatewaysim/GatewaysimServer.h"
#include "tests/gatewaysim/SimulatorTestSetup.h"
#include "tests/support/PaymentCode.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using TestFields = std::map<std::string, std::string>;
using TestPairs = std::vector<std::pair<std::string, std::string>>;

struct STestResponse {
  bool Delivered = false;  // false when the transfer failed (dropped connection and the like)
  long Status = 0;
  std::string Body;
  double Seconds = 0;
};

// One libcurl easy handle that trusts only the simulator's CA and checks the host name.
class CTestHttpsClient {
 public:
  explicit CTestHttpsClient(const std::string& caFile);
  ~CTestHttpsClient();
  CTestHttpsClient(const CTestHttpsClient&) = delete;
  CTestHttpsClient& operator=(const CTestHttpsClient&) = delete;

  STestResponse PostMultipart(const std::string& url, const TestPairs& fields);
  STestResponse PostBody(const std::string& url, const std::string& contentType,
                         const std::string& body);
  STestResponse Get(const std::string& url);
  // Presents a client certificate (DER PKCS#12) from the next request on.
  void SetClientCertificate(const std::string& pkcs12, const std::string& password);
  // "a=b&c=d" with every value percent-encoded.
  std::string UrlEncoded(const TestFields& fields);

 private:
  STestResponse Perform();
  void* m_Curl;
  std::string m_CaFile;
  std::string m_ClientPkcs12;
  std::string m_ClientPassword;
};

// The tests' own cryptography, straight over OpenSSL.
namespace TestCrypto {
std::string Base64(const std::string& bytes);
std::string Unbase64(const std::string& text);
std::string Hex(const EVP_MD* md, const std::string& data, bool upper);
std::string HmacSha256Upper(const std::string& key, const std::string& data);
std::string SignBase64(const std::string& privateKeyPem, const EVP_MD* md, const std::string& data);
// `keyOrCertPem` may be a "PUBLIC KEY" or a certificate.
bool VerifyBase64(const std::string& keyOrCertPem, const EVP_MD* md, const std::string& data,
                  const std::string& signature);
// Opens a PKCS#12 file: the private key as PEM and the certificate's serial in decimal.
bool OpenPkcs12(const std::string& der, const std::string& password, std::string& privatePem,
                std::string& serial);
// The chain check a UnionPay client does: `certPem` issued through `middlePem` by `rootPem`.
bool ChainVerifies(const std::string& certPem, const std::string& middlePem,
                   const std::string& rootPem);
// The one-line subject name of a certificate, split at "@": the third part, "" when fewer.
std::string OwnerName(const std::string& certPem);
// zlib (RFC 1950) inflate.
std::string Inflate(const std::string& bytes);
}  // namespace TestCrypto

// "k=v&..." over the sorted fields, empty values and the named keys left out.
std::string TestSignString(const TestFields& fields, const std::vector<std::string>& skipped);
// The exact bytes of the value of `"name":` at the top level of a JSON object text.
std::string RawJsonMember(const std::string& json, const std::string& name);
// Splits "k=v&k=v" at "&" and the first "=".
TestFields SplitKeyValues(const std::string& text);
// The child elements of an XML document's root; false when it does not parse.
bool XmlFields(const std::string& xml, TestFields& fields);

// A test with a simulator on a fresh copy of the cached material. The simulator's clock stands
// at 2024-03-05 10:00:00 unless a test moves it; waiting payments answer "waiting" to two
// queries, and the slow reply takes 300 ms.
class CSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new client, so that the next request goes out on a fresh connection (a request that
  // fails on a reused connection is sent again by libcurl on its own). Like a merchant's
  // program it presents the WeChat Pay merchant certificate unless told not to.
  void NewConnection(bool merchantCertificate = true);
  // Starts (again) on the same state folder.
  void StartSimulator(bool persist = false, int port = 0);
  std::string Url(const char* endpointKey) const;
  std::string Material(const std::string& section, const std::string& key) const;
  std::string MaterialFile(const std::string& section, const std::string& key) const;
  struct SWeixinReply {
    STestResponse Http;
    TestFields Fields;
    bool SignValid = false;
  };
  // The WeChat Pay v2 sign: MD5 or HMAC-SHA256 over the sorted fields and "&key=".
  static std::string WeixinSign(const TestFields& fields, const std::string& key, bool hmac);
  // A signed WeChat Pay request; `tamper` may change the fields after they were signed.
  SWeixinReply CallWeixin(const char* endpoint, TestFields fields, bool hmac = false,
                          const std::function<void(TestFields&)>& tamper = {});
  // A fresh merchant order number.
  std::string NewOrderNo();

  CTempDir m_Dir;
  std::string m_StateDir;
  CQorvManualClock m_Clock;
  std::unique_ptr<CGatewaysimServer> m_Server;
  std::unique_ptr<CTestHttpsClient> m_Client;
  int m_OrderCount = 0;
};
