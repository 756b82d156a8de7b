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
#include <thread>

namespace QorvPlatform {
namespace {

using Clock = std::chrono::steady_clock;

// The termios constant of a standard rate; 0 for a rate that needs BOTHER.
unsigned StandardSpeed(int rate) {
  switch (rate) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return 0;
  }
}

bool CharacterSize(int dataBits, unsigned& size) {
  switch (dataBits) {
    case 5:
      size = CS5;
      return true;
    case 6:
      size = CS6;
      return true;
    case 7:
      size = CS7;
      return true;
    case 8:
      size = CS8;
      return true;
    default:
      return false;
  }
}

unsigned ParityFlags(int parity) {
  switch (parity) {
    case 1:
      return PARENB | PARODD;
    case 2:
      return PARENB;
    case 3:
      return PARENB | CMSPAR | PARODD;
    case 4:
      return PARENB | CMSPAR;
    default:
      return 0;
  }
}

// Raw mode as cfmakeraw sets it: bytes pass unchanged in both directions.
void MakeRaw(termios2& settings) {
  settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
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

bool ApplyLineSettings(int device, const CQorvTtyLine& line) {
  unsigned size = 0;
  if (line.BaudRate <= 0 || !CharacterSize(line.DataBits, size)) return false;
  termios2 settings{};
  if (::ioctl(device, TCGETS2, &settings) != 0) return false;
  MakeRaw(settings);
  settings.c_cflag &= ~(CBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  settings.c_cflag |= CLOCAL | CREAD | size | ParityFlags(line.Parity);
  settings.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
  if (line.ParityCheck) settings.c_iflag |= INPCK;
  // termios knows one or two stop bits. One and a half maps to two: a receiver that expects
  // one or one and a half accepts the longer stop, and 16550-type UARTs send one and a half
  // for "two" when the character has 5 data bits.
  if (line.StopBits == 1 || line.StopBits == 2) settings.c_cflag |= CSTOPB;
  if (line.FlowControl == 1) {
    settings.c_iflag |= IXON | IXOFF;
    settings.c_cc[VSTART] = line.XonChar;
    settings.c_cc[VSTOP] = line.XoffChar;
  } else if (line.FlowControl == 2) {
    settings.c_cflag |= CRTSCTS;
  }
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] =
      static_cast<unsigned char>(std::clamp((line.ReadTimeout + 99) / 100, 0, 255));
  const unsigned speed = StandardSpeed(line.BaudRate);
  settings.c_cflag |= speed != 0 ? speed : BOTHER;
  settings.c_ispeed = static_cast<unsigned>(line.BaudRate);
  settings.c_ospeed = static_cast<unsigned>(line.BaudRate);
  return ::ioctl(device, TCSETS2, &settings) == 0;
}

void PurgeDevice(int device) {
  ::ioctl(device, TCFLSH, TCIOFLUSH);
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
  while (written < count) {
    const ssize_t result = ::write(device, bytes + written, static_cast<size_t>(count - written));
    if (result > 0) {
      written += static_cast<int>(result);
      continue;
    }
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && errno != EAGAIN) break;
    const int left = RemainingMilliseconds(deadline);
    if (left == 0) break;
    pollfd ready{device, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, left);
    if (polled == 0 || (polled < 0 && errno != EINTR)) break;
    if (polled > 0 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
  }
  return written;
}

}  // namespace QorvPlatform
