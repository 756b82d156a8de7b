#include "foundation/Qorvlog.h"
#include "foundation/Qorvapp.h"
#include "foundation/Qorvdatetime.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppIdentity().ProductName.Set("Tillora");
    AppIdentity().Version.Set("2.14");
    double now = 0;
    CQorvAppUtil::EncodeDateTime(2019, 1, 30, 8, 33, 55, 0, now);
    clock.SetNow(now);
  }

  CTempDir dir;
  CQorvManualClock clock;
};

}  // namespace

TEST_F(LogTest, NewFileStartsWithMarkAndHeaderAndReopeningAddsNone) {
  const std::string path = dir.File("app.log");
  {
    CQorvLog log(clock);
    ASSERT_TRUE(log.Open(path));
    EXPECT_TRUE(log.Write(""));
  }
  const std::string header =
      "\xEF\xBB\xBF#Software: Tillora\r\n#Version: 2.14\r\n#Date: 2019-01-30 08:33:55\r\n"
      "#Fields: date time message\r\n";
  EXPECT_EQ(ReadFileBytes(path), header + "2019-01-30 08:33:55 \r\n");
  CQorvLog log(clock);
  ASSERT_TRUE(log.Open(path));
  log.Write("again\r\nsecond line");
  EXPECT_EQ(ReadFileBytes(path),
            header + "2019-01-30 08:33:55 \r\n" + "2019-01-30 08:33:55 again\r\nsecond line\r\n");
  log.Close();
  EXPECT_FALSE(log.Write("after close"));
  EXPECT_EQ(log.GetFileName(), "");
}

TEST_F(LogTest, RotatesOnTheEntryAfterTheLimit) {
  const std::string path = dir.File("app.log");
  WriteFileBytes(dir.File("app_20190130.log"), "taken");
  CQorvLog log(clock);
  ASSERT_TRUE(log.Open(path));
  log.SetMaxSize(150);
  ASSERT_TRUE(log.Write(std::string(40, 'a')));  // crosses 150 bytes: still written here
  const std::string full = ReadFileBytes(path);
  EXPECT_GT(full.size(), 150u);
  ASSERT_TRUE(log.Write("next"));
  EXPECT_EQ(ReadFileBytes(dir.File("app_20190130_1.log")), full);
  const std::string fresh = ReadFileBytes(path);
  EXPECT_EQ(fresh.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(fresh.find("2019-01-30 08:33:55 next\r\n"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(dir.File("app_20190130.log")), "taken");
}

TEST_F(LogTest, TheFirstEntryOfANewDayStartsAFileOfItsOwn) {
  const std::string path = dir.File("app.log");
  double lateEvening = 0, nextMorning = 0;
  CQorvAppUtil::EncodeDateTime(2019, 1, 30, 23, 59, 59, 0, lateEvening);
  CQorvAppUtil::EncodeDateTime(2019, 1, 31, 0, 0, 1, 0, nextMorning);
  clock.SetNow(lateEvening);
  CQorvLog log(clock);
  ASSERT_TRUE(log.Open(path));
  ASSERT_TRUE(log.Write("last trade"));
  clock.SetNow(nextMorning);
  ASSERT_TRUE(log.Write("first trade"));

  const std::string yesterday = ReadFileBytes(dir.File("app_20190130.log"));
  EXPECT_NE(yesterday.find("2019-01-30 23:59:59 last trade\r\n"), std::string::npos);
  EXPECT_EQ(yesterday.find("first trade"), std::string::npos);
  const std::string today = ReadFileBytes(path);
  EXPECT_EQ(today.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(today.find("#Date: 2019-01-31 00:00:01\r\n"), std::string::npos);
  EXPECT_NE(today.find("2019-01-31 00:00:01 first trade\r\n"), std::string::npos);
  EXPECT_EQ(today.find("last trade"), std::string::npos);
  EXPECT_EQ(log.GetFileName(), path);
}

TEST_F(LogTest, LinesFromManyThreadsNeverInterleave) {
  const std::string path = dir.File("threads.log");
  CQorvLog log(clock);
  ASSERT_TRUE(log.Open(path));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 200; ++i) log.Write(std::string(100, static_cast<char>('a' + t)));
    });
  for (auto& thread : threads) thread.join();
  const std::string content = ReadFileBytes(path);
  size_t lines = 0;
  for (size_t at = content.find("08:33:55 "); at != std::string::npos;
       at = content.find("08:33:55 ", at + 1)) {
    const std::string body = content.substr(at + 9, 102);
    if (body.find('\r') == 0) continue;  // the header's date line
    EXPECT_EQ(body, std::string(100, body[0]) + "\r\n");
    ++lines;
  }
  EXPECT_EQ(lines, 800u);
}

TEST_F(LogTest, UncreatableFolderFails) {
  WriteFileBytes(dir.File("file"), "x");
  CQorvLog log(clock);
  EXPECT_FALSE(log.Open(dir.File("file/sub/app.log")));
  EXPECT_FALSE(log.Write("x"));
}
