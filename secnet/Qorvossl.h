#pragma once

#include <openssl/pkcs12.h>
#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

// Owning handles of OpenSSL objects and the few process-wide OpenSSL steps the layer needs.
struct CQorvOsslFree {
  void operator()(EVP_PKEY* key) const;
  void operator()(X509* cert) const;
  void operator()(BIO* bio) const;
  void operator()(EVP_MD_CTX* context) const;
  void operator()(EVP_PKEY_CTX* context) const;
  void operator()(X509_STORE* store) const;
  void operator()(X509_STORE_CTX* context) const;
  void operator()(PKCS12* file) const;
  void operator()(OSSL_DECODER_CTX* context) const;
  void operator()(BIGNUM* number) const;
};

using CQorvEvpKey = std::unique_ptr<EVP_PKEY, CQorvOsslFree>;
using CQorvX509 = std::unique_ptr<X509, CQorvOsslFree>;
using CQorvBio = std::unique_ptr<BIO, CQorvOsslFree>;
using CQorvX509Store = std::unique_ptr<X509_STORE, CQorvOsslFree>;

// The digests of the gateway protocols.
enum class EQorvDigest { Md5, Sha1, Sha256 };

namespace CQorvOssl {

const EVP_MD* DigestOf(EQorvDigest digest);
// A read-only memory reader over the bytes (which must outlive it).
CQorvBio MemoryReader(std::string_view bytes);
// Everything written into a memory writer.
std::string MemoryContents(BIO* bio);
// The oldest queued OpenSSL error as text (empty when none); empties the queue.
std::string TakeErrorText();
// Makes the legacy algorithms (RC2, RC4, DES, ...) available beside the default ones, which old
// PKCS#12 files need. Safe to call from any thread; loads once.
bool LoadLegacyProvider();

}  // namespace CQorvOssl
