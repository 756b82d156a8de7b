/*
 * Converts amount text to a number rounded to cents and checks the limits of text and value.
 */
#include "pos/trade/TilloraAmount.h"

#include "foundation/Qorvmath.h"
#include "foundation/Qorvstrings.h"

#include <cstdint>
#include <limits>

double CTilloraAmount::Of(const std::string& amountText) {
  return CQorvMath::RoundTo(2, CQorvStrings::TextToFloat(amountText, 0));
}

bool CTilloraAmount::IsText(const std::string& amountText) {
  double value = 0;
  return amountText.empty() ||
         (CQorvStrings::TryParseFloat(amountText, value) && value == CQorvMath::RoundTo(2, value));
}

bool CTilloraAmount::FitsInCents(double amount) {
  // 21474836.48 would be 2147483648 cents, one more than the limit, and is refused.
  return amount * 100 <= std::numeric_limits<int32_t>::max();
}
