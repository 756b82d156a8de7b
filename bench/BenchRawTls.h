#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <string_view>

// The least a client can do to post over HTTPS: one kept TLS connection made with OpenSSL alone,
// a request written whole, and the reply read up to its Content-Length. The floor the pay call's
// transport is measured against; made again when the server ends the connection.
class CBenchRawTls {
 public:
  CBenchRawTls(std::string host, int port, const std::string& caFile);
  ~CBenchRawTls();
  CBenchRawTls(const CBenchRawTls&) = delete;
  CBenchRawTls& operator=(const CBenchRawTls&) = delete;

  // Posts `body` to `path` and sets `reply` to the reply's body.
  bool Post(std::string_view path, std::string_view contentType, std::string_view body,
            std::string& reply, std::string& error);

 private:
  bool Connect(std::string& error);
  void Close();
  bool Exchange(const std::string& request, std::string& reply, bool& serverClosed,
                std::string& error);

  struct CContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
  };
  struct CSslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };

  std::string m_Host;
  int m_Port;
  std::unique_ptr<SSL_CTX, CContextFree> m_Context;
  std::unique_ptr<SSL, CSslFree> m_Ssl;
  int m_Socket = -1;
};
