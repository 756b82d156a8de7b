#include "foundation/Qorvsystem.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvthread.h"
#include "foundation/platform/Qorvmachine.h"

#include <time.h>
#include <chrono>
#include <ctime>

namespace {

class CQorvSystemClock final : public IQorvClock {
 public:
  // Keeps the low 32 bits of the millisecond count: 4294967301 gives 5.
  uint32_t Tick() const override { return static_cast<uint32_t>(Milliseconds()); }
  uint64_t Milliseconds() const override {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  uint64_t BootMilliseconds() const override {
    timespec now{};
    // Whole seconds and truncated nanoseconds are added: 2 s and 345678901 ns give 2345. If the
    // boot clock cannot be read, the steady clock answers instead.
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return Milliseconds();
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
  }
  double Now() const override {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // Taken from the same sample as the seconds, so the fraction belongs to that second.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    double value = 0;
    CQorvAppUtil::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms),
                                 value);
    return value;
  }
};

}  // namespace

const IQorvClock& QorvSystemClock() {
  static const CQorvSystemClock clock;
  return clock;
}

uint32_t GetTick(const IQorvClock& clock) {
  return IsMainThreadRecorded() ? clock.Tick() : 0;
}

bool IsTickElapsed(uint32_t startTick, uint32_t milliseconds, const IQorvClock& clock) {
  // Reaching the limit is not enough: from 0xFFFFFFF0 to 0x10 is 32 ticks, which passes a limit of
  // 31 but not of 32.
  return milliseconds < static_cast<uint32_t>(GetTick(clock) - startTick);
}

uint64_t GetMilliseconds(const IQorvClock& clock) {
  const uint64_t ms = clock.Milliseconds();
  return ms != 0 ? ms : clock.Tick();
}

uint64_t GetSeconds(const IQorvClock& clock) {
  return GetMilliseconds(clock) / 1000;
}

bool IsMillisecondsElapsed(uint64_t start, uint32_t milliseconds, const IQorvClock& clock) {
  // A reading behind `start` wraps to a huge difference and counts as elapsed: 990 - 1000 lands
  // far above UINT32_MAX.
  const uint64_t d = GetMilliseconds(clock) - start;
  if (d > UINT32_MAX) return true;
  return milliseconds < d;
}

bool IsWindowsVersionAtLeast6() {
  return GetOSMajorVersion() >= 6;
}

int GetOSMajorVersion() {
  return QorvPlatform::GetKernelVersion().first;
}

int GetOSMinorVersion() {
  return QorvPlatform::GetKernelVersion().second;
}

std::string GetOSName() {
  return QorvPlatform::GetOSName();
}

std::string GetArchitectureName() {
  switch (QorvPlatform::GetArchitecture()) {
    case QorvPlatform::Architecture::X86:
      return "Intel X86";
    case QorvPlatform::Architecture::X64:
      return "Intel X64";
    case QorvPlatform::Architecture::Arm32:
      return "ARM X32";
    case QorvPlatform::Architecture::Arm64:
      return "ARM X64";
    default:
      return "Unknown";
  }
}

bool GetProcessorIdText(std::string& text) {
  const QorvPlatform::ProcessorWords words = QorvPlatform::ReadProcessorWords();
  // The result is true here too, so only a caller that preset `text` can notice this case.
  if (words.leaf1Edx == 0 && words.leaf1Eax == 0 && words.leaf3Edx == 0 && words.leaf3Ecx == 0)
    return true;
  // Four words of eight zero-padded digits (0x1F becomes 0000001F) plus the terminator need 33
  // characters.
  char buffer[33];
  std::snprintf(buffer, sizeof buffer, "%08X%08X%08X%08X", words.leaf1Edx, words.leaf1Eax,
                words.leaf3Edx, words.leaf3Ecx);
  text = buffer;
  return true;
}

std::string GetDiskIdText() {
  // The machine does not change under a running program; reading it takes several files.
  static const std::string identity = QorvPlatform::ReadDiskIdentity();
  return identity;
}
