#pragma once

#include <string>

// The rules of an amount the cashier types or a caller sends: at most two decimals, counted by
// the gateways in 32-bit cents.
class CTilloraAmount {
 public:
  // The amount a text stands for: rounded to cents, 0 when it is no number.
  static double Of(const std::string& amountText);
  // The text is empty or a number of at most two decimals.
  static bool IsText(const std::string& amountText);
  static bool FitsInCents(double amount);
};
