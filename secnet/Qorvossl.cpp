#include "secnet/Qorvossl.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <climits>

void CQorvOsslFree::operator()(EVP_PKEY* key) const {
  EVP_PKEY_free(key);
}
void CQorvOsslFree::operator()(X509* cert) const {
  X509_free(cert);
}
void CQorvOsslFree::operator()(BIO* bio) const {
  BIO_free_all(bio);
}
void CQorvOsslFree::operator()(EVP_MD_CTX* context) const {
  EVP_MD_CTX_free(context);
}
void CQorvOsslFree::operator()(EVP_PKEY_CTX* context) const {
  EVP_PKEY_CTX_free(context);
}
void CQorvOsslFree::operator()(X509_STORE* store) const {
  X509_STORE_free(store);
}
void CQorvOsslFree::operator()(X509_STORE_CTX* context) const {
  X509_STORE_CTX_free(context);
}
void CQorvOsslFree::operator()(PKCS12* file) const {
  PKCS12_free(file);
}
void CQorvOsslFree::operator()(OSSL_DECODER_CTX* context) const {
  OSSL_DECODER_CTX_free(context);
}
void CQorvOsslFree::operator()(BIGNUM* number) const {
  BN_free(number);
}

namespace {

// Once any provider is loaded explicitly the default one is no longer loaded implicitly, so
// both are loaded; they are unloaded when the process ends.
class CLegacyProviders {
 public:
  CLegacyProviders()
      : m_Legacy(OSSL_PROVIDER_load(nullptr, "legacy")),
        m_Default(m_Legacy ? OSSL_PROVIDER_load(nullptr, "default") : nullptr) {}
  ~CLegacyProviders() {
    if (m_Default) OSSL_PROVIDER_unload(m_Default);
    if (m_Legacy) OSSL_PROVIDER_unload(m_Legacy);
  }
  CLegacyProviders(const CLegacyProviders&) = delete;
  CLegacyProviders& operator=(const CLegacyProviders&) = delete;

  bool Loaded() const { return m_Legacy && m_Default; }

 private:
  OSSL_PROVIDER* const m_Legacy;
  OSSL_PROVIDER* const m_Default;
};

}  // namespace

namespace CQorvOssl {

const EVP_MD* DigestOf(EQorvDigest digest) {
  switch (digest) {
    case EQorvDigest::Md5:
      return EVP_md5();
    case EQorvDigest::Sha1:
      return EVP_sha1();
    case EQorvDigest::Sha256:
      return EVP_sha256();
  }
  return nullptr;
}

CQorvBio MemoryReader(std::string_view bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  return CQorvBio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

std::string MemoryContents(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 && data ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string TakeErrorText() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return {};
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool LoadLegacyProvider() {
  static const CLegacyProviders providers;
  return providers.Loaded();
}

}  // namespace CQorvOssl
