#include "secnet/Qorvjsonspan.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

bool IsJsonBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsJsonBlank(text[at])) ++at;
  return at;
}

// `at` is on the opening quote; the position after the closing quote, or kNone.
size_t ScanString(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return kNone;
}

// An object or array from its opening bracket to after its closing one, or kNone.
size_t ScanContainer(std::string_view text, size_t at) {
  size_t depth = 0;
  for (size_t i = at; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      i = ScanString(text, i);
      if (i == kNone) return kNone;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return kNone;
}

// A number or a literal runs to the next delimiter.
size_t ScanScalar(std::string_view text, size_t at) {
  size_t i = at;
  while (i < text.size() && !IsJsonBlank(text[i]) && text[i] != ',' && text[i] != '}' &&
         text[i] != ']')
    ++i;
  return i == at ? kNone : i;
}

}  // namespace

size_t QorvScanJsonValue(std::string_view text, size_t at) {
  if (at >= text.size()) return kNone;
  switch (text[at]) {
    case '"':
      return ScanString(text, at);
    case '{':
    case '[':
      return ScanContainer(text, at);
    case ',':
    case ':':
    case '}':
    case ']':
      return kNone;
    default:
      return ScanScalar(text, at);
  }
}

bool QorvScanJsonMembers(std::string_view text, std::vector<CQorvJsonMemberSpan>& members) {
  members.clear();
  size_t at = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  at = SkipBlanks(text, at);
  if (at >= text.size() || text[at] != '{') return false;
  at = SkipBlanks(text, at + 1);
  if (at < text.size() && text[at] == '}') return SkipBlanks(text, at + 1) == text.size();
  while (true) {
    if (at >= text.size() || text[at] != '"') return false;
    const size_t nameEnd = ScanString(text, at);
    if (nameEnd == kNone) return false;
    CQorvJsonMemberSpan member;
    member.RawName = text.substr(at, nameEnd - at);
    at = SkipBlanks(text, nameEnd);
    if (at >= text.size() || text[at] != ':') return false;
    at = SkipBlanks(text, at + 1);
    const size_t valueEnd = QorvScanJsonValue(text, at);
    if (valueEnd == kNone) return false;
    member.ValueOffset = at;
    member.ValueLength = valueEnd - at;
    members.push_back(member);
    at = SkipBlanks(text, valueEnd);
    if (at < text.size() && text[at] == '}') return SkipBlanks(text, at + 1) == text.size();
    if (at >= text.size() || text[at] != ',') return false;
    at = SkipBlanks(text, at + 1);
  }
}
