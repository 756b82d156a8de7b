#include "secnet/Qorvbase64.h"

#include <gtest/gtest.h>

TEST(Base64Test, StandardVectorsEncodeOnOneLineAndDecodeBack) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {std::string("\xFB\xFF\x00", 3), "+/8A"}};
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(CQorvBase64::Encode(bytes), text);
    std::string decoded;
    ASSERT_TRUE(CQorvBase64::Decode(text, decoded)) << text;
    EXPECT_EQ(decoded, bytes);
  }
  EXPECT_EQ(CQorvBase64::Encode(std::string(100, 'x')).find('\n'), std::string::npos);
}

TEST(Base64Test, DecodingSkipsLineBreaksAndRejectsWhatIsNotBase64) {
  const struct {
    const char* text;
    bool ok;
    const char* bytes;
  } cases[] = {{"Zm9v\r\nYmFy", true, "foobar"},
               {" Zm 9v\tYg==\n", true, "foob"},
               {"Zm9vYg", true, "foob"},
               {"Zm9vYmE", true, "fooba"},
               {"Zm9v!", false, ""},
               {"Zg=", false, ""},
               {"Zm9=v", false, ""},
               {"Z", false, ""},
               {"Zg==Zg==", false, ""},
               {"=Zg", false, ""}};
  for (const auto& item : cases) {
    std::string bytes;
    EXPECT_EQ(CQorvBase64::Decode(item.text, bytes), item.ok) << item.text;
    if (item.ok) {
      EXPECT_EQ(bytes, item.bytes) << item.text;
    }
  }
}
