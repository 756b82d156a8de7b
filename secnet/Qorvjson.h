#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CQorvStream;

using CQorvJsonValue = nlohmann::ordered_json;
using CQorvJsonPair = CQorvJsonValue::object_t::value_type;

// One JSON object whose members keep their order. Text enters and leaves as UTF-8. A member
// read from parsed text can be handed back exactly as its bytes stood (GetRawJson), which is
// what signatures over a gateway's reply are checked against. No operation throws.
class CQorvJson {
 public:
  // Nesting deeper than this is refused when parsing.
  static constexpr int kMaxDepth = 512;

  CQorvJson() = default;
  virtual ~CQorvJson() = default;
  CQorvJson(const CQorvJson&) = delete;
  CQorvJson& operator=(const CQorvJson&) = delete;

  // Appends the member; a member of the same name is replaced in its place (names are unique).
  void AddPair(std::string_view name, CQorvJsonValue value);
  void Clear();
  // Compact JSON in member order, characters beyond ASCII unescaped and "/" as it is; empty
  // when a text is not valid UTF-8.
  std::string ToUtf8() const;

  // Replace the contents. An empty text gives an empty object. A stream's bytes may start with
  // a UTF-8 byte-order mark. The text must hold one object whose member names are unique at
  // every level, nested at most kMaxDepth deep, with no zero byte; otherwise false with the
  // parser's message or one of this class's, and the document is left empty.
  bool ParseStream(const CQorvStream& stream, std::string& error);
  bool ParseUtf8(std::string_view text, std::string& error);

  int32_t GetCount() const { return static_cast<int32_t>(m_Root.size()); }
  // Null for an index outside 0 to count - 1.
  const CQorvJsonPair* GetPair(int32_t index) const;
  // Null when there is no such member.
  const CQorvJsonValue* GetValue(std::string_view name) const;
  // A scalar member as text: a string without quotes, a number as written, true, false or
  // null; empty for an absent member, an object or an array.
  std::string GetString(std::string_view name) const;
  // The same; false when the member is absent.
  bool GetUtf8(std::string_view name, std::string& out) const;
  // The member's value as JSON text: its own bytes when it came from parsed text, else compact
  // JSON. False when the member is absent.
  bool GetRawJson(std::string_view name, std::string& out) const;
  // The members of the object member `name` in their order, each value as text: a string
  // without its quotes and escapes, any other value as its own bytes (compact JSON when the
  // document was not parsed). False, with `texts` empty, when the member is absent or no object.
  bool GetObjectTexts(std::string_view name,
                      std::vector<std::pair<std::string, std::string>>& texts) const;

  const CQorvJsonValue& Root() const { return m_Root; }

 private:
  struct CRawSpan {
    size_t offset;
    size_t length;
  };
  bool ParseText(std::string_view text, std::string& error);
  bool IndexRawSpans(std::string& error);

  CQorvJsonValue m_Root = CQorvJsonValue::object();
  std::string m_Text;  // the parsed text the raw spans point into
  std::map<std::string, CRawSpan, std::less<>> m_RawSpans;
};
