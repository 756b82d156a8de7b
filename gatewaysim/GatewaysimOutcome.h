#pragma once

#include <string_view>

// What a payment does, chosen by the payment code the cashier scans, so that a test or a
// trainee picks the outcome without any control panel. A code of 16 to 24 digits selects the
// outcome by its last digit; anything else is an invalid code.
//
// | last digit | outcome                                                          |
// |------------|------------------------------------------------------------------|
// | 0          | paid at once                                                     |
// | 1          | waiting for the payer, paid once the waiting queries are used up |
// | 2          | waiting for the payer, closed once the waiting queries are used up|
// | 3          | expired payment code, nothing charged                            |
// | 4          | balance not enough, nothing charged                              |
// | 5          | unknown result on the pay reply; the trade is in fact paid        |
// | 6          | slow pay reply; paid                                             |
// | 7          | connection dropped instead of the pay reply; paid                |
// | 8          | pay reply with a broken signature; paid                          |
// | 9          | the bank refuses, nothing charged                                |
enum class EGatewaysimOutcome {
  PaidAtOnce,
  PaidAfterQueries,
  ClosedAfterQueries,
  ExpiredCode,
  BalanceNotEnough,
  UnknownResult,
  SlowReply,
  DroppedConnection,
  BrokenSignature,
  BankRefused,
  InvalidCode,
};

EGatewaysimOutcome GatewaysimOutcomeOf(std::string_view paymentCode);

// True for the outcomes that end the payment without charging the payer.
bool GatewaysimOutcomeFails(EGatewaysimOutcome outcome);
