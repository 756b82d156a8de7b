#pragma once

#include <string>
#include <string_view>

// Digests the library needs below the security layer.
namespace CQorvDigest {

// The MD5 of the bytes as 32 lower-case hexadecimal digits; empty when the digest fails.
std::string Md5Hex(std::string_view bytes);

}  // namespace CQorvDigest
