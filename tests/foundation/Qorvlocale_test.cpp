#include "foundation/Qorvlocale.h"
#include "foundation/Qorvapp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

// The language files are read from the folder two levels above the test program, so these
// tests install theirs there.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    langDir = GetAppRootDir("lang", false);
    std::filesystem::create_directories(langDir);
  }
  void TearDown() override {
    for (const auto& file : written) std::filesystem::remove(langDir + "/" + file);
    CQorvLocale::SetLanguage("");
    CQorvLocale::SetThreadLanguage("");
  }
  void Install(const std::string& name, const std::string& content) {
    WriteFileBytes(langDir + "/" + name, content);
    written.push_back(name);
  }

  std::string langDir;
  std::vector<std::string> written;
};

TEST_F(LocaleTest, FallsBackToTheTextAfterTheFirstArrow) {
  CQorvLocale::SetThreadLanguage("enu");
  EXPECT_EQ(Translate("CQorvTSql->No connection in pool."), "No connection in pool.");
  EXPECT_EQ(Translate("A->B->C"), "B->C");
  EXPECT_EQ(Translate("Tillora"), "Tillora");
}

TEST_F(LocaleTest, LaterFilesWinAndIdsIgnoreCase) {
  Install("test_a.xx1", "\"T->Hello\"=\"first\"\r\n\"T->Other\"=\"other\"\r\n");
  Install("test_b.xx1", "\xEF\xBB\xBF\"T->Hello\"=\"second \\\"quoted\\\"\"\n");
  std::string error;
  ASSERT_TRUE(CQorvLocale::LoadLanguageFile("XX1", "test_a.xx1", error)) << error;
  ASSERT_TRUE(CQorvLocale::LoadLanguageFile("xx1", "test_b.xx1", error)) << error;
  CQorvLocale::SetThreadLanguage("xx1");
  EXPECT_EQ(Translate("T->Hello"), "second \"quoted\"");
  EXPECT_EQ(Translate("T->Other"), "other");
  EXPECT_EQ(CQorvLocale::GetLanguageCodePage(), 65001);
  CQorvLocale::SetThreadLanguage("CHS");
  EXPECT_EQ(CQorvLocale::GetLanguageCodePage(), 936);
}

TEST_F(LocaleTest, MissingFileNamesThePath) {
  std::string error;
  EXPECT_FALSE(CQorvLocale::LoadLanguageFile("xx2", "no_such_file", error));
  EXPECT_NE(error.find("Load language file"), std::string::npos);
  EXPECT_NE(error.find("no_such_file failed."), std::string::npos);
}

TEST_F(LocaleTest, FormatsThePrintfSubset) {
  EXPECT_EQ(TranslateFormat("T->%d%% of %s", 5, "all"), "5% of all");
  EXPECT_EQ(TranslateFormat("T->lone %", 1), "lone %");
  EXPECT_EQ(TranslateFormat("T->%ld %u %f %lf %x", -3, 4u, 1.5, 2.25), "-3 4 1.5 2.25 %x");
  EXPECT_EQ(TranslateFormat("T->%u", -1), "4294967295");
  EXPECT_EQ(TranslateFormat("T->%s and %s", "one"), "one and %s");
}
