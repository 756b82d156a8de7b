#pragma once

#include "secnet/Qorvossl.h"

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One request as the test server received it.
struct CTestRequest {
  std::string head;  // request line and header lines, as sent
  std::string body;
  int connection = 0;  // 1 for the first connection accepted, ...
  int index = 0;       // 1 for the first request on its connection, ...

  std::string RequestLine() const { return head.substr(0, head.find("\r\n")); }
  // The value of a header (name in any case); empty when missing.
  std::string Header(const std::string& name) const;
};

// What the server does with a request.
struct CTestReply {
  std::string bytes;   // sent as they are (status line, headers, body)
  bool close = false;  // close the connection after sending
  bool stall = false;  // send the bytes, then send nothing more until the server stops

  static CTestReply Ok(const std::string& body, const std::string& contentType = "text/plain");
};

// A small HTTPS server on 127.0.0.1 for the client tests: one thread per connection, requests
// read by Content-Length, replies scripted by the handler. With `speakTls` false it accepts
// connections and never answers, not even the TLS handshake.
class CTlsTestServer {
 public:
  using Handler = std::function<CTestReply(const CTestRequest&)>;

  CTlsTestServer(X509* cert, EVP_PKEY* key, Handler handler, bool speakTls = true);
  ~CTlsTestServer();
  CTlsTestServer(const CTlsTestServer&) = delete;
  CTlsTestServer& operator=(const CTlsTestServer&) = delete;

  std::string Url(const std::string& path = "/") const;
  std::vector<CTestRequest> Requests() const;
  int Connections() const { return m_Connections; }

 private:
  void AcceptLoop();
  void Serve(int socket, int connection);
  bool ReadRequest(SSL* ssl, std::string& pending, CTestRequest& request);
  // Reads until `pending` holds at least `size` bytes; false when the connection ends first.
  static bool ReadUntil(SSL* ssl, std::string& pending, size_t size);
  // The position of the next CR LF at or after `from`; npos when the connection ends first.
  static size_t ReadLine(SSL* ssl, std::string& pending, size_t from);
  void WaitForStop();

  Handler m_Handler;
  const bool m_SpeakTls;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> m_Context{nullptr, SSL_CTX_free};
  int m_Listener = -1;
  int m_Port = 0;
  std::atomic<bool> m_Stopping{false};
  std::atomic<int> m_Connections{0};
  mutable std::mutex m_Lock;
  std::condition_variable m_Stopped;
  std::vector<CTestRequest> m_Requests;
  std::vector<int> m_Sockets;
  std::vector<std::thread> m_Workers;
  std::thread m_Acceptor;
};
