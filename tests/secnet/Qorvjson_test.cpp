#include "secnet/Qorvjson.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstream.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A reply as a gateway writes it: escaped slashes, \u escapes, number forms, inner blanks.
const std::string kReply =
    "{\"alipay_trade_pay_response\":{\"code\":\"10000\",\"msg\":\"Success\","
    "\"url\":\"https:\\/\\/pay.example.com\\/a\",\"subject\":\"\\u4e2d\\u6587 \\ud83d\\ude00\","
    "\"total_amount\":0.10, \"list\" : [1.0e2, -0.0, true, null]},"
    "\"sign\":\"ERITJKEIJKJHKKKKKKKHJEREEEEEEEEEEE\",\r\n \"count\" : 10000 ,\"ratio\":1.50,"
    "\"ok\":true,\"none\":null,\"name\":\"\\/\\u4e2d\"}";

bool Parse(CQorvJson& json, std::string_view text) {
  std::string error;
  const bool parsed = json.ParseUtf8(text, error);
  EXPECT_EQ(error.empty(), parsed) << error;
  return parsed;
}

}  // namespace

TEST(JsonTest, RawJsonIsTheMembersOwnBytes) {
  CQorvJson json;
  ASSERT_TRUE(Parse(json, kReply));
  const std::pair<const char*, std::string> cases[] = {
      {"alipay_trade_pay_response",
       "{\"code\":\"10000\",\"msg\":\"Success\",\"url\":\"https:\\/\\/pay.example.com\\/a\","
       "\"subject\":\"\\u4e2d\\u6587 \\ud83d\\ude00\",\"total_amount\":0.10, \"list\" : [1.0e2, "
       "-0.0, true, null]}"},
      {"sign", "\"ERITJKEIJKJHKKKKKKKHJEREEEEEEEEEEE\""},
      {"count", "10000"},
      {"ratio", "1.50"},
      {"ok", "true"},
      {"none", "null"},
      {"name", "\"\\/\\u4e2d\""},
  };
  for (const auto& [name, raw] : cases) {
    std::string out;
    ASSERT_TRUE(json.GetRawJson(name, out)) << name;
    EXPECT_EQ(out, raw) << name;
  }
  std::string out = "stale";
  EXPECT_FALSE(json.GetRawJson("missing", out));
  EXPECT_EQ(out, "");
}

TEST(JsonTest, ScalarsReadAsTextAndMembersKeepTheirOrder) {
  CQorvJson json;
  ASSERT_TRUE(Parse(json, kReply));
  const std::pair<const char*, const char*> cases[] = {
      {"count", "10000"},
      {"ratio", "1.50"},
      {"ok", "true"},
      {"none", "null"},
      {"name", "/中"},
      {"sign", "ERITJKEIJKJHKKKKKKKHJEREEEEEEEEEEE"},
      {"alipay_trade_pay_response", ""},
      {"missing", ""}};
  for (const auto& [name, text] : cases) EXPECT_EQ(json.GetString(name), text) << name;
  std::string out;
  EXPECT_TRUE(json.GetUtf8("name", out));
  EXPECT_EQ(out, "/中");
  EXPECT_FALSE(json.GetUtf8("missing", out));

  ASSERT_EQ(json.GetCount(), 7);
  EXPECT_EQ(json.GetPair(0)->first, "alipay_trade_pay_response");
  EXPECT_EQ(json.GetPair(6)->first, "name");
  EXPECT_EQ(json.GetPair(-1), nullptr);
  EXPECT_EQ(json.GetPair(json.GetCount()), nullptr);
  const CQorvJsonValue* inner = json.GetValue("alipay_trade_pay_response");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->at("subject"), "中文 😀");
}

TEST(JsonTest, ObjectTextsAreStringsUnescapedAndOtherValuesAsWritten) {
  using CTexts = std::vector<std::pair<std::string, std::string>>;
  CQorvJson json;
  ASSERT_TRUE(Parse(json, kReply));
  CTexts texts;
  ASSERT_TRUE(json.GetObjectTexts("alipay_trade_pay_response", texts));
  EXPECT_EQ(texts, (CTexts{{"code", "10000"},
                           {"msg", "Success"},
                           {"url", "https://pay.example.com/a"},
                           {"subject", "中文 😀"},
                           {"total_amount", "0.10"},
                           {"list", "[1.0e2, -0.0, true, null]"}}));
  EXPECT_FALSE(json.GetObjectTexts("sign", texts));
  EXPECT_TRUE(texts.empty());
  EXPECT_FALSE(json.GetObjectTexts("missing", texts));

  // Names written with escapes, at the top and inside.
  ASSERT_TRUE(Parse(json, "{\"a\\u0062\" : {\"c\\\"d\":1.50,\"e\":{ \"f\":[] }}}"));
  std::string raw;
  ASSERT_TRUE(json.GetRawJson("ab", raw));
  EXPECT_EQ(raw, "{\"c\\\"d\":1.50,\"e\":{ \"f\":[] }}");
  ASSERT_TRUE(json.GetObjectTexts("ab", texts));
  EXPECT_EQ(texts, (CTexts{{"c\"d", "1.50"}, {"e", "{ \"f\":[] }"}}));

  CQorvJson built;
  built.AddPair("node", CQorvJsonValue{{"n", 2}, {"s", "x"}});
  ASSERT_TRUE(built.GetObjectTexts("node", texts));
  EXPECT_EQ(texts, (CTexts{{"n", "2"}, {"s", "x"}}));
}

