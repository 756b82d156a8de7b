#include "tools/gatewaysim/GatewaysimOutcome.h"

#include <algorithm>
#include <array>
#include <cctype>

EGatewaySimOutcome GatewaySimOutcomeOf(std::string_view paymentCode) {
  const bool digitsOnly = std::all_of(paymentCode.begin(), paymentCode.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!digitsOnly || paymentCode.size() < 16 || paymentCode.size() > 24)
    return EGatewaySimOutcome::InvalidCode;
  static constexpr std::array<EGatewaySimOutcome, 10> kByLastDigit = {
      EGatewaySimOutcome::PaidAtOnce,         EGatewaySimOutcome::PaidAfterQueries,
      EGatewaySimOutcome::ClosedAfterQueries, EGatewaySimOutcome::ExpiredCode,
      EGatewaySimOutcome::BalanceNotEnough,   EGatewaySimOutcome::UnknownResult,
      EGatewaySimOutcome::SlowReply,          EGatewaySimOutcome::DroppedConnection,
      EGatewaySimOutcome::BrokenSignature,    EGatewaySimOutcome::BankRefused};
  return kByLastDigit[static_cast<size_t>(paymentCode.back() - '0')];
}

bool GatewaySimOutcomeFails(EGatewaySimOutcome outcome) {
  return outcome == EGatewaySimOutcome::ExpiredCode ||
         outcome == EGatewaySimOutcome::BalanceNotEnough ||
         outcome == EGatewaySimOutcome::BankRefused || outcome == EGatewaySimOutcome::InvalidCode;
}
