#include "foundation/Qorvregistry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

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

namespace {

// Sets the file's modification time `secondsAgo` seconds back.
void SetAge(const std::string& path, int secondsAgo) {
  timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - secondsAgo, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Another writer, within one tick of the file system's clock: the file rewritten in place to
// the same size, its modification time as it was.
void RewriteInTheSameTick(const std::string& path, const std::string& from, const std::string& to) {
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::string text = ReadFileBytes(path);
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), to);
  WriteFileBytes(path, text);
  const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// The store is kept in memory between calls; what another writer leaves in the file is read.
TEST_F(RegistryTest, WhatAnotherWriterLeavesInTheFileIsRead) {
  const auto root = QorvRegistryRoot::LocalMachine;
  const std::string path = dir.File("store/machine.store");
  ASSERT_TRUE(RegistryWriteString(root, "SOFTWARE\\Quendal", "Seed", "aaa"));
  RewriteInTheSameTick(path, "aaa", "bbb");
  EXPECT_EQ(RegistryReadString(root, "SOFTWARE\\Quendal", "Seed"), "bbb");
  // A file long unchanged is changed again.
  SetAge(path, 100);
  EXPECT_EQ(RegistryReadString(root, "SOFTWARE\\Quendal", "Seed"), "bbb");
  RewriteInTheSameTick(path, "bbb", "ccc");
  SetAge(path, 50);
  EXPECT_EQ(RegistryReadString(root, "SOFTWARE\\Quendal", "Seed"), "ccc");
  // Gone: made again, private and empty.
  std::filesystem::rename(path, path + ".old");
  EXPECT_EQ(RegistryReadString(root, "SOFTWARE\\Quendal", "Seed"), "");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A value the file does not keep as given is no success; blanks at its ends it keeps.
  EXPECT_FALSE(RegistryWriteString(root, "SOFTWARE\\Quendal", "Broken", "x\ny"));
  EXPECT_EQ(RegistryReadString(root, "SOFTWARE\\Quendal", "Broken"), "x");
  EXPECT_TRUE(RegistryWriteString(root, "SOFTWARE\\Quendal", "Padded", " x "));
  EXPECT_EQ(RegistryReadString(root, "SOFTWARE\\Quendal", "Padded"), " x ");
}
