#pragma once

#include "secnet/Qorvossl.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One X.509 certificate, may be absent.
class CQorvX509CertInfo {
 public:
  CQorvX509CertInfo() = default;
  virtual ~CQorvX509CertInfo() = default;
  CQorvX509CertInfo(const CQorvX509CertInfo&) = delete;
  CQorvX509CertInfo& operator=(const CQorvX509CertInfo&) = delete;
  CQorvX509CertInfo(CQorvX509CertInfo&&) = default;
  CQorvX509CertInfo& operator=(CQorvX509CertInfo&&) = default;

  // Frees the old certificate and reads one PEM certificate from the text. A certificate pasted
  // loosely (bare Base64, blanks, odd line breaks) is re-wrapped first. True when one was read.
  bool Load(std::string_view pemText);
  // Takes ownership of an OpenSSL certificate (null makes it absent).
  void Assign(CQorvX509 cert) { m_Cert = std::move(cert); }
  void Clear() { m_Cert.reset(); }
  bool IsLoaded() const { return m_Cert != nullptr; }
  X509* Get() const { return m_Cert.get(); }

  // A new key from the certificate; null when absent.
  CQorvEvpKey GetPublicKey() const;
  // The subject in OpenSSL's one-line slash form ("/C=CN/O=Bank/CN=name"), with the values as
  // UTF-8 text and control characters as \xHH; empty when absent.
  std::string GetSubjectLine() const;
  // The value of the subject's (last) common name as UTF-8; empty when it has none.
  std::string GetCommonName() const;
  // The third "@"-separated part of the subject line; empty when there are fewer than three.
  std::string GetOwnerName() const;
  // The serial number in decimal; empty when absent.
  std::string GetSerialNo() const;

 private:
  CQorvX509 m_Cert;
};

// The contents of a PKCS#12 file.
class CQorvPkcs12Info {
 public:
  CQorvPkcs12Info() = default;
  virtual ~CQorvPkcs12Info() = default;
  CQorvPkcs12Info(const CQorvPkcs12Info&) = delete;
  CQorvPkcs12Info& operator=(const CQorvPkcs12Info&) = delete;

  // Opens DER PKCS#12 bytes with the password (bytes up to the first zero byte). True only when
  // the file parses with the password, holds a private key and a certificate with a public key.
  // Files protected with legacy algorithms (RC2, 3DES) open too.
  bool Open(std::string_view pkcs12Bytes, std::string_view passwordBytes);

  EVP_PKEY* GetPrivateKey() const { return m_PrivateKey.get(); }
  EVP_PKEY* GetPublicKey() const { return m_PublicKey.get(); }
  CQorvEvpKey TakePrivateKey() { return std::move(m_PrivateKey); }
  CQorvEvpKey TakePublicKey() { return std::move(m_PublicKey); }
  const std::string& GetSubjectLine() const { return m_SubjectLine; }
  const std::string& GetCommonName() const { return m_CommonName; }
  const std::string& GetSerialNo() const { return m_SerialNo; }
  int32_t GetCaCount() const { return static_cast<int32_t>(m_CaCerts.size()); }
  X509* GetCaCert(int32_t index) const;
  void FreeCaCerts() { m_CaCerts.clear(); }

 private:
  void Reset();

  CQorvEvpKey m_PrivateKey;
  CQorvEvpKey m_PublicKey;
  std::string m_SubjectLine;
  std::string m_CommonName;
  std::string m_SerialNo;
  std::vector<CQorvX509> m_CaCerts;
};

// A trust store for chain verification.
class CQorvCertStore {
 public:
  CQorvCertStore();
  virtual ~CQorvCertStore() = default;
  CQorvCertStore(const CQorvCertStore&) = delete;
  CQorvCertStore& operator=(const CQorvCertStore&) = delete;

  // Trusts the certificate (the store takes its own reference); false when it is absent.
  bool AddCert(const CQorvX509CertInfo& cert);
  // True only when the certificate chains up to the trusted certificates and is valid now.
  bool VerifyCert(const CQorvX509CertInfo& cert) const;

 private:
  CQorvX509Store m_Store;
};
