/*
 * Checks the language files against the program's sources. The first test gathers string literals
 * shaped like message keys from the source folders and looks each one up in the loaded
 * translations; the second reads the files line by line for repeated keys, and the last checks the
 * shipped language settings. Everything works on raw file text, so a key built at run time is not
 * found.
 */
#include "foundation/Qorvkeyvalue.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// The program's source folders; tests and tools keep their own texts.
const char* const kSourceFolders[] = {"foundation", "data", "secnet", "gateways",  "printing",
                                      "quillet",    "ui",   "pos",    "liveupdate"};

// Turns \n and \r into control characters; for other escapes it drops the backslash and keeps the
// next character, so \" gives a plain quote. A lone backslash at the end stays.
std::string UnescapeCpp(const std::string& literal) {
  std::string out;
  for (size_t i = 0; i < literal.size(); ++i) {
    if (literal[i] == '\\' && i + 1 < literal.size()) {
      const char next = literal[++i];
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += literal[i];
    }
  }
  return out;
}

// Every literal of the form "Owner->text" in the program's sources.
std::set<std::string> MessageKeysInSources() {
  // Adjacent literals ("a" "b") are one text, as the compiler joins them.
  static const std::regex literals(R"re("(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*)re");
  // Cuts a joined run back into its single literals; group 1 is the text between the quotes, still
  // escaped.
  static const std::regex piece(R"re("((?:[^"\\\n]|\\.)*)")re");
  // The owner is an identifier that may contain dots, followed by -> and at least one character.
  // The class [\s\S] is used because a dot would not match line breaks inside a text.
  static const std::regex key(R"(^[A-Za-z_][A-Za-z0-9_.]*->[\s\S]+$)");
  std::set<std::string> keys;
  for (const char* folder : kSourceFolders) {
    const fs::path root = fs::path(SourceDir()) / folder;
    // The directory iterator would throw on a folder that does not exist.
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      const std::string source = ReadFileBytes(entry.path().string());
      for (std::sregex_iterator it(source.begin(), source.end(), literals), end; it != end; ++it) {
        const std::string run = it->str();
        std::string text;
        for (std::sregex_iterator p(run.begin(), run.end(), piece); p != end; ++p)
          text += UnescapeCpp((*p)[1].str());
        if (std::regex_match(text, key)) keys.insert(text);
      }
    }
  }
  return keys;
}

}  // namespace

TEST(LanguageFilesTest, EveryMessageKeyHasAChineseTranslation) {
  CQorvKeyValueContainer translations;
  for (const char* file : {"lang/qorv_lang.chs", "lang/tillora_lang.chs"})
    ASSERT_TRUE(translations.LoadFromFile(true, SourceDir() + "/" + file, true)) << file;
  const std::set<std::string> keys = MessageKeysInSources();
  // Without this, a wrong source folder would leave nothing to check and the test would pass.
  ASSERT_FALSE(keys.empty());
  for (const auto& key : keys) EXPECT_TRUE(translations.Contains(key)) << "untranslated: " << key;
}

// A key written twice silently takes the later translation; each file holds it once.
TEST(LanguageFilesTest, EveryKeyIsTranslatedOnce) {
  // Group 1 is the key as written, escapes included; lines that do not start with a quoted key and
  // = are skipped.
  static const std::regex keyOfLine(R"re(^"((?:[^"\\]|\\.)*)"=)re");
  for (const char* file : {"lang/qorv_lang.chs", "lang/tillora_lang.chs"}) {
    const std::string content = ReadFileBytes(SourceDir() + "/" + file);
    // Starts empty for each file, so the same key may stand in both files.
    std::set<std::string> seen;
    size_t start = 0;
    while (start < content.size()) {
      // When the last line has no line break, find gives npos and min cuts it to the content's
      // end; start then passes the size and the loop stops.
      const size_t end = std::min(content.find('\n', start), content.size());
      const std::string line = content.substr(start, end - start);
      start = end + 1;
      std::smatch match;
      if (!std::regex_search(line, match, keyOfLine)) continue;
      EXPECT_TRUE(seen.insert(match[1].str()).second) << file << ": " << match[1].str();
    }
  }
}

TEST(LanguageFilesTest, ShippedSettingsOfferBothLanguages) {
  const std::string offered = ReadFileBytes(SourceDir() + "/lang/lang.ini");
  EXPECT_NE(offered.find("LangId=chs"), std::string::npos);
  EXPECT_NE(offered.find("LangId=enu"), std::string::npos);
  EXPECT_NE(ReadFileBytes(SourceDir() + "/lang/lang.default.cfg").find("lang="), std::string::npos);
}
