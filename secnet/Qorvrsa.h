#pragma once

#include "secnet/Qorvcert.h"
#include "secnet/Qorvossl.h"

#include <string>
#include <string_view>

// The key material of one payment gateway and the signing, verifying and digest work of the
// gateway protocols: RSA PKCS#1 v1.5 signatures over SHA-1 or SHA-256, as one-line Base64.
// Keys are RSA keys only. Used by one thread at a time.
class CQorvRSACrypt {
 public:
  CQorvRSACrypt() = default;
  virtual ~CQorvRSACrypt() = default;
  CQorvRSACrypt(const CQorvRSACrypt&) = delete;
  CQorvRSACrypt& operator=(const CQorvRSACrypt&) = delete;

  void ClearLocalPublicKey() { m_LocalPublicKey.reset(); }
  void ClearLocalPrivateKey() { m_LocalPrivateKey.reset(); }
  void ClearRemotePublicKey() { m_RemotePublicKey.reset(); }

  // Replace the key from text: a PEM public key ("PUBLIC KEY" or "RSA PUBLIC KEY") or a PEM
  // certificate (its public key is taken), also in the loose forms of CQorvPemText. A failure
  // leaves the slot absent.
  bool LoadLocalPublicKey(std::string_view pem);
  bool LoadRemotePublicKey(std::string_view pem);
  // A PKCS#1 ("RSA PRIVATE KEY") or PKCS#8 ("PRIVATE KEY") private key, unencrypted, also in the
  // loose forms; an encrypted key fails (no password is ever asked for).
  bool LoadLocalPrivateKey(std::string_view pem);
  // Opens PKCS#12 bytes with the password. On success the local private key, the local public
  // key (from the certificate) and the decimal serial number come from the file; on failure both
  // local keys and the serial number are absent.
  bool LoadSignCert(std::string_view pkcs12, std::string_view password);

  // Signs "Test Key Pairs Sign Data" with the local private key and verifies it with the local
  // public key (SHA-1); false with one of four messages.
  bool TestKeyPair(std::string& error) const;

  // Signs the bytes with the local private key; `signature` is one-line Base64.
  bool Sign(EQorvDigest digest, std::string_view text, std::string& signature) const;
  // The raw signature bytes.
  bool SignBytes(EQorvDigest digest, std::string_view data, std::string& signature) const;
  // Verifies a Base64 signature over the bytes with the remote public key.
  bool VerifyBase64(EQorvDigest digest, std::string_view text, std::string_view signature) const;
  // Verifies raw signature bytes with the given key (false when it is null).
  static bool VerifyBytes(EVP_PKEY* key, EQorvDigest digest, std::string_view data,
                          std::string_view signature);
  // Two hexadecimal digits per digest byte, upper case unless `lowerCase`; empty on failure.
  static std::string DigestHex(EQorvDigest digest, std::string_view data, bool lowerCase);

  // A new RSA key of `bits` bits (exponent 65537): the private key as PEM "PRIVATE KEY"
  // (PKCS#8, unencrypted) and the public key as PEM "PUBLIC KEY".
  static bool GenerateKeyPair(int bits, std::string& privatePem, std::string& publicPem);

  // User text to PEM (CQorvPemText): private keys are labelled "RSA PRIVATE KEY" when the text
  // holds "BEGIN RSA", else "PRIVATE KEY"; public keys "CERTIFICATE" when it holds
  // "BEGIN CERTIFICATE", "RSA PUBLIC KEY" when it holds "BEGIN RSA PUBLIC KEY", else
  // "PUBLIC KEY". An empty body still gives the header and footer; the result is then false.
  static bool NormalizePublicKeyText(std::string_view text, std::string& pem);
  static bool NormalizePrivateKeyText(std::string_view text, std::string& pem);

  EVP_PKEY* GetLocalPublicKey() const { return m_LocalPublicKey.get(); }
  EVP_PKEY* GetLocalPrivateKey() const { return m_LocalPrivateKey.get(); }
  EVP_PKEY* GetRemotePublicKey() const { return m_RemotePublicKey.get(); }
  const std::string& GetCertSerialNo() const { return m_CertSerialNo; }
  CQorvX509CertInfo& RootCert() { return m_RootCert; }
  CQorvX509CertInfo& MiddleCert() { return m_MiddleCert; }
  const CQorvX509CertInfo& RootCert() const { return m_RootCert; }
  const CQorvX509CertInfo& MiddleCert() const { return m_MiddleCert; }

 private:
  CQorvEvpKey m_LocalPublicKey;
  CQorvEvpKey m_LocalPrivateKey;
  CQorvEvpKey m_RemotePublicKey;
  std::string m_CertSerialNo;
  CQorvX509CertInfo m_RootCert;
  CQorvX509CertInfo m_MiddleCert;
};
