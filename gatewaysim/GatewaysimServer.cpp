#include "gatewaysim/GatewaysimServer.h"

#include "gatewaysim/GatewaysimAlipay.h"
#include "gatewaysim/GatewaysimEndpoints.h"
#include "gatewaysim/GatewaysimOrders.h"
#include "gatewaysim/GatewaysimUnionpay.h"
#include "gatewaysim/GatewaysimWeixin.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

struct CGatewaysimServer::SImpl {
  SGatewaysimOptions Options;
  CGatewaysimMaterial Material;
  std::unique_ptr<CGatewaysimOrderBook> Orders;
  std::unique_ptr<CGatewaysimAlipay> Alipay;
  std::unique_ptr<CGatewaysimWeixin> Weixin;
  std::unique_ptr<CGatewaysimUnionpay> Unionpay;
  std::unique_ptr<httplib::SSLServer> Http;
  std::thread Thread;
  std::atomic<bool> Listened = false;  // set when the server loop has ended
  int Port = 0;

  std::mutex Lock;
  std::condition_variable Wake;
  bool Stopping = false;           // guarded by Lock
  SGatewaysimFaults Faults;        // guarded by Lock
  unsigned long long Counted = 0;  // requests since the faults were set; guarded by Lock

  bool Configure(std::string& error);
  void Serve(const std::function<SGatewaysimReply(const httplib::Request&)>& handler,
             const httplib::Request& request, httplib::Response& response);
  // Sleeps, but wakes at once when the server stops.
  void Pause(int milliseconds);
  // Hands the statement faults to the gateways; under Lock once the server runs.
  void ApplyStatementFaults();
};

namespace {

const char* Path(const char* key) {
  return GatewaysimEndpointPath(key);
}

// Form fields from the query string, a URL-encoded body and multipart parts; the first value
// of a repeated name counts.
GatewaysimFields FieldsOf(const httplib::Request& request) {
  GatewaysimFields fields;
  for (const auto& [name, value] : request.params) fields.emplace(name, value);
  for (const auto& [name, part] : request.files) fields.emplace(name, part.content);
  return fields;
}

std::string GarbageBytes() {
  std::string bytes = "\x1f\x8b\x08";
  for (int i = 0; i < 61; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xff);
  return bytes;
}

// The common name of the client certificate the connection presented, when the simulator's
// merchant authority issued it; empty otherwise.
std::string ClientName(const httplib::Request& request) {
  if (request.ssl == nullptr) return {};
  GatewaysimCrypto::CertPtr cert(SSL_get1_peer_certificate(request.ssl));
  if (!cert || SSL_get_verify_result(request.ssl) != X509_V_OK) return {};
  return GatewaysimCrypto::CertificateCommonName(cert.get());
}

// Closes the connection under the request without a reply; the server's own write then fails.
void DropConnection(const httplib::Request& request) {
  if (request.ssl != nullptr) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
}

}  // namespace

void CGatewaysimServer::SImpl::Pause(int milliseconds) {
  if (milliseconds <= 0) return;
  std::unique_lock guard(Lock);
  Wake.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return Stopping; });
}

void CGatewaysimServer::SImpl::Serve(
    const std::function<SGatewaysimReply(const httplib::Request&)>& handler,
    const httplib::Request& request, httplib::Response& response) {
  SGatewaysimReply reply = handler(request);
  SGatewaysimFaults faults;
  unsigned long long count = 0;
  {
    std::lock_guard guard(Lock);
    faults = Faults;
    count = ++Counted;
  }
  Pause(faults.LatencyMs);
  if (reply.Delivery == EGatewaysimDelivery::Slow) Pause(Options.SlowReplyMs);
  if (reply.Delivery == EGatewaysimDelivery::Drop ||
      (faults.DropEvery > 0 && count % static_cast<unsigned>(faults.DropEvery) == 0)) {
    DropConnection(request);
    response.status = 500;
    return;
  }
  if (faults.GarbageEvery > 0 && count % static_cast<unsigned>(faults.GarbageEvery) == 0)
    reply.Body = GarbageBytes();
  response.status = 200;
  response.set_content(reply.Body, reply.ContentType.c_str());
}

void CGatewaysimServer::SImpl::ApplyStatementFaults() {
  Alipay->SetCutStatements(Faults.CutStatements);
  Weixin->SetCutStatements(Faults.CutStatements);
}

