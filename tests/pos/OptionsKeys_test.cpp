/*
 * Checks how the options key and the machine seed are read, made and combined into the machine
 * key. The fixture points the per-machine store at a file in its own temporary folder, so whatever
 * a test writes with RegistryWriteString is what the functions under test read next. The tests
 * then change one stored value at a time and compare the results before and after.
 */
#include "pos/options/OptionsKeys.h"

#include "foundation/Qorvregistry.h"
#include "tests/pos/PosTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

class OptionsKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMachineStorePath(dir.File("machine.store")); }
  void TearDown() override { SetMachineStorePath(""); }

  CTempDir dir;
};

// regex_match has to cover the whole text, so an empty, shorter or upper-case string fails.
bool IsDigest(const std::string& text) {
  return std::regex_match(text, std::regex("[0-9a-f]{32}"));
}

}  // namespace

TEST_F(OptionsKeysTest, TheOptionsKeyIsASettingWithABuiltInDefault) {
  const std::string builtIn = GetOptionsKey();
  EXPECT_EQ(builtIn.size(), 13u);
  EXPECT_TRUE(std::regex_match(builtIn, std::regex("[[:punct:][:digit:]]{13}"))) << builtIn;
  ASSERT_TRUE(RegistryWriteString(QorvRegistryRoot::LocalMachine, "Software\\Quendal\\Tillora",
                                  "OptionsKey", "site key 42"));
  EXPECT_EQ(GetOptionsKey(), "site key 42");
  ASSERT_TRUE(RegistryWriteString(QorvRegistryRoot::LocalMachine, "Software\\Quendal\\Tillora",
                                  "OptionsKey", ""));
  // A stored empty string counts as no setting, so the built-in key comes back.
  EXPECT_EQ(GetOptionsKey(), builtIn);
}

TEST_F(OptionsKeysTest, TheSeedIsMadeOnceAndKeptInTheMachineStore) {
  // MD5 of "Tillora".
  EXPECT_EQ(GetMachineSeedKeyPath(), "Software\\AppSeed\\e61c4a83a0d41d82c6c09415850bd4a3");
  const std::string seed = GetMachineSeed();
  EXPECT_TRUE(IsDigest(seed)) << seed;
  EXPECT_EQ(RegistryReadString(QorvRegistryRoot::LocalMachine,
                               "Software\\AppSeed\\e61c4a83a0d41d82c6c09415850bd4a3", "Seed"),
            seed);
  EXPECT_EQ(GetMachineSeed(), seed);

  const std::string key = BuildMachineKey();
  EXPECT_TRUE(IsDigest(key)) << key;
  EXPECT_EQ(BuildMachineKey(), key);
  // Each part changes the key: the seed, and the options key setting.
  ASSERT_TRUE(RegistryWriteString(QorvRegistryRoot::LocalMachine, GetMachineSeedKeyPath(), "Seed",
                                  "0123456789abcdef0123456789abcdef"));
  const std::string otherSeedKey = BuildMachineKey();
  EXPECT_NE(otherSeedKey, key);
  // The seed was already replaced above, so otherSeedKey is the baseline from here; a comparison
  // with key would differ even if the options key had no effect.
  ASSERT_TRUE(RegistryWriteString(QorvRegistryRoot::LocalMachine, kOptionsKeyPath, kOptionsKeyValue,
                                  "another"));
  EXPECT_NE(BuildMachineKey(), otherSeedKey);
}

TEST_F(OptionsKeysTest, NoMachineKeyWithoutAPlaceForTheSeed) {
  WriteFileBytes(dir.File("file"), "");
  // A regular file stands where the path needs a folder, so the store cannot be made, whatever
  // rights the user has.
  SetMachineStorePath(dir.File("file") + "/machine.store");
  EXPECT_EQ(GetMachineSeed(), "");
  EXPECT_EQ(BuildMachineKey(), "");
}
