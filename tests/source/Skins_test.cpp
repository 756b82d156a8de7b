#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace fs = std::filesystem;

// Windows name their pictures as file names of the skins folder; every one must be drawn.
TEST(SkinsTest, EveryPictureTheWindowsNameIsInTheSkinsFolder) {
  static const std::regex picture(R"re("([A-Za-z0-9_]+\.png)")re");
  std::set<std::string> named;
  for (const char* folder : {"ui", "pos", "liveupdate"}) {
    const fs::path root = fs::path(SourceDir()) / folder;
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string source = ReadFileBytes(entry.path().string());
      for (std::sregex_iterator it(source.begin(), source.end(), picture), end; it != end; ++it)
        named.insert((*it)[1].str());
    }
  }
  ASSERT_FALSE(named.empty());
  for (const std::string& name : named)
    EXPECT_TRUE(fs::is_regular_file(fs::path(SourceDir()) / "skins" / name)) << name;
}
