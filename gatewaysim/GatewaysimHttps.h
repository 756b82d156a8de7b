#pragma once

#include "gatewaysim/GatewaysimReply.h"

#include <openssl/x509.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The simulator's HTTPS listener on 127.0.0.1, from the module that links the HTTP server
// library and libssl (foundation/Qorvmodule.h): a till that does not train never loads them.

struct SGatewaysimHttpRequest {
  std::string Method;
  std::string Path;
  std::string Body;
  // The query string, a URL-encoded body and multipart parts; the first value of a name counts.
  GatewaysimFields Fields;
  // The client certificate the connection presented, when the trusted authority issued it; null
  // otherwise. Valid while the request is handled.
  X509* ClientCertificate = nullptr;
};

struct SGatewaysimHttpAnswer {
  int Status = 200;
  std::string ContentType;
  std::string Body;
  // Closes the connection without a reply.
  bool Drop = false;
};

struct SGatewaysimHttpsSetup {
  // Owned by the caller; they must outlive the listener.
  EVP_PKEY* ServerKey = nullptr;
  X509* ServerCertificate = nullptr;
  // The authority whose client certificates are asked for and trusted.
  X509* ClientAuthority = nullptr;
  int KeepAliveSeconds = 5;
  // Writes one line per request to standard error.
  bool Verbose = false;
  // Threads that serve connections; 0: the library's own count.
  int ServingThreads = 0;
};

using CGatewaysimHttpHandler =
    std::function<void(const SGatewaysimHttpRequest& request, SGatewaysimHttpAnswer& answer)>;

// Routes are added before the listener runs; Stop may come from any thread but a handler.
class IGatewaysimHttps {
 public:
  virtual ~IGatewaysimHttps() = default;
  // `method` is "GET" or "POST".
  virtual void Route(const char* method, const std::string& path,
                     CGatewaysimHttpHandler handler) = 0;
  // The port bound on 127.0.0.1, any free one for 0; -1 when it cannot be bound.
  virtual int Bind(int port) = 0;
  // Serves until Stop; the handlers run on threads of the listener.
  virtual void Listen() = 0;
  virtual bool IsRunning() const = 0;
  virtual void Stop() = 0;
};

struct SGatewaysimHttpsApi {
  std::size_t Size;
  // Null with the reason when the TLS context cannot be set up.
  std::unique_ptr<IGatewaysimHttps> (*Make)(const SGatewaysimHttpsSetup& setup, std::string& error);
};

// The module's file beside the executable.
inline constexpr const char* kGatewaysimHttpsModule = "libtillora_gatewaysim_https.so";

// The listener's maker; null with the reason when the module cannot be loaded.
const SGatewaysimHttpsApi* GatewaysimHttpsApi(std::string& error);
