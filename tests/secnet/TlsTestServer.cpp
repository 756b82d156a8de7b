#include "tests/secnet/TlsTestServer.h"

#include "foundation/Qorvstrings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <stdexcept>

std::string CTestRequest::Header(const std::string& name) const {
  size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const size_t end = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, end - at - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && CQorvStrings::SameTextAscii(line.substr(0, colon), name))
      return CQorvStrings::Trim(line.substr(colon + 1));
    at = end;
  }
  return {};
}

CTestReply CTestReply::Ok(const std::string& body, const std::string& contentType) {
  return {"HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
          false, false};
}

CTlsTestServer::CTlsTestServer(X509* cert, EVP_PKEY* key, Handler handler, bool speakTls)
    : m_Handler(std::move(handler)), m_SpeakTls(speakTls) {
  // A client that hangs up while the server writes must not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  m_Context.reset(SSL_CTX_new(TLS_server_method()));
  if (!m_Context || SSL_CTX_use_certificate(m_Context.get(), cert) != 1 ||
      SSL_CTX_use_PrivateKey(m_Context.get(), key) != 1)
    throw std::runtime_error("test server: TLS context");
  m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (m_Listener < 0 || ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(m_Listener, 16) != 0 ||
      ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("test server: socket");
  m_Port = ntohs(address.sin_port);
  m_Acceptor = std::thread([this] { AcceptLoop(); });
}

CTlsTestServer::~CTlsTestServer() {
  m_Stopping = true;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (const int socket : m_Sockets) ::shutdown(socket, SHUT_RDWR);
  }
  m_Stopped.notify_all();
  m_Acceptor.join();
  for (std::thread& worker : m_Workers) worker.join();
  for (const int socket : m_Sockets) ::close(socket);
  ::close(m_Listener);
}

std::string CTlsTestServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<CTestRequest> CTlsTestServer::Requests() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Requests;
}

void CTlsTestServer::AcceptLoop() {
  while (!m_Stopping) {
    pollfd waiting{m_Listener, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int socket = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    const int connection = ++m_Connections;
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Sockets.push_back(socket);
    m_Workers.emplace_back([this, socket, connection] { Serve(socket, connection); });
  }
}

void CTlsTestServer::WaitForStop() {
  std::unique_lock<std::mutex> guard(m_Lock);
  m_Stopped.wait(guard, [this] { return m_Stopping.load(); });
}

bool CTlsTestServer::ReadUntil(SSL* ssl, std::string& pending, size_t size) {
  char buffer[16384];
  while (pending.size() < size) {
    const int read = SSL_read(ssl, buffer, sizeof buffer);
    if (read <= 0) return false;
    pending.append(buffer, static_cast<size_t>(read));
  }
  return true;
}

size_t CTlsTestServer::ReadLine(SSL* ssl, std::string& pending, size_t from) {
  size_t end;
  while ((end = pending.find("\r\n", from)) == std::string::npos) {
    if (!ReadUntil(ssl, pending, pending.size() + 1)) return std::string::npos;
  }
  return end;
}

bool CTlsTestServer::ReadRequest(SSL* ssl, std::string& pending, CTestRequest& request) {
  size_t headEnd = std::string::npos;
  while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
    if (!ReadUntil(ssl, pending, pending.size() + 1)) return false;
  }
  request.head = pending.substr(0, headEnd + 2);
  pending.erase(0, headEnd + 4);
  if (CQorvStrings::SameTextAscii(request.Header("Transfer-Encoding"), "chunked")) {
    // Chunks: a hexadecimal size line, the bytes and CR LF; size 0 and CR LF end the body.
    while (true) {
      const size_t lineEnd = ReadLine(ssl, pending, 0);
      if (lineEnd == std::string::npos) return false;
      const size_t size = std::stoul(pending.substr(0, lineEnd), nullptr, 16);
      if (!ReadUntil(ssl, pending, lineEnd + 2 + size + 2)) return false;
      request.body += pending.substr(lineEnd + 2, size);
      pending.erase(0, lineEnd + 2 + size + 2);
      if (size == 0) return true;
    }
  }
  const size_t length =
      static_cast<size_t>(CQorvStrings::TextToInt64(request.Header("Content-Length"), 0));
  if (!ReadUntil(ssl, pending, length)) return false;
  request.body = pending.substr(0, length);
  pending.erase(0, length);
  return true;
}

void CTlsTestServer::Serve(int socket, int connection) {
  // The socket is only shut down here and closed by the destructor, so that its number cannot
  // be reused by another socket of the process while the server may still shut it down.
  if (!m_SpeakTls) {
    WaitForStop();
    return;
  }
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(m_Context.get()), SSL_free);
  SSL_set_fd(ssl.get(), socket);
  std::string pending;
  if (SSL_accept(ssl.get()) == 1) {
    for (int index = 1;; ++index) {
      CTestRequest request;
      if (!ReadRequest(ssl.get(), pending, request)) break;
      request.connection = connection;
      request.index = index;
      {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Requests.push_back(request);
      }
      const CTestReply reply = m_Handler(request);
      if (!reply.bytes.empty())
        SSL_write(ssl.get(), reply.bytes.data(), static_cast<int>(reply.bytes.size()));
      if (reply.stall) WaitForStop();
      if (reply.close || reply.stall) break;
    }
    SSL_shutdown(ssl.get());
  }
  ::shutdown(socket, SHUT_RDWR);
}
