#include "secnet/Qorvurlcoder.h"

#include "foundation/Qorvstrings.h"

#include <gtest/gtest.h>

TEST(UrlCoderTest, FormValuesArePercentEncoded) {
  EXPECT_EQ(CQorvUrlCoder::UrlEncodeUtf8("a b&c=d"), "a+b%26c%3Dd");
  EXPECT_EQ(CQorvUrlCoder::UrlEncodeUtf8("中"), "%E4%B8%AD");
  EXPECT_EQ(CQorvUrlCoder::UrlEncodeUtf8("Az09-._~/+%"), "Az09-._~%2F%2B%25");
  EXPECT_EQ(CQorvUrlCoder::UrlEncodeBytes(std::string("\x00\xFF", 2)), "%00%FF");
}

TEST(UrlCoderTest, AnsiFormUsesTheSystemCodePage) {
  const int saved = CQorvStrings::GetAnsiCodePage();
  CQorvStrings::SetAnsiCodePage(936);
  EXPECT_EQ(CQorvUrlCoder::UrlEncodeAnsi("中 a"), "%D6%D0+a");
  CQorvStrings::SetAnsiCodePage(saved);
}
