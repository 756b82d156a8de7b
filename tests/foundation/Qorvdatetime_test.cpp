#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvmath.h"

#include <gtest/gtest.h>

using namespace CQorvAppUtil;

namespace {

std::string Text(double value) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", value);
}

}  // namespace

TEST(DateTimeTest, EncodesThePlatformDayCount) {
  double value = 0;
  ASSERT_TRUE(EncodeDateTime(1899, 12, 30, 0, 0, 0, 0, value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(EncodeDateTime(2019, 1, 30, 12, 0, 0, 0, value));
  EXPECT_DOUBLE_EQ(value, 43495.5);
  ASSERT_TRUE(EncodeDateTime(1899, 12, 29, 12, 0, 0, 0, value));
  EXPECT_DOUBLE_EQ(value, -1.5);
  EXPECT_EQ(Text(value), "1899-12-29 12:00:00");
  EXPECT_EQ(FormatDateTime("yyyymmddhhnnsszzz", 43495.5 + 1234.0 / 86400000), "20190130120001234");
  EXPECT_FALSE(EncodeDate(2019, 2, 29, value));
}

TEST(DateTimeTest, EveryFieldKeepsItsWidth) {
  double value = 0;
  ASSERT_TRUE(EncodeDateTime(99, 3, 4, 5, 6, 7, 8, value));
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz yy", value), "0099-03-04 05:06:07.008 99");
  ASSERT_TRUE(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999, value));
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz yy", value), "9999-12-31 23:59:59.999 99");
}

TEST(DateTimeTest, CompactTexts) {
  double value = 1;
  EXPECT_FALSE(ParseCompactDateTime("20190230", value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(ParseCompactDateTime(" 2019 ", value));
  EXPECT_EQ(Text(value), "2019-01-01 00:00:00");
  ASSERT_TRUE(ParseCompactDateTime("20190130083355", value));
  EXPECT_EQ(Text(value), "2019-01-30 08:33:55");
  EXPECT_FALSE(ParseCompactDateTime("201901", value));
}

TEST(DateTimeTest, GatewayTextsAreClamped) {
  EXPECT_EQ(Text(ParseDateTime("2019-01-30 08:33:55")), "2019-01-30 08:33:55");
  EXPECT_EQ(Text(ParseDateTime("2019/1/2")), "2019-01-02 00:00:00");
  EXPECT_EQ(Text(ParseDateTime("2019-13-40 25:61:70")), "2019-12-31 23:59:59");
  EXPECT_EQ(Text(ParseDateTime("1800-00-00")), "1899-01-01 00:00:00");
  EXPECT_EQ(ParseDateTime("2019-04-31"), 0);
  EXPECT_EQ(Text(ParseDateTime("garbage")), "1899-01-01 00:00:00");
}

TEST(DateTimeTest, MonthSteps) {
  double jan31 = 0;
  ASSERT_TRUE(EncodeDate(2019, 1, 31, jan31));
  EXPECT_EQ(DateToText(SameDayNextMonth(jan31)), "2019-03-03");
  EXPECT_EQ(DateToText(SameDayPreviousMonth(jan31)), "2018-12-31");
  EXPECT_EQ(CQorvMath::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(CQorvMath::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(CQorvMath::DaysInMonth(2019, 13), 0);
}

TEST(DateTimeTest, Durations) {
  EXPECT_EQ(DurationText(3661), "1 Hour(s) 1 Minute(s) 1 Second(s)");
  EXPECT_EQ(DurationText(60), "1 Minute(s)");
  EXPECT_EQ(DurationText(0), "");
  EXPECT_EQ(LongDurationText(90061), "1 Days 1 Hours 1 Minutes 1 Seconds");
}
