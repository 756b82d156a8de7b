#include "foundation/Qorvlocale.h"
#include "printing/Qorvposprint.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/printing/ReceiptFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>

namespace {

constexpr int kCom3 = 2;

CQorvSerialCommSettings Com3On(const std::string& device) {
  CQorvSerialCommSettings settings;
  settings.Port = kCom3;
  settings.PortMap.SetDevicePath("COM3", device);
  return settings;
}

}  // namespace

TEST(PosPrintPortTest, APseudoTerminalAt9600EightNoneOneGetsTheExactBytes) {
  CPtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  CQorvPosPrint print;
  std::string error;
  ASSERT_TRUE(print.OpenPort(Com3On(pty.SlavePath()), error)) << error;
  print.Settings = ReceiptModel();
  print.AddLine("TITLE", true, '*', 2);
  print.AddLine("Amount: 7.99", false, ' ', 0);
  ASSERT_TRUE(print.Print(error)) << error;

  const termios line = [&] {
    termios settings{};
    tcgetattr(pty.Slave(), &settings);
    return settings;
  }();
  EXPECT_EQ(cfgetospeed(&line), B9600);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
  ASSERT_TRUE(print.Close());

  const std::string expected = kInit + " \r\n \r\n" + std::string(13, '*') + "TITLE" +
                               std::string(14, '*') + "\r\nAmount: 7.99\r\n \r\n \r\n \r\n" + kCut +
                               kEnd;
  EXPECT_EQ(pty.Read(expected.size() + 1, 300), expected);
}

TEST(PosPrintPortTest, APortThatCannotBeOpenedNamesThePortAndTheReason) {
  CTempDir dir;
  WriteFileBytes(dir.File("plain-file"), "");
  const struct {
    std::string device;
    const char* reason;
  } cases[] = {
      {dir.File("missing"), "No such file or directory"},
      {dir.File("plain-file"), "Inappropriate ioctl for device"},
  };
  for (const auto& c : cases) {
    CQorvPosPrint print;
    std::string error = "previous";
    EXPECT_FALSE(print.OpenPort(Com3On(c.device), error));
    EXPECT_EQ(error, std::string("Can't open printer port \"COM3\",the error message is \"") +
                         c.reason + "\".");
    EXPECT_TRUE(print.Close());
  }
}

TEST(PosPrintPortTest, APrinterThatStopsReadingFailsTheTextAndKeepsWhatWasSent) {
  CPtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  CQorvSerialCommSettings settings = Com3On(pty.SlavePath());
  settings.WriteTimeout = 150;
  CQorvPosPrint print;
  std::string error;
  ASSERT_TRUE(print.OpenPort(settings, error)) << error;
  print.Settings = ReceiptModel();
  const std::string row(46, 'r');
  for (int i = 0; i < 4000; ++i) print.AddLine(row, false, ' ', 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(print.Print(error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(error, "Send user data to printer failed.");
  const std::string arrived = pty.Read(1 << 20, 100);
  ASSERT_GT(arrived.size(), kInit.size() + 4);
  EXPECT_EQ(arrived.substr(0, kInit.size() + 4), kInit + " \r\n ");
  EXPECT_TRUE(print.Close());
}

namespace {

class PosPrintCupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!server.Start(reason)) GTEST_SKIP() << "No CUPS here: " << reason;
    ASSERT_GT(printer.Port(), 0);
    ASSERT_TRUE(server.AddRawQueue("Receipts", printer.Port()));
  }

  CCupsTestServer server;
  CRawPrinterListener printer;
};

}  // namespace

TEST_F(PosPrintCupsTest, ARawQueueGetsEveryPartUnchangedAsItsOwnJob) {
  const std::string previous = CQorvLocale::GetLanguage();
  CQorvLocale::SetLanguage("chs");
  CQorvPosPrint print;
  std::string error;
  ASSERT_TRUE(print.OpenPrinter("Receipts", error)) << error;
  CQorvLocale::SetLanguage(previous);
  print.Settings = ReceiptModel();
  // Bytes a text filter would change: NUL, a lone LF and CR, 0xFF.
  print.Settings.PrintEndCommand = "000A0DFF";
  print.AddLine("\xe6\x94\xb6\xe6\xac\xbe\xe5\x87\xad\xe8\xaf\x81", true, '-', 2);
  print.AddLine("Total 7.99", false, ' ', 0);
  ASSERT_TRUE(print.Print(error)) << error;

  const std::vector<std::string> jobs = printer.WaitForJobs(4, 30000);
  const std::string text = " \r\n \r\n" + std::string(12, '-') +
                           "\xca\xd5\xbf\xee\xc6\xbe\xd6\xa4" + std::string(12, '-') +
                           "\r\nTotal 7.99\r\n \r\n \r\n \r\n";
  EXPECT_EQ(jobs,
            (std::vector<std::string>{kInit, text, kCut, std::string("\x00\x0a\x0d\xff", 4)}));
}

TEST_F(PosPrintCupsTest, ADestinationThatRefusesTheJobFailsTheCopy) {
  ASSERT_TRUE(server.Run({"cupsreject", "Receipts"}));
  for (const char* destination : {"Receipts", "NoSuchQueue"}) {
    CQorvPosPrint print;
    std::string error;
    ASSERT_TRUE(print.OpenPrinter(destination, error));
    print.Settings = ReceiptModel();
    print.AddLine("x", false, ' ', 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(print.Print(error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(error, "Send init data to printer failed.") << destination;
  }
  EXPECT_TRUE(printer.WaitForJobs(1, 500).empty());
}
