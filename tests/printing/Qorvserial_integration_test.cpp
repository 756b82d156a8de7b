#include "printing/Qorvserial.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <cstring>

namespace {

constexpr int kCom3 = 2;
constexpr int kLpt1 = 16;

CQorvSerialCommSettings SettingsFor(int port, const std::string& device) {
  CQorvSerialCommSettings settings;
  settings.Port = port;
  settings.PortMap.SetDevicePath(PortName(port), device);
  return settings;
}

termios LineOf(int terminal) {
  termios line{};
  tcgetattr(terminal, &line);
  return line;
}

// Puts the line in a state no test case asks for, so a setting that is not applied shows.
void SetForeignLine(int terminal) {
  termios line = LineOf(terminal);
  cfsetspeed(&line, B4800);
  line.c_cflag |= CSTOPB | PARODD | CMSPAR;
  line.c_oflag |= OPOST;
  tcsetattr(terminal, TCSANOW, &line);
}

void ExpectForeignLine(int terminal) {
  const termios line = LineOf(terminal);
  EXPECT_EQ(cfgetospeed(&line), B4800);
  EXPECT_EQ(line.c_cflag & (CSTOPB | PARODD | CMSPAR), CSTOPB | PARODD | CMSPAR);
  EXPECT_NE(line.c_oflag & OPOST, 0u);
}

}  // namespace

// A pseudo-terminal keeps every line setting but the data bits and the parity enable bit
// (it always reports 8 bits without parity); those two are checked on the composed settings.
TEST(SerialCommPtyTest, LineSettingsReachTheDevice) {
  const struct {
    int baudRate, dataBit, stopBit, verify, flowControl;
    unsigned speed;
    tcflag_t parity;
    bool twoStopBits, rtsCts, xonXoff;
  } cases[] = {
      {6, 4, 0, 0, 0, 9600, 0, false, false, false},
      {14, 3, 2, 1, 2, 256000, PARODD, true, true, false},
      {7, 1, 1, 3, 1, 14400, PARODD | CMSPAR, true, false, true},
      {0, 2, 0, 4, 7, 110, CMSPAR, false, false, false},
      {12, 4, 5, 2, 0, 115200, 0, false, false, false},
      {10, 4, 0, 9, 0, 56000, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    SetForeignLine(pty.Slave());
    CQorvSerialCommSettings settings = SettingsFor(kCom3, pty.SlavePath());
    settings.BaudRate = c.baudRate;
    settings.DataBit = c.dataBit;
    settings.StopBit = c.stopBit;
    settings.Verify = c.verify;
    settings.FlowControl = c.flowControl;
    settings.XonChar = 0x05;
    settings.XoffChar = 0x06;
    settings.ReadTimeout = 1500;
    CQorvSerialComm port;
    ASSERT_TRUE(port.Open(settings, true, false, true)) << port.GetLastErrorText();
    const termios line = LineOf(pty.Slave());
    EXPECT_EQ(pty.OutputSpeed(), c.speed);
    EXPECT_EQ(line.c_cflag & (PARODD | CMSPAR), c.parity);
    EXPECT_EQ((line.c_iflag & INPCK) != 0, c.verify != 0);
    EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, c.rtsCts);
    EXPECT_EQ((line.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonXoff);
    EXPECT_EQ((line.c_iflag & (IXON | IXOFF)) == 0, !c.xonXoff);
    if (c.xonXoff) {
      EXPECT_EQ(line.c_cc[VSTART], 0x05);
      EXPECT_EQ(line.c_cc[VSTOP], 0x06);
    }
    // Raw: bytes go out unchanged, so "\n" is never turned into "\r\n".
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(line.c_cc[VTIME], 15);
    EXPECT_EQ(line.c_cc[VMIN], 0);
  }
}

TEST(SerialCommPtyTest, ARecordTheLineCannotCarryLeavesItAsItWas) {
  const struct { int baudRate, dataBit; } cases[] = {{15, 4}, {-1, 4}, {6, 0}};
  for (const auto& c : cases) {
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    SetForeignLine(pty.Slave());
    CQorvSerialCommSettings settings = SettingsFor(kCom3, pty.SlavePath());
    settings.BaudRate = c.baudRate;
    settings.DataBit = c.dataBit;
    CQorvSerialComm port;
    SCOPED_TRACE(c.baudRate);
    EXPECT_TRUE(port.Open(settings, true, false, true));
    ExpectForeignLine(pty.Slave());
    EXPECT_TRUE(port.WriteByte('x'));
    EXPECT_EQ(pty.Read(1), "x");
  }
}

TEST(SerialCommPtyTest, OpenDiscardsWhatWaitedOnTheLine) {
  CPtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  ASSERT_EQ(::write(pty.Master(), "stale\n", 6), 6);
  // The line delivers the bytes a moment later.
  pollfd arrived{pty.Slave(), POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, 2000), 1);
  int waiting = 0;
  ASSERT_EQ(::ioctl(pty.Slave(), FIONREAD, &waiting), 0);
  ASSERT_GT(waiting, 0);
  CQorvSerialComm port;
  ASSERT_TRUE(port.Open(SettingsFor(kCom3, pty.SlavePath()), true, false, true));
  ASSERT_EQ(::ioctl(pty.Slave(), FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0);
}

TEST(SerialCommPtyTest, AParallelPortGetsNoLineSettings) {
  CPtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  SetForeignLine(pty.Slave());
  CQorvSerialCommSettings settings = SettingsFor(kLpt1, pty.SlavePath());
  settings.BaudRate = 12;
  CQorvSerialComm port;
  ASSERT_TRUE(port.Open(settings, true, false, true)) << port.GetLastErrorText();
  ExpectForeignLine(pty.Slave());
  EXPECT_TRUE(port.Write("\x1b@", 2));
  EXPECT_EQ(pty.Read(2), "\x1b@");
}

TEST(SerialCommPtyTest, OpenFailsForMissingOrWrongDevices) {
  CTempDir dir;
  const std::string file = dir.File("not-a-device");
  WriteFileBytes(file, "");
  const struct {
    int port;
    std::string device;
    int error;
  } cases[] = {
      {kCom3, dir.File("missing"), ENOENT}, {kCom3, file, ENOTTY}, {kLpt1, file, ENODEV},
      {kCom3, dir.Path(), EISDIR},          {18, "", ENOENT},
  };
  for (const auto& c : cases) {
    CQorvSerialComm port;
    EXPECT_FALSE(port.Open(SettingsFor(c.port, c.device), true, false, true)) << c.device;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.GetLastErrorText(), std::strerror(c.error)) << c.device;
  }
}

