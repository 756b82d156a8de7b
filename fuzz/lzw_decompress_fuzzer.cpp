// The LZW decoder on arbitrary bytes, plain and enciphered, on code streams that are valid by
// construction, and the round trip of the bytes through the encoder. A broken promise stops the run
// with a trap.
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvlzw.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A well-formed header around `payload`, so the fuzzer spends its time in the code stream.
std::string Container(int width, bool enciphered, uint64_t length, std::string_view payload) {
  std::string container("LZWC01\0\0", 8);
  container += static_cast<char>(width);
  container.append(7, '\0');
  for (int i = 0; i < 8; ++i) container += static_cast<char>(length >> (8 * i));
  container += static_cast<char>(enciphered ? 1 : 0);
  container.append(7, '\0');
  container += payload;
  return container;
}

// Code streams that are valid by construction, so the fuzzer reaches deep dictionaries and
// their resets at every width: each choice byte picks a byte value or a code that is already
// defined (or the one about to be). The decoder must accept them and give the length the
// strings add up to.
class CValidStream {
 public:
  explicit CValidStream(int width)
      : m_Highest((1u << width) - 1), m_Lengths(size_t{1} << width, 1) {}

  std::string Build(std::string_view choices) {
    for (size_t i = 0; i + 1 < choices.size() && m_Total < kMaximumOutput; i += 2) {
      const auto pick = static_cast<uint32_t>(static_cast<uint8_t>(choices[i]) |
                                              (static_cast<uint8_t>(choices[i + 1]) << 8));
      Assign();
      const uint32_t code = !m_HasPrevious || pick % 2 == 0
                                ? (pick >> 1) & 0xFF
                                : 257 + (pick >> 1) % (m_Defined - 257 + 1);
      Put(code);
      if (m_HasPrevious) m_Lengths[m_Defined++] = m_Lengths[m_Previous] + 1;
      m_Total += m_Lengths[code];
      m_Previous = code;
      m_HasPrevious = true;
      if (m_Next > m_Highest) {
        m_Bits = 2;
        m_Next = m_Defined = 257;
        m_HasPrevious = false;
      }
    }
    Assign();
    Put(256);
    if (m_Count > 0) m_Bytes += static_cast<char>(m_Pending << (8 - m_Count));
    return m_Bytes;
  }
  uint64_t Total() const { return m_Total; }

 private:
  static constexpr uint64_t kMaximumOutput = 1 << 20;

  void Assign() {
    if (m_Next - 255 >= (1u << m_Bits)) ++m_Bits;
    ++m_Next;
  }
  void Put(uint32_t code) {
    const int bits = code < 256 ? 9 : m_Bits + 1;
    const uint32_t value = code < 256 ? code : (1u << m_Bits) | (code - 256);
    for (int bit = bits - 1; bit >= 0; --bit) {
      m_Pending = (m_Pending << 1) | ((value >> bit) & 1);
      if (++m_Count == 8) {
        m_Bytes += static_cast<char>(m_Pending);
        m_Pending = 0;
        m_Count = 0;
      }
    }
  }

  const uint32_t m_Highest;
  std::vector<uint32_t> m_Lengths;
  int m_Bits = 2;
  uint32_t m_Next = 257;
  uint32_t m_Defined = 257;
  uint32_t m_Previous = 0;
  bool m_HasPrevious = false;
  uint64_t m_Total = 0;
  std::string m_Bytes;
  uint32_t m_Pending = 0;
  int m_Count = 0;
};

void CheckValidStream(const CQorvLZW& codec, uint8_t options, std::string_view choices) {
  const int width = 9 + options % 7;
  CValidStream stream(width);
  const std::string payload = stream.Build(choices);
  CQorvStream input;
  input.WriteBytes(Container(width, false, stream.Total(), payload));
  CQorvStream output;
  Require(codec.Decompress(input, output, nullptr) == CQorvLZW::kOk);
  Require(output.GetSize() == stream.Total());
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
    // Byte 0 picks the width and the mode, bytes 1 and 2 the recorded length.
    CheckDecode(codec, Container(9 + data[0] % 7, data[0] & 0x80, length, bytes.substr(3)));
    CheckValidStream(codec, data[0], bytes.substr(1));
  }
  CheckRoundTrip(codec, bytes, 0);
  CheckRoundTrip(codec, bytes, CQorvLZW::kModeEnciphered);
  return 0;
}
