// The raw byte span of each top-level member must never reach outside the text, and for every
// document the parser accepts, each member's own bytes must read back as the member's value.
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvlocale.h"
#include "secnet/Qorvjson.h"
#include "secnet/Qorvjsonspan.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<CQorvJsonMemberSpan> members;
  QorvScanJsonMembers(text, members);
  for (const CQorvJsonMemberSpan& member : members) {
    if (member.ValueOffset > size || member.ValueLength > size - member.ValueOffset) std::abort();
    if (member.RawName.data() < text.data() ||
        member.RawName.data() + member.RawName.size() > text.data() + size)
      std::abort();
  }

  CQorvJson json;
  std::string error;
  if (!json.ParseUtf8(text, error)) {
    // A text the parser takes as an object must not be refused by the span scan.
    // (The parser takes a zero byte as the end of the text; such texts are refused on purpose.)
    if (error == Translate("CQorvJson->The JSON text is not an object.")) {
      const CQorvJsonValue value = CQorvJsonValue::parse(text, nullptr, false);
      if (!value.is_discarded() && value.is_object()) std::abort();
    }
    return 0;
  }
  for (int32_t i = 0; i < json.GetCount(); ++i) {
    const CQorvJsonPair* pair = json.GetPair(i);
    std::string raw;
    if (!json.GetRawJson(pair->first, raw)) std::abort();
    if (text.find(raw) == std::string_view::npos) std::abort();
    const CQorvJsonValue reread = CQorvJsonValue::parse(raw, nullptr, false);
    if (reread.is_discarded() || reread != pair->second) std::abort();
  }
  return 0;
}
