#include "bench/BenchRawTls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/x509v3.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace {

// The value of header `name` in `head` (the status line and headers), or empty.
std::string_view HeaderValue(std::string_view head, std::string_view name) {
  size_t line = head.find("\r\n");
  while (line != std::string_view::npos && line + 2 < head.size()) {
    const size_t start = line + 2;
    const size_t end = head.find("\r\n", start);
    const std::string_view field = head.substr(start, end - start);
    if (field.size() > name.size() && field[name.size()] == ':' &&
        ::strncasecmp(field.data(), name.data(), name.size()) == 0) {
      std::string_view value = field.substr(name.size() + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return value;
    }
    line = end;
  }
  return {};
}

}  // namespace

CBenchRawTls::CBenchRawTls(std::string host, int port, const std::string& caFile)
    : m_Host(std::move(host)), m_Port(port), m_Context(SSL_CTX_new(TLS_client_method())) {
  if (!m_Context) return;
  SSL_CTX_set_verify(m_Context.get(), SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_load_verify_locations(m_Context.get(), caFile.c_str(), nullptr) != 1)
    m_Context.reset();
}

CBenchRawTls::~CBenchRawTls() {
  Close();
}

void CBenchRawTls::Close() {
  if (m_Ssl) SSL_shutdown(m_Ssl.get());
  m_Ssl.reset();
  if (m_Socket >= 0) ::close(m_Socket);
  m_Socket = -1;
}

bool CBenchRawTls::Connect(std::string& error) {
  Close();
  if (!m_Context) {
    error = "no TLS context (CA file?)";
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(m_Port));
  m_Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (m_Socket < 0 || ::inet_pton(AF_INET, m_Host.c_str(), &address.sin_addr) != 1 ||
      ::setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
      ::connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = "cannot connect to " + m_Host;
    return false;
  }
  m_Ssl.reset(SSL_new(m_Context.get()));
  if (!m_Ssl || SSL_set1_host(m_Ssl.get(), m_Host.c_str()) != 1 ||
      SSL_set_fd(m_Ssl.get(), m_Socket) != 1 || SSL_connect(m_Ssl.get()) != 1) {
    error = "TLS handshake failed";
    return false;
  }
  return true;
}

bool CBenchRawTls::Post(std::string_view path, std::string_view contentType, std::string_view body,
                        std::string& reply, std::string& error) {
  std::string request;
  request.reserve(body.size() + 256);
  request.append("POST ").append(path).append(" HTTP/1.1\r\nHost: ").append(m_Host);
  request.append(":").append(std::to_string(m_Port));
  request.append("\r\nConnection: keep-alive\r\nContent-Type: ").append(contentType);
  request.append("\r\nContent-Length: ").append(std::to_string(body.size())).append("\r\n\r\n");
  request.append(body);
  bool serverClosed = false;
  // A kept connection the server has dropped fails at once: made again, the request is sent
  // once more.
  bool sent = m_Ssl && Exchange(request, reply, serverClosed, error);
  if (!sent) sent = Connect(error) && Exchange(request, reply, serverClosed, error);
  if (serverClosed) Close();
  return sent;
}

bool CBenchRawTls::Exchange(const std::string& request, std::string& reply, bool& serverClosed,
                            std::string& error) {
  if (SSL_write(m_Ssl.get(), request.data(), static_cast<int>(request.size())) !=
      static_cast<int>(request.size())) {
    error = "write failed";
    return false;
  }
  std::string received;
  char buffer[16384];
  size_t headEnd = std::string::npos;
  size_t length = 0;
  while (headEnd == std::string::npos || received.size() < headEnd + 4 + length) {
    const int count = SSL_read(m_Ssl.get(), buffer, sizeof buffer);
    if (count <= 0) {
      error = "read failed";
      return false;
    }
    received.append(buffer, static_cast<size_t>(count));
    if (headEnd != std::string::npos) continue;
    headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string::npos) continue;
    const std::string_view head(received.data(), headEnd);
    length = std::strtoul(std::string(HeaderValue(head, "Content-Length")).c_str(), nullptr, 10);
    const std::string_view connection = HeaderValue(head, "Connection");
    serverClosed = connection.size() >= 5 && ::strncasecmp(connection.data(), "close", 5) == 0;
  }
  reply.assign(received, headEnd + 4, length);
  return true;
}
