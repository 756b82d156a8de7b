#include "foundation/Qorvvariant.h"

#include "foundation/Qorvstrings.h"

int32_t CQorvVariant::AsInt() const {
  int64_t value = 0;
  if (!CQorvStrings::TryParseInt64(m_Text, value) || value < INT32_MIN || value > INT32_MAX)
    return 0;
  return static_cast<int32_t>(value);
}

double CQorvVariant::AsFloat() const {
  return CQorvStrings::TextToFloat(m_Text, 0);
}

bool CQorvVariant::AsBool() const {
  const std::string lower = CQorvStrings::LowerAscii(m_Text);
  if (lower == "true" || lower == "t") return true;
  if (lower == "false" || lower == "f") return false;
  return AsInt() != 0;
}
