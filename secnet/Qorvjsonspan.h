#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Where each member of a top-level JSON object stands in the text, so that a member's value can
// be handed on exactly as its bytes stood (escapes and number forms included).
struct CQorvJsonMemberSpan {
  std::string_view RawName;  // the name as written, with its quotes and escapes
  size_t ValueOffset = 0;
  size_t ValueLength = 0;
};

// Scans a top-level object (after an optional UTF-8 byte-order mark and blanks) member by
// member. Meant for text a JSON parser has accepted; on anything else it returns false and
// never reads outside the text. Nesting costs no stack.
bool QorvScanJsonMembers(std::string_view text, std::vector<CQorvJsonMemberSpan>& members);
// The position after the JSON value that starts at `at` (a string, an object, an array, a
// number or a literal), or std::string_view::npos when none ends within the text.
size_t QorvScanJsonValue(std::string_view text, size_t at);
