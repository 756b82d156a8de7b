#include "foundation/Qorvtimeout.h"

CQorvTimeout::CQorvTimeout(bool startNow, const IQorvClock& clock)
    : m_Clock(clock), m_StartTick(startNow ? GetTick(clock) : 0) {}

bool CQorvTimeout::IsElapsed(uint32_t milliseconds) const {
  return IsTickElapsed(m_StartTick, milliseconds, m_Clock);
}

uint32_t CQorvTimeout::Restart() {
  m_StartTick = GetTick(m_Clock);
  return m_StartTick;
}
