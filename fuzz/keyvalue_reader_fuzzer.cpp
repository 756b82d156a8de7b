// The key-value text reader on arbitrary bytes: line records with and without unquoting, and
// records ended by a delimiter (the first input byte).
#include "foundation/Qorvkeyvalue.h"
#include "foundation/Qorvlibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char delimiter = static_cast<char>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (const bool unquote : {false, true}) {
    CQorvStream stream;
    stream.WriteBytes(text);
    CQorvKeyValueContainer container;
    container.LoadFromStream(false, stream, unquote);
    container.LoadFromStreamDelimited(true, stream, unquote, delimiter);
    // Walk what was read and write it out again.
    std::string key;
    CQorvVariant value;
    for (container.First(); !container.IsEnd(); container.Next())
      if (!container.GetCurrent(key, value)) __builtin_trap();
    CQorvStream saved;
    container.SaveToStream(saved, unquote);
  }
  return 0;
}
