#include "secnet/Qorvpemtext.h"

#include <gtest/gtest.h>

TEST(PemTextTest, WrapWritesSixtyFourCharacterLinesWithCrLf) {
  const std::string body = std::string(64, 'A') + std::string(64, 'B') + "CD";
  EXPECT_EQ(CQorvPemText::Wrap("PUBLIC KEY", body),
            "-----BEGIN PUBLIC KEY-----\r\n" + std::string(64, 'A') + "\r\n" +
                std::string(64, 'B') + "\r\nCD\r\n-----END PUBLIC KEY-----\r\n");
  EXPECT_EQ(CQorvPemText::Wrap("PRIVATE KEY", ""),
            "-----BEGIN PRIVATE KEY-----\r\n-----END PRIVATE KEY-----\r\n");
}

TEST(PemTextTest, BodyComesOutOfEveryLooseForm) {
  const std::string body =
      "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0t/"
      "+abc==";
  const std::string top = body.substr(0, 40);
  const std::string rest = body.substr(40);
  const std::string cases[] = {
      body,
      "-----BEGIN PUBLIC KEY-----\n" + top + "\n" + rest + "\n-----END PUBLIC KEY-----\n",
      "-----BEGIN PUBLIC KEY-----\r\n" + top + "   \r\n  " + rest +
          "\t\r\n-----END PUBLIC KEY-----",
      "-----BEGIN PUBLIC KEY----- " + top + " " + rest + " -----END PUBLIC KEY-----",
      "\"-----BEGIN PUBLIC KEY-----\\n" + top + "\\n" + rest + "\\n-----END PUBLIC KEY-----\\n\"",
      "\xC2\xA0" + top + "\xE3\x80\x80\n" + rest + "\xEF\xBB\xBF",
      "Bag Attributes\n    localKeyID: 01 00 00 00\nsubject=/CN=x\n-----BEGIN CERTIFICATE-----\n" +
          top + "\n" + rest + "\n-----END CERTIFICATE-----\nBag Attributes: trailing\nZZZZ\n",
      "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED-NOT\n\n" + body +
          "\n-----END RSA PRIVATE KEY-----",
  };
  for (const std::string& text : cases) EXPECT_EQ(CQorvPemText::ExtractBody(text), body) << text;
}

TEST(PemTextTest, TextWithoutABodyGivesNothingToDecode) {
  std::string der;
  for (const char* text :
       {"", "   \r\n\t", "-----BEGIN PUBLIC KEY-----\r\n-----END PUBLIC KEY-----", "!!!"}) {
    EXPECT_EQ(CQorvPemText::ExtractBody(text), "") << text;
    EXPECT_FALSE(CQorvPemText::DecodeBody(text, der)) << text;
  }
  EXPECT_FALSE(CQorvPemText::DecodeBody("QQ=Q", der));
  ASSERT_TRUE(CQorvPemText::DecodeBody(" QUJD ", der));
  EXPECT_EQ(der, "ABC");
}
