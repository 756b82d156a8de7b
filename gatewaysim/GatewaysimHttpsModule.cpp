// The module libtillora_gatewaysim_https.so (foundation/Qorvmodule.h): the simulator's HTTPS
// listener over the HTTP server library and libssl.
#include "foundation/Qorvmodule.h"
#include "gatewaysim/GatewaysimHttps.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cstdio>
#include <utility>

namespace {

struct SCertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

SGatewaysimHttpRequest RequestOf(const httplib::Request& request,
                                 std::unique_ptr<X509, SCertificateFree>& client) {
  SGatewaysimHttpRequest taken;
  taken.Method = request.method;
  taken.Path = request.path;
  taken.Body = request.body;
  for (const auto& [name, value] : request.params) taken.Fields.emplace(name, value);
  for (const auto& [name, part] : request.files) taken.Fields.emplace(name, part.content);
  if (request.ssl != nullptr) {
    client.reset(SSL_get1_peer_certificate(request.ssl));
    if (client && SSL_get_verify_result(request.ssl) != X509_V_OK) client.reset();
  }
  taken.ClientCertificate = client.get();
  return taken;
}

class CGatewaysimHttps final : public IGatewaysimHttps {
 public:
  explicit CGatewaysimHttps(const SGatewaysimHttpsSetup& setup)
      : m_Server([setup](SSL_CTX& context) {
          // A client certificate is asked for, not required: only the WeChat Pay "/secapi/"
          // calls need one, and one the merchant authority did not issue ends the handshake.
          // Verifying peers, a server resumes sessions only within a named context.
          static const unsigned char kSessionContext[] = "tillora-gatewaysim";
          SSL_CTX_set_verify(&context, SSL_VERIFY_PEER, nullptr);
          return SSL_CTX_set_session_id_context(&context, kSessionContext,
                                                sizeof kSessionContext - 1) == 1 &&
                 SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION) == 1 &&
                 SSL_CTX_use_certificate(&context, setup.ServerCertificate) == 1 &&
                 SSL_CTX_use_PrivateKey(&context, setup.ServerKey) == 1 &&
                 SSL_CTX_check_private_key(&context) == 1 &&
                 X509_STORE_add_cert(SSL_CTX_get_cert_store(&context), setup.ClientAuthority) ==
                     1 &&
                 SSL_CTX_add_client_CA(&context, setup.ClientAuthority) == 1;
        }) {
    // Headers and body go out in separate writes; without this each reply waits for a delayed
    // ACK.
    m_Server.set_tcp_nodelay(true);
    if (setup.ServingThreads > 0) {
      const auto threads = static_cast<size_t>(setup.ServingThreads);
      // The server takes the queue over and frees it.
      m_Server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    }
    m_Server.set_keep_alive_max_count(100);
    m_Server.set_keep_alive_timeout(setup.KeepAliveSeconds);
    if (setup.Verbose)
      m_Server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::fprintf(stderr, "%s %s -> %d, %zu bytes\n", request.method.c_str(),
                     request.path.c_str(), response.status, response.body.size());
      });
  }

  bool IsValid() const { return m_Server.is_valid(); }

  void Route(const char* method, const std::string& path, CGatewaysimHttpHandler handler) override {
    auto serve = [handler = std::move(handler)](const httplib::Request& request,
                                                httplib::Response& response) {
      std::unique_ptr<X509, SCertificateFree> client;
      SGatewaysimHttpAnswer answer;
      handler(RequestOf(request, client), answer);
      // Closes the connection under the request; the server's own write then fails.
      if (answer.Drop && request.ssl != nullptr) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
      response.status = answer.Status;
      if (!answer.Drop) response.set_content(answer.Body, answer.ContentType.c_str());
    };
    if (std::string_view(method) == "GET")
      m_Server.Get(path, std::move(serve));
    else
      m_Server.Post(path, std::move(serve));
  }

  int Bind(int port) override {
    if (port <= 0) return m_Server.bind_to_any_port("127.0.0.1");
    return m_Server.bind_to_port("127.0.0.1", port) ? port : -1;
  }

  void Listen() override { m_Server.listen_after_bind(); }
  bool IsRunning() const override { return m_Server.is_running(); }
  void Stop() override { m_Server.stop(); }

 private:
  httplib::SSLServer m_Server;
};

std::unique_ptr<IGatewaysimHttps> Make(const SGatewaysimHttpsSetup& setup, std::string& error) {
  auto server = std::make_unique<CGatewaysimHttps>(setup);
  if (server->IsValid()) return server;
  error = "The TLS context of the simulator can not be set up.";
  return nullptr;
}

}  // namespace

const void* QorvModuleEntry() {
  static const SGatewaysimHttpsApi api{.Size = sizeof(SGatewaysimHttpsApi), .Make = &Make};
  return &api;
}
