#include "secnet/Qorvjson.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstream.h"
#include "secnet/Qorvjsonspan.h"

#include <set>
#include <stdexcept>
#include <vector>

namespace {

using CParseEvent = CQorvJsonValue::parse_event_t;

// Refuses what would make the document ambiguous or unsafe to walk: a member name repeated
// within one object (a signature could then cover one copy while the other is read) and
// nesting beyond the limit (writing and comparing documents recurse).
class CParseGuard {
 public:
  bool operator()(int depth, CParseEvent event, CQorvJsonValue& parsed) {
    if (depth > CQorvJson::kMaxDepth)
      throw std::runtime_error(Translate("CQorvJson->The JSON text is nested too deeply."));
    switch (event) {
      case CParseEvent::object_start:
        m_Names.emplace_back();
        break;
      case CParseEvent::object_end:
        m_Names.pop_back();
        break;
      case CParseEvent::key:
        if (!m_Names.back().insert(parsed.get<std::string>()).second)
          throw std::runtime_error(TranslateFormat("CQorvJson->Duplicate member name \"%s\".",
                                                   parsed.get<std::string>()));
        break;
      default:
        break;
    }
    return true;
  }

 private:
  std::vector<std::set<std::string>> m_Names;
};

// A name as written, quotes included, without them and its escapes. A name without escapes is
// its own bytes: the parser has already accepted the text.
std::string MemberName(std::string_view rawName) {
  if (rawName.find('\\') == std::string_view::npos)
    return std::string(rawName.substr(1, rawName.size() - 2));
  return CQorvJsonValue::parse(rawName).get<std::string>();
}

std::string Dump(const CQorvJsonValue& value) {
  try {
    return value.dump(-1, ' ', false, CQorvJsonValue::error_handler_t::strict);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

void CQorvJson::AddPair(std::string_view name, CQorvJsonValue value) {
  const std::string key(name);
  m_RawSpans.erase(key);
  m_Root[key] = std::move(value);
}

void CQorvJson::Clear() {
  m_Root = CQorvJsonValue::object();
  m_Text.clear();
  m_RawSpans.clear();
}

std::string CQorvJson::ToUtf8() const {
  return Dump(m_Root);
}

bool CQorvJson::ParseStream(const CQorvStream& stream, std::string& error) {
  std::string_view bytes = stream.View();
  if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return ParseText(bytes, error);
}

bool CQorvJson::ParseUtf8(std::string_view text, std::string& error) {
  return ParseText(text, error);
}

bool CQorvJson::ParseText(std::string_view text, std::string& error) {
  Clear();
  if (text.empty()) return true;
  // A zero byte is never valid JSON; the parser would take it as the end of the text and
  // quietly ignore whatever follows.
  if (text.find('\0') != std::string_view::npos) {
    error = Translate("CQorvJson->The JSON text holds a zero byte.");
    return false;
  }
  try {
    CQorvJsonValue root = CQorvJsonValue::parse(text.begin(), text.end(), CParseGuard());
    if (!root.is_object()) {
      error = Translate("CQorvJson->The JSON text is not an object.");
      return false;
    }
    m_Root = std::move(root);
    m_Text.assign(text);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  if (IndexRawSpans(error)) return true;
  Clear();
  return false;
}

bool CQorvJson::IndexRawSpans(std::string& error) {
  std::vector<CQorvJsonMemberSpan> members;
  if (!QorvScanJsonMembers(m_Text, members) || members.size() != m_Root.size()) {
    error = Translate("CQorvJson->The JSON text is not an object.");
    return false;
  }
  try {
    for (const CQorvJsonMemberSpan& member : members)
      m_RawSpans[MemberName(member.RawName)] = {member.ValueOffset, member.ValueLength};
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

const CQorvJsonPair* CQorvJson::GetPair(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &*(m_Root.get_ref<const CQorvJsonValue::object_t&>().begin() + index);
}

const CQorvJsonValue* CQorvJson::GetValue(std::string_view name) const {
  const auto& object = m_Root.get_ref<const CQorvJsonValue::object_t&>();
  const auto found = object.find(std::string(name));
  return found == object.end() ? nullptr : &found->second;
}

std::string CQorvJson::GetString(std::string_view name) const {
  std::string text;
  GetUtf8(name, text);
  return text;
}

bool CQorvJson::GetUtf8(std::string_view name, std::string& out) const {
  out.clear();
  const CQorvJsonValue* value = GetValue(name);
  if (!value) return false;
  if (value->is_string()) {
    out = value->get<std::string>();
  } else if (value->is_number()) {
    // A number reads as it was written (0.10 stays 0.10).
    GetRawJson(name, out);
  } else if (!value->is_structured()) {
    out = Dump(*value);
  }
  return true;
}

bool CQorvJson::GetRawJson(std::string_view name, std::string& out) const {
  out.clear();
  const CQorvJsonValue* value = GetValue(name);
  if (!value) return false;
  const auto span = m_RawSpans.find(name);
  if (span != m_RawSpans.end()) {
    out = m_Text.substr(span->second.offset, span->second.length);
    return true;
  }
  out = Dump(*value);
  return !out.empty();
}

bool CQorvJson::GetObjectTexts(std::string_view name,
                               std::vector<std::pair<std::string, std::string>>& texts) const {
  texts.clear();
  const CQorvJsonValue* value = GetValue(name);
  if (!value || !value->is_object()) return false;
  const auto& object = value->get_ref<const CQorvJsonValue::object_t&>();
  // The member's own bytes, scanned rather than parsed again, give the values as they stood.
  std::vector<CQorvJsonMemberSpan> members;
  std::string_view raw;
  const auto span = m_RawSpans.find(name);
  if (span != m_RawSpans.end()) {
    raw = std::string_view(m_Text).substr(span->second.offset, span->second.length);
    if (!QorvScanJsonMembers(raw, members) || members.size() != object.size()) return false;
  }
  texts.reserve(object.size());
  size_t i = 0;
  for (const CQorvJsonPair& pair : object) {
    if (pair.second.is_string())
      texts.emplace_back(pair.first, pair.second.get_ref<const std::string&>());
    else if (!members.empty())
      texts.emplace_back(pair.first, raw.substr(members[i].ValueOffset, members[i].ValueLength));
    else
      texts.emplace_back(pair.first, Dump(pair.second));
    ++i;
  }
  return true;
}
