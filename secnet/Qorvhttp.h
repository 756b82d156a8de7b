#pragma once

#include "foundation/Qorvsystem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CQorvKeyValueContainer;
class CQorvStream;

// How a client reaches servers: directly (proxy variables of the environment are not used), and
// always verified: the server's certificate must chain to a trusted authority and name the host
// of the address.
struct CQorvHttpSettings {
  // A PEM file of the authorities trusted for servers; empty: the system's trust store.
  std::string CaFile;
  // Connecting, the TLS handshake included, must finish within this time.
  long ConnectTimeoutMs = 15000;
  // A transfer during which not one byte moves for this long is abandoned.
  long StallTimeoutSeconds = 30;
  // Values of fields with these names (A to Z in any case) never reach the traffic log.
  std::vector<std::string> SecretNames = {
      "password",     "passwd",         "pwd", "secret",      "client_secret", "token",
      "access_token", "app_auth_token", "key", "private_key", "api_key"};
};

enum class EQorvWorkMode { Read, Write };

// A blocking HTTP/1.1 client over one kept-alive connection. A call that fails on a connection
// kept from an earlier call within 1000 ms is sent once more on a fresh connection. Failures
// are false plus a translated message; nothing throws. One thread at a time uses a client;
// only Cancel may be called from another thread.
class CQorvHttpClient {
 public:
  using WorkBeginHook = std::function<void(EQorvWorkMode mode, int64_t countMax)>;
  using WorkHook = std::function<void(EQorvWorkMode mode, int64_t count)>;
  using WorkEndHook = std::function<void(EQorvWorkMode mode)>;

  // `useSsl` allows https addresses besides http ones.
  explicit CQorvHttpClient(bool useSsl, CQorvHttpSettings settings = {},
                           const IQorvClock& clock = QorvSystemClock());
  virtual ~CQorvHttpClient();
  CQorvHttpClient(const CQorvHttpClient&) = delete;
  CQorvHttpClient& operator=(const CQorvHttpClient&) = delete;

  // Logs the address, the request body and the reply body, secrets hidden.
  void SetLogTraffic(bool on) { m_LogTraffic = on; }
  bool GetLogTraffic() const { return m_LogTraffic; }
  void SetUrl(std::string_view url) { m_Url = url; }
  const std::string& GetUrl() const { return m_Url; }

  // Makes the connection object on first use: TLS variant 0 allows TLS 1.2 or later, 1 allows
  // TLS 1.1 or later (the system's TLS policy may still raise the floor).
  bool Prepare(int tlsVariant, std::string& error);
  // Posts the fields as multipart/form-data in the container's order, each a text/plain
  // UTF-8 part with the transfer encoding 0 "7bit", 2 "quoted-printable", 3 "binary",
  // 4 "base64", otherwise "8bit". The reply replaces the contents of `response`.
  bool PostForm(int transferEncoding, CQorvKeyValueContainer& fields, std::string& error,
                CQorvStream& response);
  // Posts the body with Content-Type `contentType` + "; charset=" + `charset`.
  bool PostBody(std::string_view contentType, std::string_view charset, std::string& error,
                CQorvStream& response, std::string_view body);
  bool Get(CQorvStream& response, std::string& error);
  // Gets the address into `sink`, chunk by chunk as it arrives, without keeping the reply; a
  // sink that answers false ends the transfer with an error. Never sent twice.
  using Sink = std::function<bool(std::string_view bytes)>;
  bool GetInto(const Sink& sink, std::string& error);
  // Presents this client certificate (DER PKCS#12 and its password) to servers that ask for
  // one, from the next call on; empty bytes present none. A kept connection made with other
  // credentials is not reused.
  void SetClientCertificate(std::string_view pkcs12, std::string_view password);
  // Closes the connection; the next call connects again.
  void Disconnect();
  // Makes the running transfer (or the next one, when none runs) end with an error.
  void Cancel() { m_Cancelled = true; }

  // Transfer progress: a begin, steps and an end for the request body (Write) and for the
  // reply (Read). Ignored before Prepare made the connection object.
  void SetWorkBeginHook(WorkBeginHook hook);
  void SetWorkHook(WorkHook hook);
  void SetWorkEndHook(WorkEndHook hook);

 private:
  class CTransfer;
  struct CHandleFree {
    void operator()(void* handle) const;
  };
  struct CShareFree {
    void operator()(void* share) const;
  };

  bool MakeHandle(std::string& error);
  bool Transfer(CTransfer& transfer, CQorvStream& reply, std::string& error);
  int Attempt(CTransfer& transfer, CQorvStream& reply);
  bool CheckBeforeCall(std::string& error) const;
  int ApplyClientCertificate(void* handle) const;
  void LogTraffic(std::string_view key, std::string_view text) const;

  const bool m_UseSsl;
  const CQorvHttpSettings m_Settings;
  const IQorvClock& m_Clock;
  bool m_LogTraffic = false;
  std::string m_Url;
  std::string m_ClientPkcs12;
  std::string m_ClientPassword;
  int m_TlsVariant = 0;
  std::unique_ptr<void, CShareFree> m_Share;
  std::unique_ptr<void, CHandleFree> m_Handle;
  bool m_ConnectionOpen = false;
  char m_ErrorBuffer[256] = {};
  std::atomic<bool> m_Cancelled{false};
  WorkBeginHook m_WorkBegin;
  WorkHook m_Work;
  WorkEndHook m_WorkEnd;
};
