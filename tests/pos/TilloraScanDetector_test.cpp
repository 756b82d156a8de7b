#include "pos/trade/TilloraScanDetector.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using EEnd = CTilloraScanDetector::EEnd;

// Types `keys` into a detector `gapMs` apart from `startMs` and ends them `gapMs` later.
EEnd TypeAndEnd(CTilloraScanDetector& scan, const std::string& keys, uint64_t startMs,
                uint64_t gapMs) {
  uint64_t ms = startMs;
  std::string text = "12.5";
  for (const char key : keys) {
    scan.Typed(key, text, ms);
    text += key;
    ms += gapMs;
  }
  return scan.End(ms);
}

}  // namespace

TEST(TilloraScanDetectorTest, OnlyAFastBurstOfSixteenToTwentyFourDigitsIsACode) {
  const struct {
    const char* keys;
    uint64_t gapMs;
    EEnd end;
  } cases[] = {
      {"134567890123456780", 5, EEnd::Code},         // 18 digits at scanner speed
      {"1345678901234567", 2, EEnd::Code},           // 16
      {"134567890123456789012345", 10, EEnd::Code},  // 24
      {"134567890123456", 5, EEnd::None},            // 15: an amount, however fast
      {"1345678901234567890123456", 5, EEnd::None},  // 25
      {"134567890123456780", 120, EEnd::None},       // a cashier's pace
      {"13456789012345678a", 5, EEnd::None},         // not all digits
  };
  for (const auto& c : cases) {
    CTilloraScanDetector scan;
    EXPECT_EQ(TypeAndEnd(scan, c.keys, 1000, c.gapMs), c.end) << c.keys << " " << c.gapMs;
    if (c.end == EEnd::Code) {
      EXPECT_EQ(scan.TextBefore(), "12.5");
    }
  }
}

TEST(TilloraScanDetectorTest, TheSecondKeyOfCrLfIsTakenWithTheCodeAndAPauseStartsAfresh) {
  CTilloraScanDetector scan;
  ASSERT_EQ(TypeAndEnd(scan, "134567890123456780", 1000, 5), EEnd::Code);
  EXPECT_EQ(scan.End(1000 + 18 * 5 + 3), EEnd::Trailing);
  // The cashier's own Enter afterwards is no part of it.
  EXPECT_EQ(scan.End(5000), EEnd::None);
  // Slow keys before a fast burst are not part of the burst.
  scan.Typed('7', "", 6000);
  EXPECT_EQ(TypeAndEnd(scan, "134567890123456780", 6500, 4), EEnd::Code);
  EXPECT_EQ(scan.TextBefore(), "12.5");
}
