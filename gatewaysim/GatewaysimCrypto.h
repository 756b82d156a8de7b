#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The simulator's own cryptography over OpenSSL: digests, RSA signatures, Base64, keys,
// certificates and PKCS#12 files. It shares nothing with the till's gateway clients on purpose,
// so that a fault in one side's signing is not hidden by the same fault in the other.
namespace GatewaysimCrypto {

struct SKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct SCertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, SKeyDeleter>;
using CertPtr = std::unique_ptr<X509, SCertDeleter>;

enum class EDigest { Md5, Sha1, Sha256 };

// Standard alphabet with "=" padding, one line.
std::string Base64Encode(std::string_view bytes);
// Line breaks and blanks are skipped; false for any other character outside the alphabet.
bool Base64Decode(std::string_view text, std::string& bytes);

std::string DigestHex(EDigest digest, std::string_view data, bool upperCase);
std::string HmacSha256Hex(std::string_view key, std::string_view data, bool upperCase);

// Random material from the OpenSSL generator.
std::string RandomDigits(size_t count);
std::string RandomAlphanumeric(size_t count);
uint64_t RandomNumber();

KeyPtr GenerateRsaKey(int bits);
KeyPtr GenerateEcKey();
int KeyBits(const EVP_PKEY* key);
// PKCS#8 "PRIVATE KEY" and SubjectPublicKeyInfo "PUBLIC KEY" PEM with "\n" line ends.
std::string PrivateKeyPem(const EVP_PKEY* key);
std::string PublicKeyPem(const EVP_PKEY* key);
KeyPtr LoadPrivateKeyPem(std::string_view pem);
KeyPtr LoadPublicKeyPem(std::string_view pem);

// PKCS#1 v1.5 (or ECDSA) signature over `data`, Base64 as one line; empty on failure.
std::string SignBase64(EVP_PKEY* key, EDigest digest, std::string_view data);
bool VerifyBase64(EVP_PKEY* key, EDigest digest, std::string_view data,
                  std::string_view signatureBase64);

// What a new certificate says about itself. Subject entries are (short name, UTF-8 value).
struct SCertRequest {
  std::vector<std::pair<std::string, std::string>> Subject;
  bool IsCa = false;
  // "IP:127.0.0.1,DNS:localhost" and the like; empty for none.
  std::string SubjectAltName;
  int Days = 3650;
};

// Issues a certificate for `subjectKey`, signed by `issuerKey` as `issuer` (nullptr issuer:
// self-signed). Serials are random positive 64-bit numbers.
CertPtr IssueCertificate(const SCertRequest& request, EVP_PKEY* subjectKey, X509* issuer,
                         EVP_PKEY* issuerKey);
// PEM with "\r\n" line ends when `crlf`, else "\n".
std::string CertificatePem(X509* cert, bool crlf);
CertPtr LoadCertificatePem(std::string_view pem);
std::string CertificateSerialDecimal(X509* cert);
// The value of the subject's common name as UTF-8.
std::string CertificateCommonName(X509* cert);
// True when `cert` chains to `root` through `middle` at the current time.
bool VerifyChain(X509* cert, X509* middle, X509* root);

// DER PKCS#12 holding the key, its certificate and the chain; empty on failure.
std::string MakePkcs12(EVP_PKEY* key, X509* cert, const std::vector<X509*>& chain,
                       const std::string& password, const std::string& friendlyName);
// Opens DER PKCS#12 bytes; false on a wrong password or unreadable bytes.
bool OpenPkcs12(std::string_view der, const std::string& password, KeyPtr& key, CertPtr& cert);

}  // namespace GatewaysimCrypto
