#pragma once

#include <cstddef>
#include <string_view>

// Reads a text line by line without copying it. A line ends at CR, LF or CR LF; a last line
// without its end is a line too, and nothing after the last line end is. Each byte is looked at
// by the library's block search, so long texts read at memory speed. The text must outlive the
// reader and the lines it gives.
class CQorvLineReader {
 public:
  explicit CQorvLineReader(std::string_view text);

  // The next line without its end; false at the end of the text.
  bool Next(std::string_view& line);

 private:
  std::string_view m_Text;
  size_t m_Start = 0;
  // The first LF at or after the line being read, kept until a line passes it; npos when no
  // LF is left.
  size_t m_NextLf;
};
