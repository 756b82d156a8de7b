/*
 * Turns code-page bytes into UTF-8 by the shortest route: UTF-8 input only has malformed sequences
 * replaced, ASCII is copied if the code page allows it, and the rest goes through one converter
 * kept for later calls.
 */
#include "foundation/Qorvtextdecoder.h"

#include "foundation/Qorvstrings.h"

#include <algorithm>

namespace {

bool IsAscii(std::string_view bytes) {
  // Without the cast, a byte such as 0xE9 would be negative where char is signed and would pass as
  // ASCII.
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

CQorvTextDecoder::CQorvTextDecoder(int codePage)
    : m_CodePage(codePage == CQorvStrings::kAnsiCodePage ? CQorvStrings::GetAnsiCodePage()
                                                         : codePage) {}

bool CQorvTextDecoder::Decode(std::string_view bytes, std::string& out) {
  // `out` is emptied before `bytes` is read, so `bytes` must not be a view into it.
  out.clear();
  if (bytes.empty()) return true;
  if (m_CodePage == CQorvStrings::kUtf8CodePage) {
    out = CQorvStrings::FromUtf8(bytes);
    return true;
  }
  if (IsAscii(bytes) && KeepsAscii()) {
    out.assign(bytes);
    return true;
  }
  if (!m_Converter) m_Converter.emplace(m_CodePage);
  if (m_Converter->Decode(bytes, out)) return true;
  out.clear();
  return false;
}

// Asked once: a code page of another family (EBCDIC) reads the ASCII bytes as other letters.
bool CQorvTextDecoder::KeepsAscii() {
  if (!m_KeepsAscii) {
    std::string ascii(0x80, '\0');
    for (size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>(i);
    if (!m_Converter) m_Converter.emplace(m_CodePage);
    std::string decoded;
    // A failed conversion is remembered as false, so ASCII text then takes the converter route as
    // well.
    m_KeepsAscii = m_Converter->Decode(ascii, decoded) && decoded == ascii;
  }
  return *m_KeepsAscii;
}
