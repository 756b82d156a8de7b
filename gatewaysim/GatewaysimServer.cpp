#include "gatewaysim/GatewaysimServer.h"

#include "gatewaysim/GatewaysimAlipay.h"
#include "gatewaysim/GatewaysimCrypto.h"
#include "gatewaysim/GatewaysimEndpoints.h"
#include "gatewaysim/GatewaysimHttps.h"
#include "gatewaysim/GatewaysimOrders.h"
#include "gatewaysim/GatewaysimUnionpay.h"
#include "gatewaysim/GatewaysimWeixin.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
  std::unique_ptr<IGatewaysimHttps> Http;
  std::thread Thread;
  std::atomic<bool> Listened = false;  // set when the server loop has ended
  // 0 until Start binds the socket; not positive either when binding failed.
  int Port = 0;

  std::mutex Lock;
  std::condition_variable Wake;
  bool Stopping = false;           // guarded by Lock
  SGatewaysimFaults Faults;        // guarded by Lock
  unsigned long long Counted = 0;  // requests since the faults were set; guarded by Lock

  bool Configure(std::string& error);
  void Serve(const std::function<SGatewaysimReply(const SGatewaysimHttpRequest&)>& handler,
             const SGatewaysimHttpRequest& request, SGatewaysimHttpAnswer& answer);
  // Sleeps, but wakes at once when the server stops.
  void Pause(int milliseconds);
  // Hands the statement faults to the gateways; under Lock once the server runs.
  void ApplyStatementFaults();
};

namespace {

const char* Path(const char* key) {
  return GatewaysimEndpointPath(key);
}

// Gives the same 64 bytes on every call, three fixed ones and 61 computed ones, so a garbage reply
// can be recognised in a test. The mask wraps the values into a byte: i = 1 gives 48, while i = 7
// gives 270, which becomes 14.
std::string GarbageBytes() {
  std::string bytes = "\x1f\x8b\x08";
  for (int i = 0; i < 61; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xff);
  return bytes;
}

// The common name of the client certificate the connection presented, when the simulator's
// merchant authority issued it; empty otherwise.
std::string ClientName(const SGatewaysimHttpRequest& request) {
  if (request.ClientCertificate == nullptr) return {};
  return GatewaysimCrypto::CertificateCommonName(request.ClientCertificate);
}

}  // namespace

// Waiting releases Lock, so paused requests hold up neither each other nor Stop. The predicate is
// tested before the first wait, so a pause that begins after Stop has set the flag returns at
// once.
void CGatewaysimServer::SImpl::Pause(int milliseconds) {
  if (milliseconds <= 0) return;
  std::unique_lock guard(Lock);
  Wake.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return Stopping; });
}

void CGatewaysimServer::SImpl::Serve(
    const std::function<SGatewaysimReply(const SGatewaysimHttpRequest&)>& handler,
    const SGatewaysimHttpRequest& request, SGatewaysimHttpAnswer& answer) {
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
    answer.Drop = true;
    answer.Status = 500;
    return;
  }
  if (faults.GarbageEvery > 0 && count % static_cast<unsigned>(faults.GarbageEvery) == 0)
    reply.Body = GarbageBytes();
  answer.Status = 200;
  answer.ContentType = reply.ContentType;
  answer.Body = std::move(reply.Body);
}

