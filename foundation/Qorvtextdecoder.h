#pragma once

#include "foundation/platform/Qorviconv.h"

#include <optional>
#include <string>
#include <string_view>

// Decodes texts of one code page to UTF-8 as CQorvStrings::FromCodePage does, with one
// converter for all of them: a file of many short fields opens it once. A text of ASCII bytes
// only is taken as it stands when the code page reads every ASCII byte as itself. Used by one
// thread at a time.
class CQorvTextDecoder {
 public:
  // Code page 0 is the ANSI code page as it is set now, 65001 UTF-8.
  explicit CQorvTextDecoder(int codePage);

  // False, with `out` empty, when the code page has no converter; an empty text is always
  // decoded.
  bool Decode(std::string_view bytes, std::string& out);

 private:
  bool KeepsAscii();

  const int m_CodePage;
  // Opened at the first text that needs it.
  std::optional<QorvPlatform::CIconvDecoder> m_Converter;
  std::optional<bool> m_KeepsAscii;
};
