#include "secnet/Qorvurlcoder.h"

#include "foundation/Qorvstrings.h"

namespace CQorvUrlCoder {

std::string UrlEncodeBytes(std::string_view bytes) {
  return CQorvStrings::UrlEncode(bytes);
}

std::string UrlEncodeUtf8(std::string_view text) {
  return UrlEncodeBytes(text);
}

std::string UrlEncodeAnsi(std::string_view text) {
  return UrlEncodeBytes(CQorvStrings::ToAnsi(text));
}

}  // namespace CQorvUrlCoder
