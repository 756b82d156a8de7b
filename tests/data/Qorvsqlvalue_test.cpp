#include "data/Qorvsqlvalue.h"
#include "foundation/Qorvdatetime.h"

#include <gtest/gtest.h>

TEST(SqlValueTest, DateTimeTextsRoundTripAndRejectOtherForms) {
  double value = 0;
  ASSERT_TRUE(CQorvAppUtil::EncodeDateTime(1999, 12, 31, 23, 59, 59, 999, value));
  const std::string text = QorvSqlDateTimeText(value);
  EXPECT_EQ(text, "1999-12-31 23:59:59.999");
  double parsed = 0;
  ASSERT_TRUE(QorvParseSqlDateTime(text, parsed));
  EXPECT_NEAR(parsed, value, 1e-9);
  EXPECT_EQ(CQorvTSqlValue::FromDateTime(value).AsText(), text);

  for (const char* accepted : {"2024-02-29", "2024-02-29T08:30", "2024-02-29 08:30:05"})
    EXPECT_TRUE(QorvParseSqlDateTime(accepted, parsed)) << accepted;
  for (const char* refused :
       {"", "2023-02-29", "2024-13-01", "2024-01-01 24:00", "24-01-01", "2024-01-01 08",
        "2024-01-01 08:30:05.5", "2024-01-01x", "2024/01/01"})
    EXPECT_FALSE(QorvParseSqlDateTime(refused, parsed)) << refused;
}
