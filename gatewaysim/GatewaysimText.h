#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Amount and number texts of the gateway protocols. Money is held in cents.
namespace GatewaysimText {

// "12.34" (negative amounts with a leading "-").
std::string CentsToYuan(int64_t cents);
// Accepts "12", "12.3" and "12.34" only: digits, at most two decimals, no sign or blanks.
bool YuanToCents(std::string_view text, int64_t& cents);
// A positive or zero decimal integer of at most 15 digits.
bool ParseCents(std::string_view text, int64_t& cents);
// `value` right-aligned in `width` digits with leading zeros; the last `width` digits when longer.
std::string ZeroPadded(uint64_t value, size_t width);
// True when every character is an ASCII digit (and there is at least one).
bool IsDigits(std::string_view text);
// True for the "yyyymmddhhnnss" form of a real date-time.
bool IsCompactDateTime(std::string_view text);
// A stable pseudo-random digit string derived from `seed`, for payer numbers.
std::string DigitsFrom(std::string_view seed, size_t count);

}  // namespace GatewaysimText