bool CGatewaysimServer::SImpl::Configure(std::string& error) {
  const IQorvClock& clock = Options.Clock != nullptr ? *Options.Clock : QorvSystemClock();
  Orders = std::make_unique<CGatewaysimOrderBook>(clock, Options.WaitingQueries, Options.KeepDays);
  if (Options.PersistOrders && !Orders->AttachFile(Material.PathOf("orders.json"), error))
    return false;
  Alipay = std::make_unique<CGatewaysimAlipay>(Material, *Orders);
  Weixin = std::make_unique<CGatewaysimWeixin>(Material, *Orders);
  Unionpay = std::make_unique<CGatewaysimUnionpay>(Material, *Orders);
  ApplyStatementFaults();
  EVP_PKEY* key = Material.ServerKey();
  X509* cert = Material.ServerCert();
  X509* merchantCa = Material.WeixinMerchantCa();
  Http = std::make_unique<httplib::SSLServer>([key, cert, merchantCa](SSL_CTX& context) {
    // A client certificate is asked for, not required: only the WeChat Pay "/secapi/" calls
    // need one, and one the merchant authority did not issue ends the handshake.
    // Verifying peers, a server resumes sessions only within a named context.
    static const unsigned char kSessionContext[] = "tillora-gatewaysim";
    SSL_CTX_set_verify(&context, SSL_VERIFY_PEER, nullptr);
    return SSL_CTX_set_session_id_context(&context, kSessionContext, sizeof kSessionContext - 1) ==
               1 &&
           SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION) == 1 &&
           SSL_CTX_use_certificate(&context, cert) == 1 &&
           SSL_CTX_use_PrivateKey(&context, key) == 1 && SSL_CTX_check_private_key(&context) == 1 &&
           X509_STORE_add_cert(SSL_CTX_get_cert_store(&context), merchantCa) == 1 &&
           SSL_CTX_add_client_CA(&context, merchantCa) == 1;
  });
  if (!Http->is_valid()) {
    error = "The TLS context of the simulator can not be set up.";
    return false;
  }
  if (Options.ServingThreads > 0) {
    const auto threads = static_cast<size_t>(Options.ServingThreads);
    // The server takes the queue over and frees it.
    Http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  }
  // Headers and body go out in separate writes; without this each reply waits for a delayed ACK.
  Http->set_tcp_nodelay(true);
  Http->set_keep_alive_max_count(100);
  Http->set_keep_alive_timeout(Options.KeepAliveSeconds);
  if (Options.Verbose)
    Http->set_logger([](const httplib::Request& request, const httplib::Response& response) {
      std::fprintf(stderr, "%s %s -> %d, %zu bytes\n", request.method.c_str(), request.path.c_str(),
                   response.status, response.body.size());
    });

  const auto form = [this](SGatewaysimReply (*call)(SImpl&, const GatewaysimFields&)) {
    return [this, call](const httplib::Request& request, httplib::Response& response) {
      Serve([&](const httplib::Request& r) { return call(*this, FieldsOf(r)); }, request, response);
    };
  };
  const auto xml = [this](SGatewaysimReply (*call)(SImpl&, const std::string&)) {
    return [this, call](const httplib::Request& request, httplib::Response& response) {
      Serve([&](const httplib::Request& r) { return call(*this, r.body); }, request, response);
    };
  };
  const auto alipay =
      form([](SImpl& s, const GatewaysimFields& f) { return s.Alipay->OpenApi(f); });
  Http->Post(Path("AlipayPayInterfaceUrl"), alipay);
  Http->Get(Path("AlipayPayInterfaceUrl"), alipay);
  const auto accountLog =
      form([](SImpl& s, const GatewaysimFields& f) { return s.Alipay->AccountLog(f); });
  Http->Post(Path("AlipayBillInterfaceUrl"), accountLog);
  Http->Get(Path("AlipayBillInterfaceUrl"), accountLog);
  Http->Get(kGatewaysimAlipayBillFilePath, [this](const httplib::Request& request,
                                                  httplib::Response& response) {
    Serve([&](const httplib::Request& r) { return Alipay->BillFile(r.get_param_value("fileId")); },
          request, response);
  });
  Http->Post(Path("WeixinPayInterfaceUrl"),
             xml([](SImpl& s, const std::string& b) { return s.Weixin->Micropay(b); }));
  Http->Post(Path("WeixinQueryOrderInterfaceUrl"),
             xml([](SImpl& s, const std::string& b) { return s.Weixin->OrderQuery(b); }));
  const auto secure =
      [this](SGatewaysimReply (*call)(SImpl&, const std::string&, const std::string&)) {
        return [this, call](const httplib::Request& request, httplib::Response& response) {
          Serve([&](const httplib::Request& r) { return call(*this, r.body, ClientName(r)); },
                request, response);
        };
      };
  Http->Post(Path("WeixinCancelOrderInterfaceUrl"),
             secure([](SImpl& s, const std::string& b, const std::string& c) {
               return s.Weixin->Reverse(b, c);
             }));
  Http->Post(Path("WeixinRefundInterfaceUrl"),
             secure([](SImpl& s, const std::string& b, const std::string& c) {
               return s.Weixin->Refund(b, c);
             }));
  Http->Post(Path("WeixinGetBillInterfaceUrl"),
             xml([](SImpl& s, const std::string& b) { return s.Weixin->DownloadBill(b); }));
  Http->Post(Path("UnionpayPayInterfaceUrl"),
             form([](SImpl& s, const GatewaysimFields& f) { return s.Unionpay->BackTrans(f); }));
  Http->Post(Path("UnionpayQueryOrderInterfaceUrl"),
             form([](SImpl& s, const GatewaysimFields& f) { return s.Unionpay->Query(f); }));
  Http->Post(Path("UnionpayGetBillInterfaceUrl"),
             form([](SImpl& s, const GatewaysimFields& f) { return s.Unionpay->FileTrans(f); }));
  for (const char* portal :
       {"AlipayUserProfileUrl", "WeixinUserProfileUrl", "UnionpayUserProfileUrl"}) {
    const std::string name = portal;
    Http->Get(Path(portal), [name](const httplib::Request&, httplib::Response& response) {
      response.set_content("<html><body><h1>Gateway simulator</h1><p>Merchant portal (" + name +
                               ")</p></body></html>",
                           "text/html;charset=utf-8");
    });
  }
  return true;
}

