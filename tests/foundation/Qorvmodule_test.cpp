#include "foundation/Qorvmodule.h"
#include "foundation/Qorvzipapi.h"

#include <gtest/gtest.h>

TEST(QorvModuleTest, AModuleHandsOutTheLibrarysOwnFunctionsOnce) {
  std::string error;
  const SQorvZipApi* zip = QorvModuleTable<SQorvZipApi>(kQorvZipModule, error);
  ASSERT_NE(zip, nullptr) << error;
  EXPECT_EQ(QorvModuleTable<SQorvZipApi>(kQorvZipModule, error), zip);
  EXPECT_EQ(zip->zip_fread, &zip_fread);
  EXPECT_EQ(zip->zip_source_buffer_create, &zip_source_buffer_create);
  zip_error_t failure;
  zip->zip_error_init_with_code(&failure, ZIP_ER_MEMORY);
  EXPECT_STREQ(zip->zip_error_strerror(&failure), "Malloc failure");
  zip->zip_error_fini(&failure);
}

TEST(QorvModuleTest, AMissingModuleOrATableOfAnotherShapeIsRefusedWithTheReason) {
  std::string error;
  EXPECT_EQ(QorvLoadModule("libtillora_none.so", sizeof(SQorvZipApi), error), nullptr);
  EXPECT_NE(error.find("libtillora_none.so"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(QorvLoadModule(kQorvZipModule, sizeof(SQorvZipApi) + sizeof(void*), error), nullptr);
  EXPECT_NE(error.find("does not belong"), std::string::npos) << error;
}
