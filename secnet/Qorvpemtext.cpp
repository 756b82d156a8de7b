#include "secnet/Qorvpemtext.h"

#include "secnet/Qorvbase64.h"

namespace CQorvPemText {
namespace {

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// Text copied out of JSON or program sources carries its line breaks as \n or \r escapes.
std::string ExpandLineEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Position of the word (BEGIN or END) of an armour line at or after `from`: the word must
// follow a run of "-", perhaps with blanks between; npos when there is none.
size_t FindArmourWord(std::string_view text, std::string_view word, size_t from) {
  for (size_t at = text.find(word, from); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    size_t before = at;
    while (before > 0 && text[before - 1] == ' ') --before;
    if (before > 0 && text[before - 1] == '-') return at;
  }
  return std::string_view::npos;
}

// The text between the first BEGIN armour line and the END armour line after it; the whole
// text when there is no BEGIN line.
std::string_view ArmouredRegion(std::string_view text) {
  const size_t begin = FindArmourWord(text, "BEGIN", 0);
  if (begin == std::string_view::npos) return text;
  // The armour line runs to the end of the dash run that closes its label.
  size_t start = text.find('-', begin);
  if (start == std::string_view::npos) return {};
  while (start < text.size() && text[start] == '-') ++start;
  size_t end = FindArmourWord(text, "END", start);
  if (end == std::string_view::npos) return text.substr(start);
  while (end > start && (text[end - 1] == '-' || text[end - 1] == ' ')) --end;
  return text.substr(start, end - start);
}

}  // namespace

std::string ExtractBody(std::string_view text) {
  const std::string expanded = ExpandLineEscapes(text);
  const std::string_view region = ArmouredRegion(expanded);
  std::string body;
  size_t lineStart = 0;
  while (lineStart <= region.size()) {
    size_t lineEnd = region.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = region.size();
    const std::string_view line = region.substr(lineStart, lineEnd - lineStart);
    if (line.find("--") == std::string_view::npos && line.find(':') == std::string_view::npos) {
      for (const char c : line)
        if (IsBase64Char(c)) body += c;
    }
    lineStart = lineEnd + 1;
  }
  return body;
}

std::string Wrap(std::string_view label, std::string_view body) {
  std::string pem = "-----BEGIN " + std::string(label) + "-----\r\n";
  for (size_t i = 0; i < body.size(); i += 64) {
    pem.append(body.substr(i, 64));
    pem += "\r\n";
  }
  pem += "-----END " + std::string(label) + "-----\r\n";
  return pem;
}

bool DecodeBody(std::string_view text, std::string& der) {
  const std::string body = ExtractBody(text);
  return !body.empty() && CQorvBase64::Decode(body, der) && !der.empty();
}

}  // namespace CQorvPemText
