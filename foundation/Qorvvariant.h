#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One value held as text.
class CQorvVariant {
 public:
  CQorvVariant() = default;
  CQorvVariant(std::string_view text) : m_Text(text) {}         // NOLINT: converts like the text
  CQorvVariant(const char* text) : m_Text(text ? text : "") {}  // NOLINT
  CQorvVariant(const std::string& text) : m_Text(text) {}       // NOLINT

  const std::string& AsString() const { return m_Text; }
  // The text as a decimal integer; 0 when it is not one.
  int32_t AsInt() const;
  // The text as a number; 0 when it is not one.
  double AsFloat() const;
  // "true"/"t" and "false"/"f" in any case; otherwise the integer compared with 0.
  bool AsBool() const;
  static std::string BoolToText(bool value) { return value ? "true" : "false"; }

 private:
  std::string m_Text;
};