CGatewaysimServer::CGatewaysimServer() : m_Impl(std::make_unique<SImpl>()) {}

CGatewaysimServer::~CGatewaysimServer() {
  Stop();
}

bool CGatewaysimServer::Start(const SGatewaysimOptions& options, std::string& error) {
  if (IsRunning()) {
    error = "The simulator is running already.";
    return false;
  }
  m_Impl = std::make_unique<SImpl>();
  SImpl& impl = *m_Impl;
  impl.Options = options;
  impl.Faults = options.Faults;
  if (!impl.Material.Open(options.StateDir, error) || !impl.Configure(error)) return false;
  impl.Port = options.Port > 0
                  ? (impl.Http->bind_to_port("127.0.0.1", options.Port) ? options.Port : -1)
                  : impl.Http->bind_to_any_port("127.0.0.1");
  if (impl.Port <= 0) {
    error = "The simulator can not listen on 127.0.0.1:" + std::to_string(options.Port) + ".";
    return false;
  }
  impl.Alipay->SetBaseUrl(BaseUrl());
  if (!impl.Material.WriteDescription(impl.Port, error)) {
    impl.Http->stop();
    return false;
  }
  impl.Thread = std::thread([&impl] {
    // A peer that goes away mid-reply must not end the process: the server threads (the pool
    // made inside listen inherits this mask) take a failed write as an error instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    impl.Http->listen_after_bind();
    impl.Listened = true;
  });
  // The HTTP server ignores a stop that comes before its loop runs, so Start returns only once
  // the loop runs (or has ended).
  while (!impl.Http->is_running() && !impl.Listened)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!impl.Http->is_running()) {
    impl.Thread.join();
    error = "The simulator stopped listening at once.";
    return false;
  }
  return true;
}

void CGatewaysimServer::Stop() {
  SImpl& impl = *m_Impl;
  if (!impl.Thread.joinable()) return;
  {
    std::lock_guard guard(impl.Lock);
    impl.Stopping = true;
  }
  impl.Wake.notify_all();
  impl.Http->stop();
  impl.Thread.join();
}

bool CGatewaysimServer::IsRunning() const {
  return m_Impl->Thread.joinable();
}

int CGatewaysimServer::Port() const {
  return m_Impl->Port;
}

std::string CGatewaysimServer::BaseUrl() const {
  return "https://127.0.0.1:" + std::to_string(m_Impl->Port);
}

const CGatewaysimMaterial& CGatewaysimServer::Material() const {
  return m_Impl->Material;
}

void CGatewaysimServer::SetFaults(const SGatewaysimFaults& faults) {
  std::lock_guard guard(m_Impl->Lock);
  m_Impl->Faults = faults;
  m_Impl->Counted = 0;
  if (m_Impl->Alipay) m_Impl->ApplyStatementFaults();
}
