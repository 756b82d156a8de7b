#include "foundation/Qorvstrings.h"
#include "foundation/Qorvmath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CQorvStrings;
using CQorvMath::FormatDecimals;
using CQorvMath::RoundTo;

TEST(RoundToTest, HalvesAwayFromZeroAndNearHalves) {
  struct Case {
    int digits;
    double x;
    double expected;
  } const cases[] = {
      {2, 0.125, 0.13},     {2, -0.125, -0.13}, {0, 12.499999995, 13}, {-1, 5.5, 5.5},
      {2, 2.675, 2.68},     {2, -1.005, -1.01}, {2, 1.004, 1.0},       {0, 0.4999999, 0},
      {2, 0.335 * 3, 1.01}, {0, 0, 0},          {2, -0.001, 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RoundTo(c.digits, c.x), c.expected) << c.digits << " " << c.x;
  EXPECT_FALSE(std::signbit(RoundTo(2, -0.001)));
}

TEST(FormatDecimalsTest, FixedDigitsAndTrimmedExtraDigits) {
  EXPECT_EQ(FormatDecimals(2, 2.675), "2.68");
  EXPECT_EQ(FormatDecimals(2, -0.001), "0.00");
  EXPECT_EQ(FormatDecimals(0, 12.5), "13");
  EXPECT_EQ(FormatDecimals(4, 1.5), "1.50");
  EXPECT_EQ(FormatDecimals(4, 1.2345), "1.2345");
  EXPECT_EQ(CQorvMath::FormatMoney(1234567.891), "1234567.89");
}

TEST(NumberTextTest, IntegersFloatsAndDefaults) {
  EXPECT_EQ(TextToInt("12.9", 0), 12);
  EXPECT_EQ(TextToInt("-12.9", 0), -12);
  EXPECT_EQ(TextToInt("abc", 7), 7);
  EXPECT_EQ(TextToInt("12a", 7), 7);
  EXPECT_EQ(TextToInt("99999999999", 7), 7);
  EXPECT_EQ(TextToInt64("99999999999", 7), 99999999999);
  EXPECT_DOUBLE_EQ(TextToFloat(" 3.50 ", 0), 3.5);
  EXPECT_DOUBLE_EQ(TextToFloat("3,50", -1), -1);
  EXPECT_DOUBLE_EQ(TextToFloat("inf", -1), -1);
  EXPECT_DOUBLE_EQ(TextToFloat("", -1), -1);
  EXPECT_EQ(FloatToText(7.99), "7.99");
  EXPECT_EQ(FloatToText(0.1), "0.1");
  EXPECT_EQ(FloatToText(1e20), "1E20");
  EXPECT_EQ(FloatToText(1e-5), "1E-5");
  EXPECT_EQ(FloatToText(-0.0), "0");
}

TEST(CodePageTest, PadsByBytesOfTheCodePage) {
  const std::string twoChinese = "中文";  // 4 bytes in 936, 6 in UTF-8
  EXPECT_EQ(PadText(936, twoChinese, 8, false, true, ' '), "    中文");
  EXPECT_EQ(PadText(65001, twoChinese, 8, false, true, ' '), "  中文");
  EXPECT_EQ(PadText(936, "12", 8, false, true, '0'), "00000012");
  EXPECT_EQ(PadText(936, "abcde", 10, true, true, '*'), "**abcde***");
  EXPECT_EQ(PadText(936, "abcdef", 3, true, false, ' '), "abcdef");
  EXPECT_EQ(PadText(936, "ab", 5, false, false, ' '), "ab");

  std::string bytes;
  ASSERT_TRUE(ToCodePage(936, "中", bytes));
  EXPECT_EQ(bytes, "\xD6\xD0");
  std::string text;
  ASSERT_TRUE(FromCodePage(936, bytes, text));
  EXPECT_EQ(text, "中");
  ASSERT_TRUE(ToCodePage(936,
                         "a\xF0\x9F\x98\x80"
                         "b",
                         bytes));  // no GBK mapping for the emoji
  EXPECT_EQ(bytes, "a?b");
  EXPECT_FALSE(ToCodePage(12345, "x", bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST(CommandTextTest, HexLiteralsAndChrCalls) {
  struct Case {
    const char* command;
    std::string bytes;
  } const cases[] = {
      {"1B69", "\x1B\x69"},
      {"1B'i'", "\x1B\x69"},
      {"chr(27)chr(112)000A0A", std::string("\x1B\x70\x00\x0A\x0A", 5)},
      {"chr(29)'V'chr(66)00", std::string("\x1D\x56\x42\x00", 4)},
      {"CHR( 27 )'A'", "\x1B\x41"},
      {"1B 40", "\x1B"},  // the pair " 4" is skipped, "0" is left over
      {"1B'@ '", "\x1B\x40\x20"},
      {"chr(27", "\x27"},   // unclosed: copied as characters; only the pair "27" is hexadecimal
      {"1B\\'41", "\x1B"},  // backslash-apostrophe is an apostrophe outside literal mode
      {"chr(300)41", "\x41"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandTextToBytes(c.command), c.bytes) << c.command;
}

TEST(TextTest, SplitReplaceAndPositions) {
  std::vector<std::string> pieces;
  EXPECT_EQ(SplitText(",a,,b,", ",", pieces), 3);
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(SplitText("", ",", pieces), 0);
  EXPECT_EQ(SplitText("a;b,c", std::vector<std::string>{";", ","}, pieces), 3);

  EXPECT_EQ(ReplaceAll(true, "aXbx", "x", "yx"), "aXbyx");
  EXPECT_EQ(ReplaceAll(false, "aXbx", "x", "yx"), "ayxbyx");
  EXPECT_EQ(ReplaceAll(false, "ÄpfelÄ", "ä", "a"), "apfela");
  EXPECT_EQ(ReplaceAll(true, "abc", "", "z"), "abc");

  const std::string beyondBmp =
      "a\xF0\x9F\x98\x80"
      "b";  // a, U+1F600 (two code units), b
  EXPECT_EQ(Utf16Length(beyondBmp), 4u);
  EXPECT_EQ(Pos(beyondBmp, "b"), 4);
  EXPECT_EQ(Copy(beyondBmp, 3, 5), "b");
  EXPECT_EQ(Copy("abc", 3, 1), "");
  EXPECT_EQ(FlattenLines(" a\r\nb\rc\n ", true), "a b c");
  EXPECT_EQ(Unescape(R"(a\r\n\\\"\'\x)"), "a\r\n\\\"'\\x");
  EXPECT_EQ(HexToBytes("1b41zz42"), "\x1B\x41");
  EXPECT_EQ(BytesToHex("\x1B\xFF"), "1BFF");
  EXPECT_EQ(UrlEncode("a b&中~"), "a+b%26%E4%B8%AD~");
  EXPECT_EQ(FromUtf8("a\xFF"
                     "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(CompareTest, OrdinalFollowsUtf16CodeUnits) {
  const std::string privateUse = "\xEE\x80\x80";        // U+E000
  const std::string beyondBmp = "\xF0\x9F\x98\x80";     // U+1F600, a surrogate pair in UTF-16
  EXPECT_LT(CompareOrdinal(beyondBmp, privateUse), 0);  // 0xD83D sorts before 0xE000
  EXPECT_GT(CompareOrdinal(privateUse, beyondBmp), 0);
  EXPECT_LT(CompareOrdinal("a", "b"), 0);
  EXPECT_LT(CompareOrdinal("ab", "abc"), 0);
  EXPECT_EQ(CompareOrdinal("", ""), 0);
  EXPECT_LT(CompareOrdinal("B", "a"), 0);
  EXPECT_GT(CompareIgnoreAsciiCase("b", "A"), 0);
  EXPECT_EQ(CompareIgnoreAsciiCase("CHS", "chs"), 0);
  // Folded order whichever side is upper case: "N" folds to "n", which follows "i".
  EXPECT_GT(CompareIgnoreAsciiCase("NAME", "id"), 0);
  EXPECT_LT(CompareIgnoreAsciiCase("id", "NAME"), 0);
  EXPECT_NE(CompareIgnoreAsciiCase("Ä", "ä"), 0);  // only A to Z fold
  EXPECT_EQ(ComparePrefix("abcX", "abcY", 3), 0);
}