TEST(SerialCommPtyTest, AWriteThePeerDoesNotTakeEndsAtTheWriteTimeout) {
  for (const bool overlapped : {false, true}) {
    CPtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    CQorvSerialCommSettings settings = SettingsFor(kCom3, pty.SlavePath());
    settings.WriteTimeout = 200;
    CQorvSerialComm port;
    ASSERT_TRUE(port.Open(settings, true, overlapped, true));
    const std::string block(1 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Write(block.data(), static_cast<int>(block.size())));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(190));
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    // What went out before the time-out stays out.
    const std::string arrived = pty.Read(block.size(), 100);
    EXPECT_GT(arrived.size(), 0u);
    EXPECT_LT(arrived.size(), block.size());
    EXPECT_EQ(arrived, block.substr(0, arrived.size()));
    EXPECT_TRUE(port.Close());
  }
}

TEST(SerialCommPtyTest, CloseEndsTheOpenAndTheObjectReopens) {
  CPtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  const CQorvSerialCommSettings settings = SettingsFor(kCom3, pty.SlavePath());
  CQorvSerialComm port;
  ASSERT_TRUE(port.Open(settings, true, false, true));
  ASSERT_TRUE(port.Open(settings, true, false, true));
  EXPECT_TRUE(port.Write("ab", 2));
  EXPECT_TRUE(port.Flush());
  EXPECT_TRUE(port.Close());
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.WriteByte('c'));
  EXPECT_EQ(pty.Read(3, 200), "ab");
}
