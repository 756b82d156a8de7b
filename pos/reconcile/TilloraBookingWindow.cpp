/*
 * Looks up a gateway's exact, case-sensitive name in a small table and returns its window as a
 * fraction of a day; for Alipay 30 + 2 minutes make 32/1440, about 0.022.
 */
#include "pos/reconcile/TilloraBookingWindow.h"

namespace {

constexpr double kMinute = 1.0 / 1440;
constexpr double kClockDifference = 2 * kMinute;

struct SBookingWindow {
  std::string_view Gateway;
  double Window;
};

constexpr SBookingWindow kBookingWindows[] = {
    {"Alipay", 30 * kMinute + kClockDifference},
    {"Weixin", 30 * kMinute + kClockDifference},
    {"Unionpay", 60 * kMinute + kClockDifference},
};

}  // namespace

double BookingWindowOf(std::string_view gatewayName) {
  for (const SBookingWindow& window : kBookingWindows)
    if (window.Gateway == gatewayName) return window.Window;
  return kClockDifference;
}
