#include "foundation/Qorvtimeout.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(TimeoutTest, ExactDifferenceIsNotElapsed) {
  CQorvManualClock clock;
  clock.SetMilliseconds(1000);
  CQorvTimeout timeout(true, clock);
  EXPECT_FALSE(timeout.IsElapsed(0));
  clock.Advance(1);
  EXPECT_TRUE(timeout.IsElapsed(0));
  clock.Advance(99);
  EXPECT_FALSE(timeout.IsElapsed(100));
  clock.Advance(1);
  EXPECT_TRUE(timeout.IsElapsed(100));
}

TEST(TimeoutTest, SurvivesTheWrapOfTheTick) {
  CQorvManualClock clock;
  clock.SetMilliseconds(0xFFFFFFF0ull);
  CQorvTimeout timeout(true, clock);
  clock.Advance(0x20);  // the 32-bit tick wraps to 0x10
  EXPECT_EQ(GetTick(clock), 0x10u);
  EXPECT_FALSE(timeout.IsElapsed(0x20));
  EXPECT_TRUE(timeout.IsElapsed(0x1F));
  EXPECT_EQ(timeout.Restart(), 0x10u);
}

TEST(TimeoutTest, UnstartedMeasuresFromTickZero) {
  CQorvManualClock clock;
  clock.SetMilliseconds(500);
  CQorvTimeout timeout(false, clock);
  EXPECT_EQ(timeout.GetStartTick(), 0u);
  EXPECT_TRUE(timeout.IsElapsed(499));
  EXPECT_FALSE(timeout.IsElapsed(500));
}

TEST(TimeoutTest, MillisecondsBeyondThirtyTwoBits) {
  CQorvManualClock clock;
  clock.SetMilliseconds(0x100000000ull + 10);
  EXPECT_TRUE(IsMillisecondsElapsed(0, UINT32_MAX, clock));
  EXPECT_FALSE(IsMillisecondsElapsed(0x100000000ull, 10, clock));
  EXPECT_TRUE(IsMillisecondsElapsed(0x100000000ull, 9, clock));
}
