#pragma once

#include <string>
#include <string_view>

// Percent-encoding of form values: ASCII letters, digits and "-._~" are kept, a blank becomes
// "+", every other byte "%" and two upper-case hexadecimal digits.
namespace CQorvUrlCoder {

std::string UrlEncodeBytes(std::string_view bytes);
// The UTF-8 bytes of the text.
std::string UrlEncodeUtf8(std::string_view text);
// The text in the 8-bit system code page.
std::string UrlEncodeAnsi(std::string_view text);

}  // namespace CQorvUrlCoder
