#include "printing/platform/Qorvtty.h"

#include <gtest/gtest.h>

#include <termios.h>

// A pseudo-terminal always reports 8 data bits without parity, so the data bits and parity
// of a record are checked on the composed settings.
TEST(TtyLineTest, RecordsComposeRawLinesWithTheirFraming) {
  const struct {
    QorvPlatform::CQorvTtyLine line;
    uint32_t size, parity;
    bool twoStopBits, parityCheck, rtsCts, xonXoff;
    uint32_t speedBits;
  } cases[] = {
      {{9600, 8, 0, false, 0, 0, 0x11, 0x13, 0}, CS8, 0, false, false, false, false, B9600},
      {{256000, 7, 1, true, 2, 2, 0x11, 0x13, 0},
       CS7,
       PARENB | PARODD,
       true,
       true,
       true,
       false,
       CBAUDEX},
      {{14400, 5, 3, true, 1, 1, 0x05, 0x06, 0},
       CS5,
       PARENB | PARODD | CMSPAR,
       true,
       true,
       false,
       true,
       CBAUDEX},
      {{110, 6, 4, true, 0, 7, 0x11, 0x13, 0},
       CS6,
       PARENB | CMSPAR,
       false,
       true,
       false,
       false,
       B110},
      {{115200, 8, 2, true, 9, 0, 0x11, 0x13, 0}, CS8, PARENB, false, true, false, false, B115200},
      {{600, 8, 9, false, 0, 0, 0x11, 0x13, 0}, CS8, 0, false, false, false, false, B600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.BaudRate);
    QorvPlatform::CQorvTermios settings;
    // A cooked terminal with settings of its own that the record must replace.
    settings.InputFlags = ICRNL | IXANY | IXON | INPCK;
    settings.OutputFlags = OPOST | ONLCR;
    settings.LocalFlags = ICANON | ECHO | ISIG;
    settings.ControlFlags = B38400 | CS7 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    ASSERT_TRUE(QorvPlatform::ComposeLineSettings(c.line, settings));
    EXPECT_EQ(settings.ControlFlags & CSIZE, c.size);
    EXPECT_EQ(settings.ControlFlags & (PARENB | PARODD | CMSPAR), c.parity);
    EXPECT_EQ((settings.ControlFlags & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ((settings.InputFlags & INPCK) != 0, c.parityCheck);
    EXPECT_EQ((settings.ControlFlags & CRTSCTS) != 0, c.rtsCts);
    EXPECT_EQ(settings.InputFlags & (IXON | IXOFF | IXANY),
              c.xonXoff ? static_cast<uint32_t>(IXON | IXOFF) : 0u);
    EXPECT_EQ(settings.ControlFlags & CBAUD, c.speedBits);
    EXPECT_EQ(settings.OutputSpeed, static_cast<uint32_t>(c.line.BaudRate));
    EXPECT_EQ(settings.ControlFlags & (CLOCAL | CREAD), static_cast<uint32_t>(CLOCAL | CREAD));
    EXPECT_EQ(settings.OutputFlags & OPOST, 0u);
    EXPECT_EQ(settings.InputFlags & ICRNL, 0u);
    EXPECT_EQ(settings.LocalFlags & (ICANON | ECHO | ISIG), 0u);
    if (c.xonXoff) {
      EXPECT_EQ(settings.Controls[VSTART], c.line.XonChar);
      EXPECT_EQ(settings.Controls[VSTOP], c.line.XoffChar);
    }
  }
}

TEST(TtyLineTest, ReadTimeoutBecomesTheFirstByteWaitInTenths) {
  const struct {
    int readTimeout;
    int tenths;
  } cases[] = {{0, 0}, {1, 1}, {100, 1}, {101, 2}, {10000, 100}, {60000, 255}, {-5, 0}};
  for (const auto& c : cases) {
    QorvPlatform::CQorvTtyLine line;
    line.ReadTimeout = c.readTimeout;
    QorvPlatform::CQorvTermios settings;
    settings.Controls[VMIN] = 1;
    ASSERT_TRUE(QorvPlatform::ComposeLineSettings(line, settings));
    EXPECT_EQ(settings.Controls[VTIME], c.tenths) << c.readTimeout;
    EXPECT_EQ(settings.Controls[VMIN], 0);
  }
}

TEST(TtyLineTest, ARecordWithoutRateOrWithFourDataBitsIsRefusedWhole) {
  for (const auto& [rate, bits] : {std::pair{0, 8}, {-1, 8}, {9600, 4}, {9600, 9}}) {
    QorvPlatform::CQorvTtyLine line;
    line.BaudRate = rate;
    line.DataBits = bits;
    QorvPlatform::CQorvTermios settings;
    settings.ControlFlags = B4800 | CS7 | PARENB;
    settings.OutputFlags = OPOST;
    EXPECT_FALSE(QorvPlatform::ComposeLineSettings(line, settings)) << rate << " " << bits;
    EXPECT_EQ(settings.ControlFlags, static_cast<uint32_t>(B4800 | CS7 | PARENB));
    EXPECT_EQ(settings.OutputFlags, static_cast<uint32_t>(OPOST));
  }
}
