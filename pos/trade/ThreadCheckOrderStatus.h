#pragma once

#include "foundation/Qorvlock.h"
#include "foundation/Qorvsystem.h"
#include "foundation/Qorvthread.h"
#include "gateways/OnlinePay.h"
#include "gateways/PayBillItem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// How far polling has come, for the progress bar: milliseconds since polling started and the
// whole polling time. Any thread.
struct CTilloraPollProgress {
  CQorvIntLock Elapsed;
  CQorvIntLock Timeout;
};

// Polls one order for up to a minute: the gateway is asked at once and then every 5 seconds
// (in steps of 100 ms that a stop request cuts short), and once more right after the minute; it
// ends early on a paid answer only. The thread works on its own copy of the bill and hands it
// with the last state (1 paid, else 0) to `deliver` on the main loop, unless `alive` has
// expired by then. While it runs, no other thread may use the gateway.
class CThreadCheckOrderStatus final : public CQorvThreadWithCancel {
 public:
  static constexpr int32_t kTimeoutMs = 60000;

  using CDeliver = std::function<void(int32_t state, const CPayBillItem& bill)>;
  using CSleep = std::function<void(unsigned milliseconds)>;

  CThreadCheckOrderStatus(COnlinePay& gateway, const CPayBillItem& bill, const IQorvClock& clock,
                          CTilloraPollProgress& progress, CSleep sleep, CDeliver deliver,
                          std::weak_ptr<void> alive);
  ~CThreadCheckOrderStatus() override;

  // True once the state is on its way to the main loop.
  bool IsDone() const { return m_Done; }

 protected:
  void Execute() override;

 private:
  bool QueryPaid();
  // Waits up to 5 s; false when the minute is over or a stop was requested.
  bool Wait(uint64_t start);

  COnlinePay& m_Gateway;
  CPayBillItem m_Bill;
  const IQorvClock& m_Clock;
  CTilloraPollProgress& m_Progress;
  const CSleep m_Sleep;
  const CDeliver m_Deliver;
  const std::weak_ptr<void> m_Alive;
  std::atomic<bool> m_Done{false};
};
