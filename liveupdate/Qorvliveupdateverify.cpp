#include "liveupdate/Qorvliveupdateverify.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "secnet/Qorvbase64.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <vector>

namespace {

struct CBioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CDigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, CKeyFree> ReadPublicKey(const std::string& pem) {
  std::unique_ptr<BIO, CBioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return std::unique_ptr<EVP_PKEY, CKeyFree>(
      bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::string Hex(const unsigned char* bytes, unsigned int size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

// One pass over the file feeds the digest and the signature check.
bool ReadThrough(const std::string& file, EVP_MD_CTX* digest, EVP_MD_CTX* verify) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(64 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto count = static_cast<size_t>(in.gcount());
    if (count > 0 && (EVP_DigestUpdate(digest, buffer.data(), count) != 1 ||
                      EVP_DigestVerifyUpdate(verify, buffer.data(), count) != 1))
      return false;
  }
  return in.eof();
}

}  // namespace

bool VerifyLiveUpdateSetup(const std::string& file, const CQorvLiveUpdateEntry& entry,
                           const std::string& publicKeyPem, std::string& error) {
  const auto key = ReadPublicKey(publicKeyPem);
  if (!key) {
    error = Translate("CQorvLiveUpdate->The maker's public key can't be read.");
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, CDigestFree> digest(EVP_MD_CTX_new());
  std::unique_ptr<EVP_MD_CTX, CDigestFree> verify(EVP_MD_CTX_new());
  std::string signature;
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int sumSize = 0;
  const bool read =
      digest && verify && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1 &&
      EVP_DigestVerifyInit(verify.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
      ReadThrough(file, digest.get(), verify.get()) &&
      EVP_DigestFinal_ex(digest.get(), sum, &sumSize) == 1;
  if (!read || !CQorvStrings::SameTextAscii(Hex(sum, sumSize), entry.Sha256)) {
    error = Translate(
        "CQorvLiveUpdate->The downloaded setup file is damaged,it is not the file "
        "the server offers.");
    return false;
  }
  if (!CQorvBase64::Decode(entry.Signature, signature) || signature.empty() ||
      EVP_DigestVerifyFinal(verify.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size()) != 1) {
    error = Translate("CQorvLiveUpdate->The downloaded setup file is not signed by the maker.");
    return false;
  }
  return true;
}
