#pragma once

#include <string>

// A payment code the gateway simulator takes: its last digit (`digit` modulo 10) decides what
// the simulator does with the payment.
inline std::string PaymentCode(int digit) {
  return "13456789012345678" + std::to_string(digit % 10);
}
