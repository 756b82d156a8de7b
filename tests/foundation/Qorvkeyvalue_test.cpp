#include "foundation/Qorvkeyvalue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

void Load(CQorvKeyValueContainer& container, const std::string& text, bool unquote) {
  CQorvStream stream;
  stream.WriteBytes(text);
  ASSERT_TRUE(container.LoadFromStream(false, stream, unquote));
}

}  // namespace

TEST(KeyValueTest, ReadsThePlainAndQuotedForms) {
  CQorvKeyValueContainer container;
  Load(container,
       "\xEF\xBB\xBF"
       "a=b=c\r\n"
       ";;;x=comment\n"
       "\"x=y\"=\"1\"\r"
       "no equals here\n"
       "=5\n"
       "/* k=v */key=value\n"
       "q=\"line\\nbreak \\\"quoted\\\" \\q\"\n"
       "a=later\n",
       true);
  EXPECT_EQ(container.GetString("a"), "later");
  EXPECT_EQ(container.GetString("x=y"), "1");
  EXPECT_FALSE(container.Contains(";;;x"));
  EXPECT_EQ(container.GetString(""), "5");
  EXPECT_EQ(container.GetString("/* k=v */key"), "value");
  EXPECT_EQ(container.GetString("q"), "line\nbreak \"quoted\" \\q");
  EXPECT_EQ(container.GetCount(), 5);

  CQorvStream saved;
  container.SaveToStream(saved, false);
  EXPECT_EQ(saved.ToText().find("=5"), std::string::npos);  // the empty key is skipped
}

TEST(KeyValueTest, RecordsLongerThanTheLimitAreSplit) {
  CQorvKeyValueContainer container;
  Load(container, "k=" + std::string(9000, 'v') + "\n", false);
  EXPECT_EQ(container.GetString("k").size(), CQorvKeyValueContainer::kMaxRecord - 3);
}

TEST(KeyValueTest, TypedReadsAndDefaults) {
  CQorvKeyValueContainer container;
  container.SetValue("n", "12");
  container.SetValue("t", "abc");
  EXPECT_EQ(container.GetInt("absent", 7), 7);
  EXPECT_EQ(container.GetInt("t", 7), 0);
  EXPECT_EQ(container.GetInt("n", 7), 12);
  EXPECT_DOUBLE_EQ(container.GetFloat("absent", 1.5), 1.5);
  for (const auto& [text, expected] :
       {std::pair{"T", true}, {"2", true}, {"no", false}, {"False", false}, {"0", false}})
    EXPECT_EQ(CQorvVariant(text).AsBool(), expected) << text;
}

TEST(KeyValueTest, QueryStringAndSortedKeys) {
  CQorvKeyValueContainer container;
  container.SetValue("b", "x y");
  container.SetValue("a", "中&");
  container.SetValue("", "skipped");
  EXPECT_EQ(container.ToQueryString(), "a=%E4%B8%AD%26&b=x+y");
  std::vector<std::string> keys;
  ASSERT_TRUE(container.GetKeys(false, keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", ""}));
}

TEST(KeyValueTest, FileRoundTripInTheQuotedForm) {
  CTempDir dir;
  CQorvKeyValueContainer container;
  container.SetValue("key", "value");
  ASSERT_TRUE(container.SaveToFile(dir.File("kv.txt"), true));
  EXPECT_EQ(ReadFileBytes(dir.File("kv.txt")), "\xEF\xBB\xBF\"key\"=\"value\"\r\n");
  CQorvKeyValueContainer loaded;
  ASSERT_TRUE(loaded.LoadFromFile(false, dir.File("kv.txt"), true));
  EXPECT_EQ(loaded.GetString("key"), "value");
  EXPECT_FALSE(loaded.LoadFromFile(false, dir.File("missing.txt"), true));
  EXPECT_TRUE(loaded.IsEmpty());
}
