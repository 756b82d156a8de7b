#include "secnet/Qorvjsonspan.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::pair<std::string, std::string>> Spans(std::string_view text, bool& ok) {
  std::vector<CQorvJsonMemberSpan> members;
  ok = QorvScanJsonMembers(text, members);
  std::vector<std::pair<std::string, std::string>> spans;
  for (const auto& member : members)
    spans.emplace_back(member.RawName, text.substr(member.ValueOffset, member.ValueLength));
  return spans;
}

}  // namespace

TEST(JsonSpanTest, MembersAreFoundWhateverTheirValuesHold) {
  const struct {
    std::string text;
    std::vector<std::pair<std::string, std::string>> spans;
  } cases[] = {
      {"{}", {}},
      {" \r\n{ } \t", {}},
      {"\xEF\xBB\xBF{\"a\":1}", {{"\"a\"", "1"}}},
      {"{\"a\\\"b\" : \"x}\\\"]\" , \"c\":-1.5e3}",
       {{"\"a\\\"b\"", "\"x}\\\"]\""}, {"\"c\"", "-1.5e3"}}},
      {"{\"o\":{\"k\":\"}\",\"l\":[{},[]]},\"t\":true}",
       {{"\"o\"", "{\"k\":\"}\",\"l\":[{},[]]}"}, {"\"t\"", "true"}}},
      {"{\"s\":\"\\\\\",\"n\":null}", {{"\"s\"", "\"\\\\\""}, {"\"n\"", "null"}}},
  };
  for (const auto& item : cases) {
    bool ok = false;
    EXPECT_EQ(Spans(item.text, ok), item.spans) << item.text;
    EXPECT_TRUE(ok) << item.text;
  }
}

TEST(JsonSpanTest, BrokenTextIsRefusedWithoutReadingPastItsEnd) {
  for (const std::string text :
       {"", "[]", "{", "{\"a\"", "{\"a\":", "{\"a\":\"x", "{\"a\":{\"b\":1}", "{\"a\":1,}",
        "{\"a\":1 \"b\":2}", "{\"a\" 1}", "{a:1}", "{\"a\":1}x", "{\"a\":\"\\", "{\"a\":,}"}) {
    bool ok = true;
    Spans(text, ok);
    EXPECT_FALSE(ok) << text;
  }
}
