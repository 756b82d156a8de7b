#include "secnet/Qorvredact.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kNames = {"password", "token", "key"};

}  // namespace

TEST(RedactTest, SecretValuesAreHiddenInEveryTextForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"amount=1&password=hunter2&x=2", "amount=1&password=***&x=2"},
      {"Password=hunter2", "Password=***"},
      {"{\"token\": \"a\\\"b\", \"code\":\"10000\"}", "{\"token\": \"***\", \"code\":\"10000\"}"},
      {"{\"key\":12345,\"n\":1}", "{\"key\":***,\"n\":1}"},
      {"{\"key\":{\"a\":[1,2]},\"n\":1}", "{\"key\":***,\"n\":1}"},
      {"<xml><key>abc</key><sign>s</sign></xml>", "<xml><key>***</key><sign>s</sign></xml>"},
      {"<key a=\"1\">abc</key>", "<key a=\"1\">***</key>"},
      {"<root password='p w' name=\"n\"/>", "<root password='***' name=\"n\"/>"},
      // Only whole names count, and names that merely contain a secret word are left alone.
      {"sign_key=abc&keyword=x&monkey=y", "sign_key=abc&keyword=x&monkey=y"},
      {"token", "token"},
      {"<key/>", "<key/>"},
      {"password=", "password="},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(CQorvRedact::HideSecrets(text, kNames), shown);
}

TEST(RedactTest, UrlsLoseTheirUserInformation) {
  EXPECT_EQ(CQorvRedact::HideUrlSecrets("https://user:pass@pay.example.com/a?token=t&b=1", kNames),
            "https://***@pay.example.com/a?token=***&b=1");
  EXPECT_EQ(CQorvRedact::HideUrlSecrets("https://pay.example.com/a@b", kNames),
            "https://pay.example.com/a@b");
}
