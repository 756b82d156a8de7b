#include "secnet/Qorvredact.h"

#include "foundation/Qorvstrings.h"
#include "secnet/Qorvjsonspan.h"

#include <algorithm>

namespace CQorvRedact {
namespace {

constexpr size_t kNone = std::string_view::npos;

struct CSpan {
  size_t start = kNone;
  size_t end = kNone;
};

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// Length of the secret name that stands as a whole word at `at`; 0 when none does.
size_t NameAt(std::string_view text, size_t at, const std::vector<std::string>& names) {
  if (at > 0 && IsWordChar(text[at - 1])) return 0;
  for (const std::string& name : names) {
    const size_t end = at + name.size();
    if (name.empty() || end > text.size()) continue;
    if (end < text.size() && IsWordChar(text[end])) continue;
    if (CQorvStrings::SameTextAscii(text.substr(at, name.size()), name)) return name.size();
  }
  return 0;
}

CSpan JsonValue(std::string_view text, size_t at) {
  const size_t end = QorvScanJsonValue(text, at);
  if (end == kNone) return {};
  // A string keeps its quotes so the line still reads as JSON.
  if (text[at] == '"') return {at + 1, end - 1};
  return {at, end};
}

CSpan ElementContent(std::string_view text, size_t nameStart, size_t nameLength) {
  const size_t tagEnd = text.find('>', nameStart + nameLength);
  if (tagEnd == kNone || text[tagEnd - 1] == '/') return {};
  const std::string closing = "</" + std::string(text.substr(nameStart, nameLength));
  const size_t close = text.find(closing, tagEnd);
  return close == kNone ? CSpan{} : CSpan{tagEnd + 1, close};
}

CSpan AssignedValue(std::string_view text, size_t at) {
  if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
    const size_t close = text.find(text[at], at + 1);
    return {at + 1, close == kNone ? text.size() : close};
  }
  size_t end = at;
  while (end < text.size() && text[end] != '&' && !IsBlank(text[end])) ++end;
  return {at, end};
}

// The value that belongs to the name at `nameStart`, by the form around the name.
CSpan ValueOf(std::string_view text, size_t nameStart, size_t nameLength) {
  const size_t after = nameStart + nameLength;
  const char before = nameStart > 0 ? text[nameStart - 1] : '\0';
  if (before == '"' && after < text.size() && text[after] == '"') {
    const size_t colon = SkipBlanks(text, after + 1);
    if (colon >= text.size() || text[colon] != ':') return {};
    return JsonValue(text, SkipBlanks(text, colon + 1));
  }
  if (before == '<') return ElementContent(text, nameStart, nameLength);
  const size_t equals = SkipBlanks(text, after);
  if (equals >= text.size() || text[equals] != '=') return {};
  return AssignedValue(text, SkipBlanks(text, equals + 1));
}

}  // namespace

std::string HideSecrets(std::string_view text, const std::vector<std::string>& names) {
  std::string out;
  size_t copied = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const size_t length = NameAt(text, at, names);
    if (length == 0) continue;
    const CSpan value = ValueOf(text, at, length);
    if (value.start == kNone || value.end <= value.start) continue;
    out.append(text.substr(copied, value.start - copied));
    out += kMask;
    copied = value.end;
    at = value.end - 1;
  }
  out.append(text.substr(copied));
  return out;
}

std::string HideUrlSecrets(std::string_view url, const std::vector<std::string>& names) {
  const size_t scheme = url.find("://");
  const size_t authority = scheme == kNone ? 0 : scheme + 3;
  const size_t authorityEnd = std::min(url.find_first_of("/?#", authority), url.size());
  const size_t at = url.substr(0, authorityEnd).rfind('@');
  std::string shown(url);
  if (at != kNone && at >= authority)
    shown =
        std::string(url.substr(0, authority)) + std::string(kMask) + std::string(url.substr(at));
  return HideSecrets(shown, names);
}

}  // namespace CQorvRedact
