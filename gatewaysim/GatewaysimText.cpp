#include "gatewaysim/GatewaysimText.h"

#include "foundation/Qorvdatetime.h"
#include "gatewaysim/GatewaysimCrypto.h"

#include <algorithm>
#include <cctype>

namespace GatewaysimText {

std::string CentsToYuan(int64_t cents) {
  const bool negative = cents < 0;
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
  return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." +
         ZeroPadded(magnitude % 100, 2);
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

bool YuanToCents(std::string_view text, int64_t& cents) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (!IsDigits(whole) || whole.size() > 12) return false;
  if (point != std::string_view::npos && (!IsDigits(fraction) || fraction.size() > 2)) return false;
  cents = std::stoll(std::string(whole)) * 100;
  if (!fraction.empty())
    cents += std::stoll(std::string(fraction)) * (fraction.size() == 1 ? 10 : 1);
  return true;
}

bool ParseCents(std::string_view text, int64_t& cents) {
  if (!IsDigits(text) || text.size() > 15) return false;
  cents = std::stoll(std::string(text));
  return true;
}

std::string ZeroPadded(uint64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() > width) return digits.substr(digits.size() - width);
  return std::string(width - digits.size(), '0') + digits;
}

bool IsCompactDateTime(std::string_view text) {
  double value = 0;
  return text.size() == 14 && IsDigits(text) && CQorvAppUtil::ParseCompactDateTime(text, value);
}

std::string DigitsFrom(std::string_view seed, size_t count) {
  const std::string hex =
      GatewaysimCrypto::DigestHex(GatewaysimCrypto::EDigest::Sha256, seed, false);
  std::string digits;
  for (size_t i = 0; digits.size() < count; ++i)
    digits += static_cast<char>('0' + std::stoi(hex.substr(i % hex.size(), 1), nullptr, 16) % 10);
  return digits;
}

}  // namespace GatewaysimText
