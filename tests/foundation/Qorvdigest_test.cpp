#include "foundation/Qorvdigest.h"

#include <gtest/gtest.h>

TEST(DigestTest, Md5IsWrittenAsLowerCaseHex) {
  EXPECT_EQ(CQorvDigest::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(CQorvDigest::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(CQorvDigest::Md5Hex("中"), "aed1dfbc31703955e64806b799b67645");
}
