#pragma once

#include <cstdint>
#include <string>

// The clock the library reads. The system clock is the default everywhere; tests pass a
// CQorvManualClock (tests/support) so that tick wraps and time-outs need no waiting.
class IQorvClock {
 public:
  virtual ~IQorvClock() = default;
  // 32-bit millisecond tick count since the machine started; wraps after about 49.7 days.
  virtual uint32_t Tick() const = 0;
  // Monotonic milliseconds from a high-resolution counter.
  virtual uint64_t Milliseconds() const = 0;
  // Milliseconds since the machine started, suspended time included; never wraps.
  virtual uint64_t BootMilliseconds() const = 0;
  // Local date-time: days since 1899-12-30 with the time of day as the fraction.
  virtual double Now() const = 0;
};

const IQorvClock& QorvSystemClock();

// The tick count, or 0 while the main thread has not been recorded.
uint32_t GetTick(const IQorvClock& clock = QorvSystemClock());
// True when more than `milliseconds` passed since `startTick` (unsigned 32-bit arithmetic, so a
// wrap of the tick counter is harmless).
bool IsTickElapsed(uint32_t startTick, uint32_t milliseconds,
                   const IQorvClock& clock = QorvSystemClock());
uint64_t GetMilliseconds(const IQorvClock& clock = QorvSystemClock());
uint64_t GetSeconds(const IQorvClock& clock = QorvSystemClock());
// True when the difference does not fit in 32 bits or exceeds `milliseconds`.
bool IsMillisecondsElapsed(uint64_t start, uint32_t milliseconds,
                           const IQorvClock& clock = QorvSystemClock());

bool IsWindowsVersionAtLeast6();
int GetOSMajorVersion();
int GetOSMinorVersion();
std::string GetOSName();
std::string GetArchitectureName();
// Leaves `text` unchanged when the processor reports all-zero words; always true.
bool GetProcessorIdText(std::string& text);
// The identity of the system disk: the machine id and the root file system's UUID; stable on
// one machine, empty only when neither can be read.
std::string GetDiskIdText();
