#include "foundation/Qorvtextdecoder.h"

#include "foundation/Qorvstrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

// One decoder reads the texts one after another; each must read as FromCodePage reads it
// alone, whatever the text before it left unfinished.
TEST(TextDecoderTest, EachTextReadsAsFromCodePageReadsItAlone) {
  const struct {
    int codePage;
    std::vector<std::string> texts;
    std::vector<std::string> decoded;
  } cases[] = {
      {936,
       {"6216 \xD6\xD0\xCE", "\xC4",
        "\xD0"
        "202",
        "", "abc", "\xD6\xD0"},
       {std::string("6216 中") + kReplacement, kReplacement, std::string(kReplacement) + "202", "",
        "abc", "中"}},
      // A code page of another family reads ASCII bytes as other characters.
      {500, {"A", "", "A"}, {"\xC2\xA0", "", "\xC2\xA0"}},
      {65001, {"a\xFF", "b"}, {std::string("a") + kReplacement, "b"}},
  };
  for (const auto& c : cases) {
    CQorvTextDecoder decoder(c.codePage);
    for (size_t i = 0; i < c.texts.size(); ++i) {
      std::string out = "stale", alone;
      EXPECT_TRUE(decoder.Decode(c.texts[i], out)) << c.codePage << " " << i;
      EXPECT_EQ(out, c.decoded[i]) << c.codePage << " " << i;
      EXPECT_TRUE(CQorvStrings::FromCodePage(c.codePage, c.texts[i], alone));
      EXPECT_EQ(alone, c.decoded[i]) << c.codePage << " " << i;
    }
  }
}

TEST(TextDecoderTest, ACodePageWithoutConverterDecodesOnlyTheEmptyText) {
  CQorvTextDecoder decoder(12345);
  std::string out = "stale";
  EXPECT_FALSE(decoder.Decode("abc", out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(decoder.Decode("", out));
  EXPECT_FALSE(CQorvStrings::FromCodePage(12345, "abc", out));
}

TEST(TextDecoderTest, CodePageZeroIsTheAnsiCodePageSetAtTheStart) {
  const int before = CQorvStrings::GetAnsiCodePage();
  CQorvStrings::SetAnsiCodePage(500);
  CQorvTextDecoder ebcdic(CQorvStrings::kAnsiCodePage);
  CQorvStrings::SetAnsiCodePage(before);
  std::string out;
  ASSERT_TRUE(ebcdic.Decode("A", out));
  EXPECT_EQ(out, "\xC2\xA0");
}
