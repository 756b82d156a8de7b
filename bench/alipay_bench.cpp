// Alipay gateway benchmarks against the loopback gateway simulator (HTTPS on 127.0.0.1): the
// whole pay call (build, sign, post, verify, parse), the signing and verifying it contains, and
// its yardstick (the work no client can leave out, done by the libraries alone). The argument is
// the application's key length: 2048 signs "RSA2" (SHA-256), 1024 "RSA" (SHA-1). The CPU column
// is the calling thread's: the simulator serves on threads of its own.
#include "bench/BenchRawTls.h"
#include "foundation/Qorvinifile.h"
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvstream.h"
#include "gateways/AliPay.h"
#include "gateways/PayEndpoints.h"
#include "gatewaysim/GatewaysimServer.h"
#include "secnet/Qorvbase64.h"
#include "secnet/Qorvjson.h"
#include "secnet/Qorvossl.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The simulator in a temporary state folder, for the whole run.
class CBenchSimulator {
 public:
  CBenchSimulator() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tillora-alipay-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_Dir = pattern;
  }
  ~CBenchSimulator() {
    m_Server.Stop();
    SetEndpointTableFile("");
    std::error_code error;
    if (!m_Dir.empty()) std::filesystem::remove_all(m_Dir, error);
  }
  CBenchSimulator(const CBenchSimulator&) = delete;
  CBenchSimulator& operator=(const CBenchSimulator&) = delete;

  std::string CaFile() { return Value("Simulator", "ca_file"); }

  bool Start(std::string& error) {
    if (m_Dir.empty()) {
      error = "No temporary folder.";
      return false;
    }
    SGatewaysimOptions options;
    options.StateDir = m_Dir + "/state";
    options.PersistOrders = false;
    if (!m_Server.Start(options, error)) return false;
    const std::string description = options.StateDir + "/" + CGatewaysimMaterial::kDescriptionFile;
    SetEndpointTableFile(description);
    return m_Description.Open(description, false, error);
  }

  // A gateway of the simulator's merchant with the application keys of `bits` bits.
  std::unique_ptr<CAliPay> Gateway(int bits, std::string& error) {
    const std::string section = bits == 2048 ? "Alipay" : "Alipay.RSA1024";
    CQorvHttpSettings http;
    http.CaFile = CaFile();
    auto gateway = std::make_unique<CAliPay>(http);
    gateway->MerchantStringId = Value(section, "merchant_string_id");
    gateway->AppStringId = Value(section, "app_string_id");
    gateway->RsaBitLen = bits;
    gateway->LocalPublicKey = ReadFile(Value(section, "local_public_key_file"));
    gateway->LocalPrivateKey = ReadFile(Value(section, "local_private_key_file"));
    gateway->RemotePublicKey = ReadFile(Value(section, "remote_public_key_file"));
    gateway->Subject = "Latte";
    gateway->StoreStringId = "store-1";
    gateway->TerminalStringId = "till-1";
    gateway->OperatorStringId = "op-1";
    auto* product = new PayProductItem;
    product->GoodsId = "g1";
    product->GoodsName = "Latte";
    product->Category = "drinks";
    product->Price = 12.5;
    product->Quantity = 2;
    gateway->Products.Add(product);
    if (!gateway->LoadKeys(false, error) || !gateway->CheckOptions(error)) return nullptr;
    return gateway;
  }

 private:
  std::string Value(const std::string& section, const std::string& key) {
    return m_Description.ReadString(section, key, "");
  }

  std::string m_Dir;
  CGatewaysimServer m_Server;
  CQorvIniFile m_Description;
};

CBenchSimulator* g_Simulator = nullptr;

// Each pay needs an order number of its own.
std::string NextSheetNo() {
  static int64_t sequence = 0;
  char text[32];
  std::snprintf(text, sizeof text, "B%016lld", static_cast<long long>(++sequence));
  return text;
}

// Paid at once (the payment code's last digit is 0).
const char kPaymentCode[] = "134567890123456780";

void BM_AlipayPay(benchmark::State& state) {
  std::string error;
  auto gateway = g_Simulator->Gateway(static_cast<int>(state.range(0)), error);
  if (!gateway) return state.SkipWithError(error.c_str());
  gateway->AuthCode = kPaymentCode;
  for (auto _ : state) {
    gateway->SheetNo = NextSheetNo();
    CQorvKeyValueContainer response;
    if (!gateway->Pay(response, error)) return state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(response.GetCount());
  }
}
BENCHMARK(BM_AlipayPay)->Arg(2048)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The fields of a pay request as the gateway signs them.
void FillPayFields(const CAliPay& gateway, CQorvKeyValueContainer& fields) {
  fields.SetValue("method", "alipay.trade.pay");
  fields.SetValue("app_id", gateway.AppStringId);
  fields.SetValue("charset", "utf-8");
  fields.SetValue("sign_type", gateway.SignType());
  fields.SetValue("biz_content", gateway.PayContent());
  fields.SetValue("timestamp", "2024-03-05 10:00:00");
}

