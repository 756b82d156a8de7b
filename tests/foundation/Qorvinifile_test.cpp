#include "foundation/Qorvinifile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct FileIdentity {
  ino_t inode;
  timespec modified;
};

FileIdentity Identify(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {info.st_ino, info.st_mtim};
}

}  // namespace

TEST(IniFileTest, ReadsCaseInsensitivelyAndKeepsOtherLines) {
  CTempDir dir;
  const std::string path = dir.File("a.ini");
  WriteFileBytes(
      path,
      "; comment\r\n[Printer]\r\nName = Epson  \r\nQuoted=\"  spaced \"\r\nbroken line\r\n"
      "Flag=True\r\nNumber=12a\r\n[Other]\r\nName=x\r\n");
  CQorvIniFile ini;
  std::string error;
  ASSERT_TRUE(ini.Open(path, false, error));
  EXPECT_EQ(ini.ReadString("printer", "NAME", "d"), "Epson");
  EXPECT_EQ(ini.ReadString("Printer", "Quoted", "d"), "  spaced ");
  EXPECT_EQ(ini.ReadString("Printer", "missing", "d"), "d");
  EXPECT_FALSE(ini.ReadBool("Printer", "Flag", true));
  EXPECT_TRUE(ini.ReadBool("Printer", "missing", true));
  EXPECT_EQ(ini.ReadInt("Printer", "Number", 5), 5);
  std::vector<std::string> sections;
  ini.ReadSections(sections, "");
  EXPECT_EQ(sections, (std::vector<std::string>{"Printer", "Other"}));

  ini.WriteString("other", "New", "1");
  const std::string written = ReadFileBytes(path);
  EXPECT_NE(written.find("; comment\r\n"), std::string::npos);
  EXPECT_NE(written.find("broken line\r\n"), std::string::npos);
  EXPECT_NE(written.find("Name=x\r\nNew=1\r\n"), std::string::npos);
}

TEST(IniFileTest, UnchangedValueDoesNotTouchTheFile) {
  CTempDir dir;
  const std::string path = dir.File("lang.cfg");
  WriteFileBytes(path, "[Default]\nlang=chs\n");
  const FileIdentity before = Identify(path);
  CQorvIniFile ini;
  std::string error;
  ASSERT_TRUE(ini.Open(path, false, error));
  ini.WriteString("DEFAULT", "Lang", "chs");
  ini.Close();
  const FileIdentity after = Identify(path);
  EXPECT_EQ(before.inode, after.inode);
  EXPECT_EQ(before.modified.tv_nsec, after.modified.tv_nsec);
  EXPECT_EQ(ReadFileBytes(path), "[Default]\nlang=chs\n");

  ASSERT_TRUE(ini.Open(path, false, error));
  ini.WriteString("Default", "lang", "CHS");  // comparison is case-sensitive
  EXPECT_EQ(ini.ReadString("Default", "lang", ""), "CHS");
}

TEST(IniFileTest, ValuesReadBackAsWritten) {
  // Reading trims blanks and removes one pair of matching quotation marks.
  const std::string values[] = {"plain", " lead",     "trail\t", "\"quoted\"", "'single'", "\"",
                                "'",     "a \"b\" c", "\"a' ",   " ",          ""};
  CTempDir dir;
  const std::string path = dir.File("a.ini");
  CQorvIniFile ini;
  std::string error;
  ASSERT_TRUE(ini.Open(path, true, error));
  for (size_t i = 0; i < std::size(values); ++i)
    ASSERT_TRUE(ini.WriteString("S", "k" + std::to_string(i), values[i])) << values[i];
  ini.Close();
  EXPECT_NE(ReadFileBytes(path).find("\r\nk0=plain\r\n"), std::string::npos);
  CQorvIniFile reread;
  ASSERT_TRUE(reread.Open(path, false, error));
  for (size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(reread.ReadString("S", "k" + std::to_string(i), "absent"), values[i]) << i;
}

TEST(IniFileTest, MissingFilesAndClosedFiles) {
  CTempDir dir;
  CQorvIniFile ini;
  std::string error;
  EXPECT_FALSE(ini.Open(dir.File("missing.ini"), false, error));
  EXPECT_EQ(error, "CQorvFileLib->File \"" + dir.File("missing.ini") + "\" not exist.");
  std::vector<std::string> sections{"kept"};
  ini.ReadSections(sections);
  EXPECT_EQ(sections, std::vector<std::string>{"kept"});
  EXPECT_EQ(ini.ReadString("a", "b", "default"), "default");

  CQorvIniFile buffered(true);
  ASSERT_TRUE(buffered.Open(dir.File("new.ini"), true, error));
  buffered.WriteString("S", "k", "v");
  EXPECT_EQ(ReadFileBytes(dir.File("new.ini")), "");
  buffered.Close();
  EXPECT_EQ(ReadFileBytes(dir.File("new.ini")), "[S]\r\nk=v\r\n");
}
