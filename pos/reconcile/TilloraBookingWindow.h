#pragma once

#include <string_view>

// How long before a day's end a payment the till recorded may be booked by its gateway on the
// next day, in days. Alipay and Weixin book a payment when the payer confirms it, which may be
// up to the payment's 30-minute expiry after the till asked (the bill keeps the time it
// asked); the UnionPay settlement day closes at 23:00. Each window adds two minutes for the
// difference between the till's clock and the gateway's. Another gateway gets those two
// minutes alone.
double BookingWindowOf(std::string_view gatewayName);
