#include "foundation/Qorvlinereader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> ReadAll(std::string_view text) {
  CQorvLineReader reader(text);
  std::vector<std::string> lines;
  for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
  return lines;
}

// The rule byte by byte: CR, LF or CR LF end a line; the end of the text ends a last line.
std::vector<std::string> ReadByteByByte(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i];
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(LineReaderTest, EachLineEndEndsOneLine) {
  using CLines = std::vector<std::string>;
  const struct {
    std::string text;
    CLines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"a\r\n", {"a"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb\n", {"a", "", "b"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\nb\rc\rd\ne", {"a", "b", "c", "d", "e"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.text), c.lines) << c.text;
}

TEST(LineReaderTest, LongTextsOfEveryMixOfLineEndsReadAsByteByByte) {
  std::mt19937 random(7);
  for (const size_t length : {100, 5000, 300000}) {
    // Line ends now dense, now far apart, so that searches cross long stretches.
    for (const unsigned spacing : {3u, 50u, 100000u}) {
      std::string text(length, 'x');
      for (char& c : text) {
        const unsigned draw = random() % spacing;
        if (draw == 0) c = '\r';
        if (draw == 1) c = '\n';
      }
      EXPECT_EQ(ReadAll(text), ReadByteByByte(text)) << length << " " << spacing;
    }
  }
}
