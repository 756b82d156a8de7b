#include "foundation/Qorvdigest.h"

#include "foundation/Qorvstrings.h"

#include <openssl/evp.h>

namespace CQorvDigest {

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  return CQorvStrings::LowerAscii(
      CQorvStrings::BytesToHex(std::string_view(reinterpret_cast<const char*>(digest), length)));
}

}  // namespace CQorvDigest
