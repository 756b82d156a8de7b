#pragma once

#include "foundation/Qorvsystem.h"

#include <cstdint>

// A millisecond time-out on the 32-bit tick; correct across the tick's wrap.
class CQorvTimeout {
 public:
  // Without `startNow` the time-out measures from tick 0.
  explicit CQorvTimeout(bool startNow, const IQorvClock& clock = QorvSystemClock());

  // True when more than `milliseconds` passed since the start; exactly equal is not elapsed.
  bool IsElapsed(uint32_t milliseconds) const;
  uint32_t Restart();
  uint32_t GetStartTick() const { return m_StartTick; }

 private:
  const IQorvClock& m_Clock;
  uint32_t m_StartTick;
};