void BM_AlipaySign(benchmark::State& state) {
  std::string error;
  auto gateway = g_Simulator->Gateway(static_cast<int>(state.range(0)), error);
  if (!gateway) return state.SkipWithError(error.c_str());
  gateway->AuthCode = kPaymentCode;
  gateway->SheetNo = NextSheetNo();
  CQorvKeyValueContainer fields;
  FillPayFields(*gateway, fields);
  for (auto _ : state) {
    std::string signature;
    if (!gateway->RsaCrypt.Sign(gateway->SignDigest(), CAliPay::SignString(fields), signature))
      return state.SkipWithError("sign failed");
    benchmark::DoNotOptimize(signature.data());
  }
}
BENCHMARK(BM_AlipaySign)->Arg(2048)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A real pay reply of the simulator, taken once.
bool PayReply(CAliPay& gateway, CQorvStream& reply, std::string& error) {
  gateway.AuthCode = kPaymentCode;
  gateway.SheetNo = NextSheetNo();
  CQorvKeyValueContainer fields;
  FillPayFields(gateway, fields);
  return gateway.SignAndPost(GetEndpointUrl("AlipayPayInterfaceUrl"), fields, error, reply);
}

// A gateway of `bits` bits with a real pay reply of the simulator, the reply's member and its
// signature, taken once.
struct SSignedReply {
  std::unique_ptr<CAliPay> Gateway;
  CQorvStream Reply;
  std::string Node;
  std::string Sign;
};

bool TakeSignedReply(int bits, SSignedReply& taken, std::string& error) {
  taken.Gateway = g_Simulator->Gateway(bits, error);
  if (!taken.Gateway || !PayReply(*taken.Gateway, taken.Reply, error)) return false;
  CQorvJson document;
  if (!document.ParseStream(taken.Reply, error) ||
      !document.GetRawJson("alipay_trade_pay_response", taken.Node)) {
    error = "no reply member";
    return false;
  }
  taken.Sign = document.GetString("sign");
  return true;
}

void BM_AlipayVerify(benchmark::State& state) {
  std::string error;
  SSignedReply taken;
  if (!TakeSignedReply(static_cast<int>(state.range(0)), taken, error))
    return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (!taken.Gateway->RsaCrypt.VerifyBase64(taken.Gateway->SignDigest(), taken.Node, taken.Sign))
      return state.SkipWithError("verify failed");
  }
}
BENCHMARK(BM_AlipayVerify)->Arg(2048)->Arg(1024)->Unit(benchmark::kMicrosecond);

