#include "printing/platform/Qorvtty.h"

// The kernel's termios2 carries any bit rate (BOTHER), which glibc's termios cannot, so this
// file speaks to the tty driver through its own structures and never includes <termios.h>.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <thread>

namespace QorvPlatform {
namespace {

using Clock = std::chrono::steady_clock;

struct CQorvStandardSpeed {
  int rate;
  unsigned constant;
};
constexpr CQorvStandardSpeed kStandardSpeeds[] = {
    {110, B110},     {300, B300},     {600, B600},      {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},    {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200}};

// The termios constant of a standard rate; 0 for a rate that needs BOTHER.
unsigned StandardSpeed(int rate) {
  for (const auto& speed : kStandardSpeeds)
    if (speed.rate == rate) return speed.constant;
  return 0;
}

bool CharacterSize(int dataBits, unsigned& size) {
  constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
  if (dataBits < 5 || dataBits > 8) return false;
  size = kSizes[dataBits - 5];
  return true;
}

// Mark and space parity are odd and even with the "stick" bit (CMSPAR).
unsigned ParityFlags(int parity) {
  constexpr unsigned kFlags[] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD,
                                 PARENB | CMSPAR};
  return parity >= 0 && parity <= 4 ? kFlags[parity] : 0;
}

static_assert(sizeof(CQorvTermios::Controls) == NCCS);

CQorvTermios FromKernel(const termios2& kernel) {
  CQorvTermios settings;
  settings.InputFlags = kernel.c_iflag;
  settings.OutputFlags = kernel.c_oflag;
  settings.ControlFlags = kernel.c_cflag;
  settings.LocalFlags = kernel.c_lflag;
  std::copy(std::begin(kernel.c_cc), std::end(kernel.c_cc), settings.Controls);
  settings.InputSpeed = kernel.c_ispeed;
  settings.OutputSpeed = kernel.c_ospeed;
  return settings;
}

termios2 ToKernel(const CQorvTermios& settings, cc_t lineDiscipline) {
  termios2 kernel{};
  kernel.c_iflag = settings.InputFlags;
  kernel.c_oflag = settings.OutputFlags;
  kernel.c_cflag = settings.ControlFlags;
  kernel.c_lflag = settings.LocalFlags;
  kernel.c_line = lineDiscipline;
  std::copy(std::begin(settings.Controls), std::end(settings.Controls), kernel.c_cc);
  kernel.c_ispeed = settings.InputSpeed;
  kernel.c_ospeed = settings.OutputSpeed;
  return kernel;
}

int RemainingMilliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

bool SetModemLine(int device, int line, bool on) {
  return ::ioctl(device, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

}  // namespace

int OpenPortDevice(const std::string& path, bool readAccess, bool writeAccess, bool serial,
                   int& error) {
  int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  flags |= readAccess && writeAccess ? O_RDWR : writeAccess ? O_WRONLY : O_RDONLY;
  const int device = ::open(path.c_str(), flags);
  if (device < 0) {
    error = errno;
    return -1;
  }
  struct stat info {};
  int refusal = 0;
  if (serial && !::isatty(device))
    refusal = ENOTTY;
  else if (!serial && (::fstat(device, &info) != 0 || !S_ISCHR(info.st_mode)))
    refusal = ENODEV;
  if (refusal != 0) {
    ::close(device);
    error = refusal;
    return -1;
  }
  // Not shared: a second open of the port fails while this one lasts.
  if (serial) ::ioctl(device, TIOCEXCL);
  return device;
}

void CloseDevice(int device) {
  if (::isatty(device)) ::ioctl(device, TIOCNXCL);
  ::close(device);
}

bool ComposeLineSettings(const CQorvTtyLine& line, CQorvTermios& settings) {
  unsigned size = 0;
  if (line.BaudRate <= 0 || !CharacterSize(line.DataBits, size)) return false;
  settings.InputFlags &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  settings.OutputFlags &= ~OPOST;
  settings.LocalFlags &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.ControlFlags &= ~(CBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  settings.ControlFlags |= CLOCAL | CREAD | size | ParityFlags(line.Parity);
  if (line.ParityCheck) settings.InputFlags |= INPCK;
  // termios knows one or two stop bits. One and a half maps to two: a receiver that expects
  // one or one and a half accepts the longer stop, and 16550-type UARTs send one and a half
  // for "two" when the character has 5 data bits.
  if (line.StopBits == 1 || line.StopBits == 2) settings.ControlFlags |= CSTOPB;
  if (line.FlowControl == 1) {
    settings.InputFlags |= IXON | IXOFF;
    settings.Controls[VSTART] = line.XonChar;
    settings.Controls[VSTOP] = line.XoffChar;
  } else if (line.FlowControl == 2) {
    settings.ControlFlags |= CRTSCTS;
  }
  settings.Controls[VMIN] = 0;
  settings.Controls[VTIME] =
      static_cast<uint8_t>(std::clamp((line.ReadTimeout + 99) / 100, 0, 255));
  const unsigned speed = StandardSpeed(line.BaudRate);
  settings.ControlFlags |= speed != 0 ? speed : BOTHER;
  settings.InputSpeed = static_cast<uint32_t>(line.BaudRate);
  settings.OutputSpeed = static_cast<uint32_t>(line.BaudRate);
  return true;
}

bool ApplyLineSettings(int device, const CQorvTtyLine& line) {
  termios2 current{};
  if (::ioctl(device, TCGETS2, &current) != 0) return false;
  CQorvTermios settings = FromKernel(current);
  if (!ComposeLineSettings(line, settings)) return false;
  const termios2 wanted = ToKernel(settings, current.c_line);
  return ::ioctl(device, TCSETS2, &wanted) == 0;
}

void PurgeDevice(int device, bool output) {
  ::ioctl(device, TCFLSH, output ? TCIOFLUSH : TCIFLUSH);
}

bool SetDtr(int device, bool on) {
  return SetModemLine(device, TIOCM_DTR, on);
}

bool SetRts(int device, bool on) {
  return SetModemLine(device, TIOCM_RTS, on);
}

bool DrainOutput(int device, int timeout) {
  if (!::isatty(device)) return true;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    int queued = 0;
    if (::ioctl(device, TIOCOUTQ, &queued) != 0) return false;
    if (queued == 0) break;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The queue is empty; this waits only for the last characters of the UART, which the
  // driver bounds by itself.
  return ::ioctl(device, TCSBRK, 1) == 0;
}

int WriteDevice(int device, const char* bytes, int count, int timeout) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
  int written = 0;
  bool pollSaidReady = false;
  while (written < count) {
    const ssize_t result = ::write(device, bytes + written, static_cast<size_t>(count - written));
    if (result > 0) {
      written += static_cast<int>(result);
      pollSaidReady = false;
      continue;
    }
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && errno != EAGAIN) break;
    const int left = RemainingMilliseconds(deadline);
    if (left == 0) break;
    if (pollSaidReady) {
      // The parallel-port driver has no poll and always reports ready; pace the retries.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 5)));
      pollSaidReady = false;
      continue;
    }
    pollfd ready{device, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, left);
    if (polled == 0 || (polled < 0 && errno != EINTR)) break;
    if (polled > 0 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
    pollSaidReady = polled > 0;
  }
  return written;
}

}  // namespace QorvPlatform
