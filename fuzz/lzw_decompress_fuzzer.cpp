// The LZW decoder on arbitrary bytes, plain and enciphered, and the round trip of the bytes
// through the encoder. A broken promise stops the run with a trap.
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvlzw.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

uint64_t RecordedLength(std::string_view container) {
  uint64_t length = 0;
  for (size_t i = 24; i-- > 16;) length = (length << 8) | static_cast<uint8_t>(container[i]);
  return length;
}

// Any container gives a documented code; success gives exactly the recorded length and
// failure an empty output.
void CheckDecode(const CQorvLZW& codec, std::string_view container) {
  CQorvStream input;
  input.WriteBytes(container);
  CQorvStream output;
  const int result = codec.Decompress(input, output, nullptr);
  Require(result == CQorvLZW::kOk || result == CQorvLZW::kErrorMemory ||
          result == CQorvLZW::kErrorData || result == CQorvLZW::kErrorHeader);
  if (result == CQorvLZW::kOk)
    Require(output.GetSize() == RecordedLength(container));
  else
    Require(output.GetSize() == 0);
}

// A well-formed header around `payload`, so the fuzzer spends its time in the code stream:
// `options` picks the width (9 to 15) and the mode, `length` is the recorded length.
std::string Container(uint8_t options, uint16_t length, std::string_view payload) {
  std::string container("LZWC01\0\0", 8);
  container += static_cast<char>(9 + options % 7);
  container.append(7, '\0');
  container += static_cast<char>(length & 0xFF);
  container += static_cast<char>(length >> 8);
  container.append(6, '\0');
  container += static_cast<char>(options & 0x80 ? 1 : 0);
  container.append(7, '\0');
  container += payload;
  return container;
}

void CheckRoundTrip(const CQorvLZW& codec, std::string_view bytes, int mode) {
  CQorvStream input;
  input.WriteBytes(bytes);
  CQorvStream container;
  const int result = codec.Compress(input, container, mode, nullptr);
  Require(result == CQorvLZW::kOk || result == CQorvLZW::kErrorMemory);
  if (result != CQorvLZW::kOk) return;
  CQorvStream output;
  Require(codec.Decompress(container, output, nullptr) == CQorvLZW::kOk);
  Require(output.View() == bytes);
}

const CQorvLZW& Codec() {
  static const CQorvLZW codec = [] {
    CQorvLZW keyed;
    keyed.SetKey("fuzz key", 8);
    return keyed;
  }();
  return codec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const CQorvLZW& codec = Codec();
  CheckDecode(codec, bytes);
  if (size >= 3) {
    const uint16_t length = static_cast<uint16_t>(data[1] | (data[2] << 8));
    CheckDecode(codec, Container(data[0], length, bytes.substr(3)));
  }
  CheckRoundTrip(codec, bytes, 0);
  CheckRoundTrip(codec, bytes, CQorvLZW::kModeEnciphered);
  return 0;
}
