#include "foundation/platform/Qorvmachine.h"
#include "foundation/Qorvsystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A fake system tree: the machine id, the mounts, the by-uuid links and the block devices.
class CFakeSystem {
 public:
  CFakeSystem() {
    for (const char* folder : {"etc", "proc/self", "dev/disk/by-uuid", "sys/class/block"})
      fs::create_directories(dir.File(folder));
  }
  void Write(const std::string& path, const std::string& text) {
    WriteFileBytes(dir.File(path), text);
  }
  void BlockDevice(const std::string& name, const std::string& number, const std::string& uuid) {
    fs::create_directories(dir.File("sys/class/block/" + name));
    Write("sys/class/block/" + name + "/dev", number + "\n");
    fs::create_symlink("../../" + name, dir.File("dev/disk/by-uuid/" + uuid));
  }
  std::string Identity() const { return QorvPlatform::ReadDiskIdentity(dir.Path()); }

 private:
  CTempDir dir;
};

const char* const kMounts =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "30 27 8:1 / /boot rw,relatime - vfat /dev/sda1 rw\n";

}  // namespace

TEST(QorvMachineTest, TheDiskIdentityIsTheMachineIdAndTheRootFileSystemsUuid) {
  CFakeSystem system;
  system.Write("etc/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
  system.Write("proc/self/mountinfo", kMounts);
  system.BlockDevice("sda1", "8:1", "0A1B-2C3D");
  system.BlockDevice("sda2", "8:2", "5f3c9a7e-1111-4c2d-9e8f-0123456789ab");
  EXPECT_EQ(system.Identity(),
            "3d1219c7c4c5404aaa1f6d2a48adfda45f3c9a7e-1111-4c2d-9e8f-0123456789ab");
}

TEST(QorvMachineTest, ARootWithoutItsBlockNumberIsFoundByItsDeviceName) {
  CFakeSystem system;
  system.Write("etc/machine-id", "abc\n");
  // btrfs reports an anonymous device number; an overmount of "/" hides the first one.
  system.Write("proc/self/mountinfo",
               "27 1 8:9 / / rw - ext4 /dev/sdz9 rw\n"
               "28 27 0:31 /@ / rw,relatime - btrfs /dev/nvme0n1p2 rw\n");
  system.BlockDevice("sdz9", "8:9", "old-root");
  system.BlockDevice("nvme0n1p2", "259:2", "b7e1");
  EXPECT_EQ(system.Identity(), "abcb7e1");
}

TEST(QorvMachineTest, WhatCannotBeReadIsLeftOut) {
  CFakeSystem system;
  EXPECT_EQ(system.Identity(), "");
  system.Write("proc/self/mountinfo", "28 1 0:40 / / rw - overlay overlay rw\n");
  system.Write("etc/machine-id", "only-the-id");
  EXPECT_EQ(system.Identity(), "only-the-id");
  // The running machine's identity is the same on every call.
  EXPECT_EQ(GetDiskIdText(), GetDiskIdText());
}
