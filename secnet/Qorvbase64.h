#pragma once

#include <string>
#include <string_view>

// Base64 of RFC 4648 (standard alphabet, "=" padding).
namespace CQorvBase64 {

// One line, no line breaks.
std::string Encode(std::string_view bytes);
// Blanks, tabs and line breaks anywhere are skipped; missing padding is accepted. False for any
// other character outside the alphabet, misplaced padding or a dangling sixth of a byte.
bool Decode(std::string_view text, std::string& bytes);

}  // namespace CQorvBase64