// Parsing, verifying and reading the fields of a reply.
void BM_AlipayReadReply(benchmark::State& state) {
  std::string error;
  auto gateway = g_Simulator->Gateway(static_cast<int>(state.range(0)), error);
  CQorvStream reply;
  if (!gateway || !PayReply(*gateway, reply, error)) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    CQorvKeyValueContainer response;
    if (!gateway->ReadReply("alipay_trade_pay_response", reply, error, response))
      return state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(response.GetCount());
  }
}
BENCHMARK(BM_AlipayReadReply)->Arg(2048)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The yardstick of the pay call: one signature of the request with the application's key, one
// check of the gateway's signature over the reply member, and one parse of the reply, each by
// the library itself.
void BM_AlipayPayLimit(benchmark::State& state) {
  std::string error, signature;
  SSignedReply taken;
  if (!TakeSignedReply(static_cast<int>(state.range(0)), taken, error) ||
      !CQorvBase64::Decode(taken.Sign, signature))
    return state.SkipWithError(error.empty() ? "no signature" : error.c_str());
  const CAliPay& gateway = *taken.Gateway;
  CQorvKeyValueContainer fields;
  FillPayFields(gateway, fields);
  const std::string signString = CAliPay::SignString(fields);
  const EVP_MD* digest = CQorvOssl::DigestOf(gateway.SignDigest());
  std::string raw(static_cast<size_t>(EVP_PKEY_get_size(gateway.RsaCrypt.GetLocalPrivateKey())),
                  '\0');
  const auto* rawSignature = reinterpret_cast<const unsigned char*>(signature.data());
  for (auto _ : state) {
    size_t length = raw.size();
    const std::unique_ptr<EVP_MD_CTX, CQorvOsslFree> sign(EVP_MD_CTX_new());
    const std::unique_ptr<EVP_MD_CTX, CQorvOsslFree> verify(EVP_MD_CTX_new());
    if (EVP_DigestSignInit(sign.get(), nullptr, digest, nullptr,
                           gateway.RsaCrypt.GetLocalPrivateKey()) != 1 ||
        EVP_DigestSign(sign.get(), reinterpret_cast<unsigned char*>(raw.data()), &length,
                       reinterpret_cast<const unsigned char*>(signString.data()),
                       signString.size()) != 1 ||
        EVP_DigestVerifyInit(verify.get(), nullptr, digest, nullptr,
                             gateway.RsaCrypt.GetRemotePublicKey()) != 1 ||
        EVP_DigestVerify(verify.get(), rawSignature, signature.size(),
                         reinterpret_cast<const unsigned char*>(taken.Node.data()),
                         taken.Node.size()) != 1)
      return state.SkipWithError("sign or verify failed");
    benchmark::DoNotOptimize(CQorvJsonValue::parse(taken.Reply.View()).size());
  }
}
BENCHMARK(BM_AlipayPayLimit)->Arg(2048)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The floor of the pay call: the limit's work on a live reply, with the request signed, posted
// over a kept connection and read back by OpenSSL alone, no HTTP library between. What is left
// between this and the limit no client can save; what lies between the pay call and this is the
// client's own.
void BM_AlipayPayFloor(benchmark::State& state) {
  std::string error;
  auto gateway = g_Simulator->Gateway(static_cast<int>(state.range(0)), error);
  if (!gateway) return state.SkipWithError(error.c_str());
  const std::string url = GetEndpointUrl("AlipayPayInterfaceUrl");
  const size_t hostStart = url.find("://") + 3;
  const size_t portStart = url.find(':', hostStart);
  const size_t pathStart = url.find('/', hostStart);
  if (portStart == std::string::npos || pathStart == std::string::npos)
    return state.SkipWithError("the pay address names no port");
  CBenchRawTls transport(url.substr(hostStart, portStart - hostStart),
                         std::atoi(url.c_str() + portStart + 1), g_Simulator->CaFile());
  const std::string path = url.substr(pathStart);
  const std::string boundary = "------------------------0123456789abcdef";
  const EVP_MD* digest = CQorvOssl::DigestOf(gateway->SignDigest());
  std::string raw(static_cast<size_t>(EVP_PKEY_get_size(gateway->RsaCrypt.GetLocalPrivateKey())),
                  '\0');
  gateway->AuthCode = kPaymentCode;
  for (auto _ : state) {
    gateway->SheetNo = NextSheetNo();
    CQorvKeyValueContainer fields;
    FillPayFields(*gateway, fields);
    const std::string signString = CAliPay::SignString(fields);
    size_t length = raw.size();
    const std::unique_ptr<EVP_MD_CTX, CQorvOsslFree> sign(EVP_MD_CTX_new());
    if (EVP_DigestSignInit(sign.get(), nullptr, digest, nullptr,
                           gateway->RsaCrypt.GetLocalPrivateKey()) != 1 ||
        EVP_DigestSign(sign.get(), reinterpret_cast<unsigned char*>(raw.data()), &length,
                       reinterpret_cast<const unsigned char*>(signString.data()),
                       signString.size()) != 1)
      return state.SkipWithError("sign failed");
    fields.SetValue("sign", CQorvBase64::Encode(std::string_view(raw.data(), length)));
    std::vector<std::string> names;
    fields.GetKeys(true, names);
    std::string body;
    for (const std::string& name : names) {
      body.append("--").append(boundary).append("\r\nContent-Disposition: form-data; name=\"");
      body.append(name).append("\"\r\nContent-Type: text/plain; charset=UTF-8\r\n");
      body.append("Content-Transfer-Encoding: 8bit\r\n\r\n");
      body.append(fields.GetString(name)).append("\r\n");
    }
    body.append("--").append(boundary).append("--\r\n");
    std::string reply;
    if (!transport.Post(path, "multipart/form-data; boundary=" + boundary, body, reply, error))
      return state.SkipWithError(error.c_str());
    // The member the gateway signed, as its bytes stand: this simulator writes it first and
    // the signature last.
    const std::string_view text(reply);
    const size_t memberStart = text.find(':') + 1;
    const size_t memberEnd = text.rfind(",\"sign\"");
    const CQorvJsonValue document = CQorvJsonValue::parse(text);
    std::string signature;
    const auto found = document.find("alipay_trade_pay_response");
    if (found == document.end() || found->value("code", "") != "10000")
      return state.SkipWithError(("the gateway refused the payment: " + reply).c_str());
    if (memberEnd == std::string_view::npos || !document.contains("sign") ||
        !CQorvBase64::Decode(document["sign"].get<std::string>(), signature))
      return state.SkipWithError("the reply carries no signature");
    const std::string_view member = text.substr(memberStart, memberEnd - memberStart);
    const std::unique_ptr<EVP_MD_CTX, CQorvOsslFree> verify(EVP_MD_CTX_new());
    if (EVP_DigestVerifyInit(verify.get(), nullptr, digest, nullptr,
                             gateway->RsaCrypt.GetRemotePublicKey()) != 1 ||
        EVP_DigestVerify(verify.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(member.data()),
                         member.size()) != 1)
      return state.SkipWithError("verify failed");
  }
}
BENCHMARK(BM_AlipayPayFloor)->Arg(2048)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QorvLibraryStartup();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CBenchSimulator simulator;
  std::string error;
  if (!simulator.Start(error)) {
    std::fprintf(stderr, "The gateway simulator did not start: %s\n", error.c_str());
    return 1;
  }
  g_Simulator = &simulator;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
