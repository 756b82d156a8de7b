#include "secnet/Qorvcert.h"

#include "secnet/Qorvpemtext.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <cstdio>

namespace {

CQorvX509 ReadPemCert(std::string_view text) {
  CQorvBio bio = CQorvOssl::MemoryReader(text);
  return CQorvX509(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

CQorvX509 ReadLooseCert(std::string_view text) {
  std::string der;
  if (!CQorvPemText::DecodeBody(text, der) || der.size() > static_cast<size_t>(LONG_MAX))
    return nullptr;
  const auto* data = reinterpret_cast<const unsigned char*>(der.data());
  return CQorvX509(d2i_X509(nullptr, &data, static_cast<long>(der.size())));
}

std::string SerialToDecimal(const ASN1_INTEGER* serial) {
  if (!serial) return {};
  std::unique_ptr<BIGNUM, CQorvOsslFree> number(ASN1_INTEGER_to_BN(serial, nullptr));
  if (!number) return {};
  char* text = BN_bn2dec(number.get());
  if (!text) return {};
  std::string result(text);
  OPENSSL_free(text);
  return result;
}

// One value of a subject entry as UTF-8, control characters written as \xHH the way OpenSSL's
// one-line form writes them.
std::string EntryValueText(const ASN1_STRING* value) {
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) return {};
  std::string text;
  for (int i = 0; i < length; ++i) {
    const unsigned char c = utf8[i];
    if (c < 0x20 || c == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    } else {
      text += static_cast<char>(c);
    }
  }
  OPENSSL_free(utf8);
  return text;
}

}  // namespace

bool CQorvX509CertInfo::Load(std::string_view pemText) {
  m_Cert = ReadPemCert(pemText);
  if (!m_Cert) m_Cert = ReadLooseCert(pemText);
  ERR_clear_error();
  return m_Cert != nullptr;
}

CQorvEvpKey CQorvX509CertInfo::GetPublicKey() const {
  return CQorvEvpKey(m_Cert ? X509_get_pubkey(m_Cert.get()) : nullptr);
}

std::string CQorvX509CertInfo::GetSubjectLine() const {
  if (!m_Cert) return {};
  // X509_NAME_oneline would write every byte beyond ASCII as \xHH, which turns a Chinese owner
  // name into escapes that can never equal the name; the values are kept as UTF-8 instead.
  const X509_NAME* name = X509_get_subject_name(m_Cert.get());
  std::string line;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
    const char* shortName = nid == NID_undef ? nullptr : OBJ_nid2sn(nid);
    char oid[80] = {};
    if (!shortName) {
      OBJ_obj2txt(oid, sizeof oid, X509_NAME_ENTRY_get_object(entry), 1);
      shortName = oid;
    }
    line += '/';
    line += shortName;
    line += '=';
    line += EntryValueText(X509_NAME_ENTRY_get_data(entry));
  }
  return line;
}

std::string CQorvX509CertInfo::GetCommonName() const {
  if (!m_Cert) return {};
  const X509_NAME* name = X509_get_subject_name(m_Cert.get());
  int found = -1;
  for (int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1); at >= 0;
       at = X509_NAME_get_index_by_NID(name, NID_commonName, at))
    found = at;
  return found < 0 ? std::string()
                   : EntryValueText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, found)));
}

std::string CQorvX509CertInfo::GetOwnerName() const {
  const std::string line = GetSubjectLine();
  // Every "@" separates, so empty parts count.
  size_t first = line.find('@');
  if (first == std::string::npos) return {};
  const size_t second = line.find('@', first + 1);
  if (second == std::string::npos) return {};
  const size_t third = line.find('@', second + 1);
  return line.substr(second + 1,
                     third == std::string::npos ? std::string::npos : third - second - 1);
}

std::string CQorvX509CertInfo::GetSerialNo() const {
  return m_Cert ? SerialToDecimal(X509_get0_serialNumber(m_Cert.get())) : std::string();
}