TEST(JsonTest, BuiltDocumentIsCompactInInsertionOrderWithoutEscapes) {
  CQorvJson json;
  json.AddPair("out_trade_no", "20190130083355123");
  json.AddPair("subject", "咖啡/茶 \"hot\"");
  json.AddPair("total_amount", "0.01");
  json.AddPair("goods_detail", CQorvJsonValue::array({{{"goods_id", "1"}, {"quantity", 2}}}));
  json.AddPair("scene", "bar_code");
  EXPECT_EQ(json.ToUtf8(),
            "{\"out_trade_no\":\"20190130083355123\",\"subject\":\"咖啡/茶 \\\"hot\\\"\","
            "\"total_amount\":\"0.01\",\"goods_detail\":[{\"goods_id\":\"1\",\"quantity\":2}],"
            "\"scene\":\"bar_code\"}");
  std::string raw;
  ASSERT_TRUE(json.GetRawJson("goods_detail", raw));
  EXPECT_EQ(raw, "[{\"goods_id\":\"1\",\"quantity\":2}]");

  // A replaced member is written anew, in its old place; Clear empties everything.
  json.AddPair("subject", 5);
  EXPECT_EQ(json.GetPair(1)->first, "subject");
  ASSERT_TRUE(json.GetRawJson("subject", raw));
  EXPECT_EQ(raw, "5");
  json.AddPair("bad", std::string("\xFF"));
  EXPECT_EQ(json.ToUtf8(), "");
  EXPECT_FALSE(json.GetRawJson("bad", raw));
  json.Clear();
  EXPECT_EQ(json.ToUtf8(), "{}");
}

TEST(JsonTest, ReplacingAParsedMemberDropsItsOldBytes) {
  CQorvJson json;
  ASSERT_TRUE(Parse(json, "{\"a\":1.50,\"b\":\"x\"}"));
  json.AddPair("a", 2);
  std::string raw;
  ASSERT_TRUE(json.GetRawJson("a", raw));
  EXPECT_EQ(raw, "2");
  ASSERT_TRUE(json.GetRawJson("b", raw));
  EXPECT_EQ(raw, "\"x\"");
}

TEST(JsonTest, EmptyTextAndByteOrderMarkAreAccepted) {
  CQorvStream empty;
  CQorvJson json;
  std::string error;
  ASSERT_TRUE(json.ParseStream(empty, error));
  EXPECT_EQ(json.GetCount(), 0);
  EXPECT_EQ(json.GetValue("sign"), nullptr);

  CQorvStream marked;
  marked.WriteBytes("\xEF\xBB\xBF{\"sign\" : \"a\\/b\"}");
  ASSERT_TRUE(json.ParseStream(marked, error)) << error;
  std::string raw;
  ASSERT_TRUE(json.GetRawJson("sign", raw));
  EXPECT_EQ(raw, "\"a\\/b\"");
  EXPECT_EQ(json.GetString("sign"), "a/b");
}

TEST(JsonTest, BadTextFailsWithAMessageAndLeavesAnEmptyDocument) {
  const std::string deep = "{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}";
  const std::pair<std::string, std::string> cases[] = {
      {"{", ""},
      {"{\"a\":}", ""},
      {"{\"a\":1,}", ""},
      {"{\"a\":1} {", ""},
      {"   ", ""},
      {"{\"a\":\"\xFF\"}", ""},
      {"[1,2]", Translate("CQorvJson->The JSON text is not an object.")},
      {"\"text\"", Translate("CQorvJson->The JSON text is not an object.")},
      {"{\"sign\":\"a\",\"sign\":\"b\"}",
       TranslateFormat("CQorvJson->Duplicate member name \"%s\".", "sign")},
      {"{\"r\":{\"code\":1,\"code\":2}}",
       TranslateFormat("CQorvJson->Duplicate member name \"%s\".", "code")},
      {"{\"a\":1,\"\\u0061\":2}", TranslateFormat("CQorvJson->Duplicate member name \"%s\".", "a")},
      {deep, Translate("CQorvJson->The JSON text is nested too deeply.")},
      {std::string("{\"a\":1}\0{\"b\":2}", 15),
       Translate("CQorvJson->The JSON text holds a zero byte.")},
  };
  for (const auto& [text, message] : cases) {
    CQorvJson json;
    ASSERT_TRUE(Parse(json, "{\"old\":1}"));
    std::string error;
    EXPECT_FALSE(json.ParseUtf8(text, error)) << text;
    EXPECT_NE(error, "") << text;
    if (!message.empty()) {
      EXPECT_EQ(error, message) << text;
    }
    EXPECT_EQ(json.GetCount(), 0) << text;
    EXPECT_EQ(json.ToUtf8(), "{}") << text;
  }
}
