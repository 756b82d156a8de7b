#pragma once

#include "secnet/Qorvossl.h"

#include <string>
#include <utility>
#include <vector>

// Keys and certificates made at run time for the tests; nothing private is ever committed.
namespace TestPki {

// A new RSA key; the same size is made once per process and shared (generation is slow).
EVP_PKEY* SharedRsaKey(int bits, int which);
CQorvEvpKey MakeEcKey();

std::string PrivatePkcs8Pem(EVP_PKEY* key);
std::string PrivatePkcs1Pem(EVP_PKEY* key);
std::string EncryptedPkcs8Pem(EVP_PKEY* key, const std::string& password);
std::string PublicPem(EVP_PKEY* key);
std::string PublicPkcs1Pem(EVP_PKEY* key);

struct CertPlan {
  std::vector<std::pair<std::string, std::string>> subject;  // short name, UTF-8 value
  std::string serialDecimal = "1";
  EVP_PKEY* key = nullptr;        // the certificate's key
  X509* issuer = nullptr;         // null: self-signed
  EVP_PKEY* issuerKey = nullptr;  // null: self-signed
  bool isCa = false;
  std::vector<std::string> dnsNames;
  std::vector<std::string> ipAddresses;
  long notBeforeDays = -1;
  long notAfterDays = 30;
};
CQorvX509 MakeCert(const CertPlan& plan);
// A self-signed authority.
CQorvX509 MakeRootCert(const std::string& commonName, EVP_PKEY* key);
std::string CertPem(X509* cert);
std::string CertDer(X509* cert);

// A PKCS#12 file; `legacy` protects the certificates with RC2-40 and the key with 3DES and
// SHA-1, as older tools do.
std::string MakePkcs12(EVP_PKEY* key, X509* cert, const std::vector<X509*>& extras,
                       const std::string& password, bool legacy);

// A test authority, and a server certificate from it for 127.0.0.1 and localhost.
struct CServerPki {
  CQorvX509 caCert;
  CQorvX509 serverCert;
  std::string caPem;
};
const CServerPki& SharedServerPki();

}  // namespace TestPki