void CQorvPkcs12Info::Reset() {
  m_PrivateKey.reset();
  m_PublicKey.reset();
  m_SubjectLine.clear();
  m_CommonName.clear();
  m_SerialNo.clear();
  m_CaCerts.clear();
}

X509* CQorvPkcs12Info::GetCaCert(int32_t index) const {
  return index >= 0 && index < GetCaCount() ? m_CaCerts[static_cast<size_t>(index)].get() : nullptr;
}

namespace {

struct CParsedPkcs12 {
  CQorvEvpKey key;
  CQorvX509 cert;
  STACK_OF(X509) * extras = nullptr;
  ~CParsedPkcs12() { sk_X509_pop_free(extras, X509_free); }
};

bool ParsePkcs12(std::string_view bytes, const char* password, CParsedPkcs12& parsed) {
  CQorvBio bio = CQorvOssl::MemoryReader(bytes);
  if (!bio) return false;
  std::unique_ptr<PKCS12, CQorvOsslFree> file(d2i_PKCS12_bio(bio.get(), nullptr));
  if (!file) return false;
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  const int result = PKCS12_parse(file.get(), password, &key, &cert, &parsed.extras);
  parsed.key.reset(key);
  parsed.cert.reset(cert);
  return result == 1;
}

}  // namespace

bool CQorvPkcs12Info::Open(std::string_view pkcs12Bytes, std::string_view passwordBytes) {
  Reset();
  std::string password(passwordBytes.substr(0, passwordBytes.find('\0')));
  CParsedPkcs12 parsed;
  bool parsedOk = ParsePkcs12(pkcs12Bytes, password.c_str(), parsed);
  if (!parsedOk && CQorvOssl::LoadLegacyProvider()) {
    // Files made by older tools protect their certificates with RC2 or RC4, which only the
    // legacy provider has.
    CParsedPkcs12 retry;
    if (ParsePkcs12(pkcs12Bytes, password.c_str(), retry)) {
      std::swap(parsed.key, retry.key);
      std::swap(parsed.cert, retry.cert);
      std::swap(parsed.extras, retry.extras);
      parsedOk = true;
    }
  }
  OPENSSL_cleanse(password.data(), password.size());
  ERR_clear_error();
  if (!parsedOk || !parsed.key || !parsed.cert) return false;
  CQorvEvpKey publicKey(X509_get_pubkey(parsed.cert.get()));
  if (!publicKey) return false;

  m_PrivateKey = std::move(parsed.key);
  m_PublicKey = std::move(publicKey);
  CQorvX509CertInfo info;
  info.Assign(std::move(parsed.cert));
  m_SubjectLine = info.GetSubjectLine();
  m_CommonName = info.GetCommonName();
  m_SerialNo = info.GetSerialNo();
  while (parsed.extras && sk_X509_num(parsed.extras) > 0)
    m_CaCerts.emplace_back(sk_X509_shift(parsed.extras));
  return true;
}

CQorvCertStore::CQorvCertStore() : m_Store(X509_STORE_new()) {}

bool CQorvCertStore::AddCert(const CQorvX509CertInfo& cert) {
  const bool added =
      m_Store && cert.IsLoaded() && X509_STORE_add_cert(m_Store.get(), cert.Get()) == 1;
  ERR_clear_error();
  return added;
}

bool CQorvCertStore::VerifyCert(const CQorvX509CertInfo& cert) const {
  if (!m_Store || !cert.IsLoaded()) return false;
  std::unique_ptr<X509_STORE_CTX, CQorvOsslFree> context(X509_STORE_CTX_new());
  const bool verified =
      context && X509_STORE_CTX_init(context.get(), m_Store.get(), cert.Get(), nullptr) == 1 &&
      X509_verify_cert(context.get()) == 1;
  ERR_clear_error();
  return verified;
}
