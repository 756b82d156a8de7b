/*
 * Turns a payment code into the outcome of its payment and tells which outcomes charge nothing;
 * both functions depend on their argument alone, so a code gives the same outcome every time.
 */
#include "gatewaysim/GatewaysimOutcome.h"

#include <algorithm>
#include <array>
#include <cctype>

EGatewaysimOutcome GatewaysimOutcomeOf(std::string_view paymentCode) {
  const bool digitsOnly = std::all_of(paymentCode.begin(), paymentCode.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  // The digit test holds for an empty code too, so the length test is what keeps back() below from
  // being called on an empty view.
  if (!digitsOnly || paymentCode.size() < 16 || paymentCode.size() > 24)
    return EGatewaysimOutcome::InvalidCode;
  // Indexed by the digit's value, so the order matters: a code ending in 7 gives
  // DroppedConnection.
  static constexpr std::array<EGatewaysimOutcome, 10> kByLastDigit = {
      EGatewaysimOutcome::PaidAtOnce,         EGatewaysimOutcome::PaidAfterQueries,
      EGatewaysimOutcome::ClosedAfterQueries, EGatewaysimOutcome::ExpiredCode,
      EGatewaysimOutcome::BalanceNotEnough,   EGatewaysimOutcome::UnknownResult,
      EGatewaysimOutcome::SlowReply,          EGatewaysimOutcome::DroppedConnection,
      EGatewaysimOutcome::BrokenSignature,    EGatewaysimOutcome::BankRefused};
  return kByLastDigit[static_cast<size_t>(paymentCode.back() - '0')];
}

bool GatewaysimOutcomeFails(EGatewaysimOutcome outcome) {
  return outcome == EGatewaysimOutcome::ExpiredCode ||
         outcome == EGatewaysimOutcome::BalanceNotEnough ||
         outcome == EGatewaysimOutcome::BankRefused || outcome == EGatewaysimOutcome::InvalidCode;
}
