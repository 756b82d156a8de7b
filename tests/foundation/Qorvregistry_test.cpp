#include "foundation/Qorvregistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMachineStorePath(dir.File("store/machine.store")); }
  void TearDown() override { SetMachineStorePath(""); }
  CTempDir dir;
};

TEST_F(RegistryTest, ReadCreatesTheKeyAndTheStoreIsPrivate) {
  EXPECT_EQ(RegistryReadString(QorvRegistryRoot::LocalMachine, "SOFTWARE\\Quendal", "Seed"), "");
  EXPECT_NE(ReadFileBytes(dir.File("store/machine.store"))
                .find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quendal]"),
            std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(dir.File("store/machine.store").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, WriteReadAndDelete) {
  const auto root = QorvRegistryRoot::LocalMachine;
  EXPECT_TRUE(RegistryWriteString(root, "SOFTWARE\\Quendal\\Tillora", "Seed", "abc"));
  EXPECT_TRUE(RegistryWriteString(root, "SOFTWARE\\Quendal", "Other", "x"));
  EXPECT_EQ(RegistryReadString(root, "software\\quendal\\tillora", "seed"), "abc");
  EXPECT_EQ(RegistryReadString(QorvRegistryRoot::CurrentUser, "SOFTWARE\\Quendal\\Tillora", "Seed"),
            "");
  EXPECT_TRUE(RegistryDeleteKey(root, "SOFTWARE\\Quendal"));
  EXPECT_EQ(RegistryReadString(root, "SOFTWARE\\Quendal\\Tillora", "Seed"), "");
  EXPECT_TRUE(RegistryDeleteKey(root, "SOFTWARE\\Nothing"));
}