// Uses both gateway objects without a null test, so it may run only after Configure has made them.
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
  const SGatewaysimHttpsApi* https = GatewaysimHttpsApi(error);
  if (https == nullptr) return false;
  SGatewaysimHttpsSetup setup;
  setup.ServerKey = Material.ServerKey();
  setup.ServerCertificate = Material.ServerCert();
  setup.ClientAuthority = Material.WeixinMerchantCa();
  setup.KeepAliveSeconds = Options.KeepAliveSeconds;
  setup.Verbose = Options.Verbose;
  setup.ServingThreads = Options.ServingThreads;
  Http = https->Make(setup, error);
  if (!Http) return false;

  const auto form = [this](SGatewaysimReply (*call)(SImpl&, const GatewaysimFields&)) {
    return [this, call](const SGatewaysimHttpRequest& request, SGatewaysimHttpAnswer& answer) {
      Serve([&](const SGatewaysimHttpRequest& r) { return call(*this, r.Fields); }, request,
            answer);
    };
  };
  const auto xml = [this](SGatewaysimReply (*call)(SImpl&, const std::string&)) {
    return [this, call](const SGatewaysimHttpRequest& request, SGatewaysimHttpAnswer& answer) {
      Serve([&](const SGatewaysimHttpRequest& r) { return call(*this, r.Body); }, request, answer);
    };
  };
  const auto alipay =
      form([](SImpl& s, const GatewaysimFields& f) { return s.Alipay->OpenApi(f); });
  Http->Route("POST", Path("AlipayPayInterfaceUrl"), alipay);
  Http->Route("GET", Path("AlipayPayInterfaceUrl"), alipay);
  const auto accountLog =
      form([](SImpl& s, const GatewaysimFields& f) { return s.Alipay->AccountLog(f); });
  Http->Route("POST", Path("AlipayBillInterfaceUrl"), accountLog);
  Http->Route("GET", Path("AlipayBillInterfaceUrl"), accountLog);
  Http->Route("GET", kGatewaysimAlipayBillFilePath,
              [this](const SGatewaysimHttpRequest& request, SGatewaysimHttpAnswer& answer) {
                Serve(
                    [&](const SGatewaysimHttpRequest& r) {
                      return Alipay->BillFile(GatewaysimField(r.Fields, "fileId"));
                    },
                    request, answer);
              });
  Http->Route("POST", Path("WeixinPayInterfaceUrl"),
              xml([](SImpl& s, const std::string& b) { return s.Weixin->Micropay(b); }));
  Http->Route("POST", Path("WeixinQueryOrderInterfaceUrl"),
              xml([](SImpl& s, const std::string& b) { return s.Weixin->OrderQuery(b); }));
  const auto secure =
      [this](SGatewaysimReply (*call)(SImpl&, const std::string&, const std::string&)) {
        return [this, call](const SGatewaysimHttpRequest& request, SGatewaysimHttpAnswer& answer) {
          Serve([&](const SGatewaysimHttpRequest& r) { return call(*this, r.Body, ClientName(r)); },
                request, answer);
        };
      };
  Http->Route("POST", Path("WeixinCancelOrderInterfaceUrl"),
              secure([](SImpl& s, const std::string& b, const std::string& c) {
                return s.Weixin->Reverse(b, c);
              }));
  Http->Route("POST", Path("WeixinRefundInterfaceUrl"),
              secure([](SImpl& s, const std::string& b, const std::string& c) {
                return s.Weixin->Refund(b, c);
              }));
  Http->Route("POST", Path("WeixinGetBillInterfaceUrl"),
              xml([](SImpl& s, const std::string& b) { return s.Weixin->DownloadBill(b); }));
  Http->Route("POST", Path("UnionpayPayInterfaceUrl"),
              form([](SImpl& s, const GatewaysimFields& f) { return s.Unionpay->BackTrans(f); }));
  Http->Route("POST", Path("UnionpayQueryOrderInterfaceUrl"),
              form([](SImpl& s, const GatewaysimFields& f) { return s.Unionpay->Query(f); }));
  Http->Route("POST", Path("UnionpayGetBillInterfaceUrl"),
              form([](SImpl& s, const GatewaysimFields& f) { return s.Unionpay->FileTrans(f); }));
  for (const char* portal :
       {"AlipayUserProfileUrl", "WeixinUserProfileUrl", "UnionpayUserProfileUrl"}) {
    const std::string name = portal;
    Http->Route("GET", Path(portal),
                [name](const SGatewaysimHttpRequest&, SGatewaysimHttpAnswer& answer) {
                  answer.ContentType = "text/html;charset=utf-8";
                  answer.Body = "<html><body><h1>Gateway simulator</h1><p>Merchant portal (" +
                                name + ")</p></body></html>";
                });
  }
  return true;
}

// An SImpl exists from the beginning, so Stop, IsRunning and Port can be called before Start.
CGatewaysimServer::CGatewaysimServer() : m_Impl(std::make_unique<SImpl>()) {}

CGatewaysimServer::~CGatewaysimServer() {
  // Destroying a thread that is still joinable would terminate the process, so the server thread
  // is joined first.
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
  impl.Port = impl.Http->Bind(options.Port);
  if (impl.Port <= 0) {
    error = "The simulator can not listen on 127.0.0.1:" + std::to_string(options.Port) + ".";
    return false;
  }
  impl.Alipay->SetBaseUrl(BaseUrl());
  if (!impl.Material.WriteDescription(impl.Port, error)) {
    impl.Http->Stop();
    return false;
  }
  impl.Thread = std::thread([&impl] {
    // A peer that goes away mid-reply must not end the process: the server threads (the pool
    // made inside listen inherits this mask) take a failed write as an error instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    impl.Http->Listen();
    impl.Listened = true;
  });
  // The HTTP server ignores a stop that comes before its loop runs, so Start returns only once
  // the loop runs (or has ended).
  while (!impl.Http->IsRunning() && !impl.Listened)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!impl.Http->IsRunning()) {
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
  impl.Http->Stop();
  impl.Thread.join();
}

bool CGatewaysimServer::IsRunning() const {
  // Stays true until Stop has joined the thread, even when the loop ended by itself.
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
  // Restarts the count, so with DropEvery at 2 the second request after this call is the first one
  // dropped.
  m_Impl->Counted = 0;
  // Before the first Start there are no gateways to tell. Faults set then do not carry over, as
  // Start takes them from its options.
  if (m_Impl->Alipay) m_Impl->ApplyStatementFaults();
}
