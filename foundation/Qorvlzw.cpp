#include "foundation/Qorvlzw.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace {

// Every DES key starts as eight copies of this byte before the caller's key is XOR-ed in.
// Never change it: every container enciphered so far (the stored options and gateway
// secrets) can only be deciphered with keys derived from this value.
constexpr uint8_t kKeyFillByte = 0xA5;

constexpr size_t kHeaderSize = 32;
constexpr char kMagic[7] = {'L', 'Z', 'W', 'C', '0', '1', '\0'};
constexpr size_t kWidthOffset = 8;
constexpr size_t kLengthOffset = 16;
constexpr size_t kModeOffset = 24;
constexpr int kMinimumWidth = 9;
constexpr int kMaximumWidth = 15;
// The width the encoder writes.
constexpr int kEncoderWidth = 13;
constexpr uint32_t kEndCode = 256;
constexpr uint32_t kFirstFreeCode = 257;
constexpr size_t kCancelPollBytes = 100;
constexpr size_t kDesBlock = 8;

// Sizes of the encoder's open-addressing table, indexed by width - 9.
constexpr int32_t kTableSizes[] = {673, 1321, 3061, 5021, 13441, 26491, 40961};

constexpr bool IsPrime(int32_t n) {
  for (int32_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return n > 1;
}
// With a prime size every backward step is coprime to it, so a probe visits every slot and
// always finds a free one (the table is never more than 60% full).
static_assert(IsPrime(kTableSizes[kEncoderWidth - kMinimumWidth]));

bool IsCancelled(CQorvIntLock* cancel) {
  return cancel && cancel->Get() != 0;
}

// The width state shared by encoder and decoder. Every code in the stream is preceded by one
// Assign in the encoder (an empty input has one more before its end code, which leaves k at
// 2), so the decoder calls Assign before each read and always sees the width the encoder
// wrote with. When the next code passes the highest code (2^B - 1) right
// after a code was written, both sides empty their dictionaries. The encoder's pending
// prefix at that moment has just been written and the prefix restarts with the byte that
// followed it; the entry made for that pair (the highest code) is never used, so the
// decoder, which runs one entry behind, never needs to build it.
class CWidthState {
 public:
  explicit CWidthState(int maximumWidth) : m_HighestCode((1u << maximumWidth) - 1) {}

  // Widens when N - 255 >= 2^k, then hands out N.
  uint32_t Assign() {
    if (m_Next - 255 >= (1u << m_Bits)) ++m_Bits;
    return m_Next++;
  }
  bool IsFull() const { return m_Next > m_HighestCode; }
  void Reset() {
    m_Bits = 2;
    m_Next = kFirstFreeCode;
  }
  int Bits() const { return m_Bits; }

 private:
  const uint32_t m_HighestCode;
  int m_Bits = 2;
  uint32_t m_Next = kFirstFreeCode;
};

// Packs bits most significant first.
class CBitWriter {
 public:
  explicit CBitWriter(std::vector<uint8_t>& out) : m_Out(out) {}

  // A byte value is a 0 bit and its 8 bits; a code n >= 256 is a 1 bit and n - 256 in k bits.
  void PutCode(uint32_t code, int bits) {
    if (code < kEndCode)
      Put(code, 9);
    else
      Put((1u << bits) | (code - kEndCode), bits + 1);
  }
  // The last partial byte is padded with zero bits.
  void Flush() {
    if (m_Count > 0) m_Out.push_back(static_cast<uint8_t>(m_Pending << (8 - m_Count)));
    m_Pending = 0;
    m_Count = 0;
  }

 private:
  void Put(uint32_t value, int bits) {
    m_Pending = (m_Pending << bits) | value;
    m_Count += bits;
    while (m_Count >= 8) {
      m_Count -= 8;
      m_Out.push_back(static_cast<uint8_t>(m_Pending >> m_Count));
    }
    m_Pending &= (1u << m_Count) - 1;
  }

  std::vector<uint8_t>& m_Out;
  uint32_t m_Pending = 0;
  int m_Count = 0;
};

class CBitReader {
 public:
  explicit CBitReader(std::string_view data) : m_Data(data) {}

  // False when the data ends first.
  bool GetCode(int bits, uint32_t& code) {
    uint32_t flag = 0;
    if (!Get(1, flag)) return false;
    if (flag == 0) return Get(8, code);
    if (!Get(bits, code)) return false;
    code += kEndCode;
    return true;
  }
  size_t BytesRead() const { return m_Offset; }

 private:
  bool Get(int bits, uint32_t& value) {
    while (m_Count < bits) {
      if (m_Offset >= m_Data.size()) return false;
      m_Pending = (m_Pending << 8) | static_cast<uint8_t>(m_Data[m_Offset++]);
      m_Count += 8;
    }
    m_Count -= bits;
    value = static_cast<uint32_t>(m_Pending >> m_Count) & ((1u << bits) - 1);
    m_Pending &= (uint64_t{1} << m_Count) - 1;
    return true;
  }

  std::string_view m_Data;
  size_t m_Offset = 0;
  uint64_t m_Pending = 0;
  int m_Count = 0;
};

// The encoder's dictionary: (prefix code, byte) pairs found by open addressing with the
// backward probe.
class CEncoderTable {
 public:
  explicit CEncoderTable(int width)
      : m_Width(width),
        m_Size(kTableSizes[width - kMinimumWidth]),
        m_Keys(m_Size, kFree),
        m_Codes(m_Size, 0) {}

  // The slot holding (prefix, byte), or the free slot where it belongs.
  int32_t Probe(uint32_t prefix, uint8_t byte) const {
    const int32_t key = static_cast<int32_t>((prefix << 8) | byte);
    int32_t index = static_cast<int32_t>((uint32_t{byte} << (m_Width - 8)) ^ prefix);
    const int32_t step = index == 0 ? 1 : m_Size - index;
    while (m_Keys[index] != kFree && m_Keys[index] != key) {
      index -= step;
      if (index < 0) index += m_Size;
    }
    return index;
  }
  bool IsUsed(int32_t slot) const { return m_Keys[slot] != kFree; }
  uint32_t CodeAt(int32_t slot) const { return m_Codes[slot]; }
  void Insert(int32_t slot, uint32_t prefix, uint8_t byte, uint32_t code) {
    m_Keys[slot] = static_cast<int32_t>((prefix << 8) | byte);
    m_Codes[slot] = static_cast<uint16_t>(code);
  }
  void Clear() { std::fill(m_Keys.begin(), m_Keys.end(), kFree); }

 private:
  static constexpr int32_t kFree = -1;
  const int m_Width;
  const int32_t m_Size;
  std::vector<int32_t> m_Keys;
  std::vector<uint16_t> m_Codes;
};

int EncodeCodes(std::string_view input, std::vector<uint8_t>& payload, CQorvIntLock* cancel) {
  CWidthState width(kEncoderWidth);
  CEncoderTable table(kEncoderWidth);
  CBitWriter writer(payload);
  const auto emit = [&](uint32_t code) {
    writer.PutCode(code, width.Bits());
    if (width.IsFull()) {
      width.Reset();
      table.Clear();
    }
  };
  uint32_t prefix = kEndCode;
  for (size_t i = 0; i < input.size(); ++i) {
    if (i % kCancelPollBytes == 0 && IsCancelled(cancel)) return CQorvLZW::kErrorHeader;
    const auto byte = static_cast<uint8_t>(input[i]);
    if (i == 0) {
      prefix = byte;
      continue;
    }
    const int32_t slot = table.Probe(prefix, byte);
    if (table.IsUsed(slot)) {
      prefix = table.CodeAt(slot);
      continue;
    }
    table.Insert(slot, prefix, byte, width.Assign());
    emit(prefix);
    prefix = byte;
  }
  width.Assign();
  if (prefix != kEndCode) emit(prefix);
  width.Assign();
  emit(kEndCode);
  writer.Flush();
  return CQorvLZW::kOk;
}

// The decoder's dictionary, one entry behind the encoder.
class CDecoderTable {
 public:
  explicit CDecoderTable(int width)
      : m_Prefix(size_t{1} << width),
        m_Last(size_t{1} << width),
        m_First(size_t{1} << width),
        m_Scratch(size_t{1} << width) {
    for (uint32_t c = 0; c < kEndCode; ++c) m_Last[c] = m_First[c] = static_cast<uint8_t>(c);
  }

  void Reset() { m_Next = kFirstFreeCode; }
  // False for a code that is not defined yet. The code about to be defined is allowed after
  // another code: it is that code's string plus its own first byte.
  bool Accept(uint32_t code, bool hasPrevious) const {
    if (code < kEndCode) return true;
    return hasPrevious && code > kEndCode && code <= m_Next;
  }
  void Add(uint32_t previous, uint32_t code) {
    const uint8_t first = code == m_Next ? m_First[previous] : m_First[code];
    m_Prefix[m_Next] = static_cast<uint16_t>(previous);
    m_Last[m_Next] = first;
    m_First[m_Next] = m_First[previous];
    ++m_Next;
  }
  // The bytes of `code` (prefix chains only point to lower codes, so the walk ends).
  std::string_view Expand(uint32_t code) {
    size_t start = m_Scratch.size();
    while (code >= kFirstFreeCode) {
      m_Scratch[--start] = m_Last[code];
      code = m_Prefix[code];
    }
    m_Scratch[--start] = static_cast<uint8_t>(code);
    return {reinterpret_cast<const char*>(m_Scratch.data() + start), m_Scratch.size() - start};
  }

 private:
  std::vector<uint16_t> m_Prefix;
  std::vector<uint8_t> m_Last;
  std::vector<uint8_t> m_First;
  std::vector<uint8_t> m_Scratch;
  uint32_t m_Next = kFirstFreeCode;
};

int DecodeCodes(std::string_view payload, int maximumWidth, uint64_t length, CQorvStream& output,
                CQorvIntLock* cancel) {
  CWidthState width(maximumWidth);
  CDecoderTable table(maximumWidth);
  CBitReader reader(payload);
  uint64_t written = 0;
  bool hasPrevious = false;
  uint32_t previous = 0;
  size_t nextPoll = 0;
  for (;;) {
    if (reader.BytesRead() >= nextPoll) {
      if (IsCancelled(cancel)) return CQorvLZW::kErrorHeader;
      nextPoll = reader.BytesRead() + kCancelPollBytes;
    }
    width.Assign();
    uint32_t code = 0;
    if (!reader.GetCode(width.Bits(), code)) return CQorvLZW::kErrorData;
    if (code == kEndCode) break;
    if (!table.Accept(code, hasPrevious)) return CQorvLZW::kErrorData;
    if (hasPrevious) table.Add(previous, code);
    // Bytes beyond the recorded length are cut off, so a hostile stream cannot make the
    // output grow past it.
    if (written < length) {
      const std::string_view bytes = table.Expand(code);
      const auto count = static_cast<uint32_t>(std::min<uint64_t>(bytes.size(), length - written));
      if (output.Write(bytes.data(), count) != count) return CQorvLZW::kErrorData;
      written += count;
    }
    previous = code;
    hasPrevious = true;
    if (width.IsFull()) {
      width.Reset();
      table.Reset();
      hasPrevious = false;
    }
  }
  return written < length ? CQorvLZW::kErrorHeader : CQorvLZW::kOk;
}

// DES lives in OpenSSL's legacy provider; it is loaded into a library context of our own so
// the process-wide default context stays as it is.
class CDesCipher {
 public:
  CDesCipher() {
    m_Context.reset(OSSL_LIB_CTX_new());
    if (!m_Context) return;
    m_Provider.reset(OSSL_PROVIDER_load(m_Context.get(), "legacy"));
    if (!m_Provider) return;
    m_Cipher.reset(EVP_CIPHER_fetch(m_Context.get(), "DES-ECB", nullptr));
  }

  static const CDesCipher& Instance() {
    static const CDesCipher instance;
    return instance;
  }

  // Enciphers or deciphers whole 8-byte blocks in place.
  bool Run(bool encipher, const std::array<uint8_t, 8>& key, std::vector<uint8_t>& data) const {
    if (!m_Cipher) return false;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context ||
        EVP_CipherInit_ex2(context.get(), m_Cipher.get(), key.data(), nullptr, encipher ? 1 : 0,
                           nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
      return false;
    constexpr size_t kChunk = size_t{1} << 20;
    for (size_t offset = 0; offset < data.size(); offset += kChunk) {
      const int count = static_cast<int>(std::min(kChunk, data.size() - offset));
      int produced = 0;
      if (EVP_CipherUpdate(context.get(), data.data() + offset, &produced, data.data() + offset,
                           count) != 1 ||
          produced != count)
        return false;
    }
    int tail = 0;
    return EVP_CipherFinal_ex(context.get(), data.data() + data.size(), &tail) == 1 && tail == 0;
  }

 private:
  struct SContextFree {
    void operator()(OSSL_LIB_CTX* context) const { OSSL_LIB_CTX_free(context); }
  };
  struct SProviderUnload {
    void operator()(OSSL_PROVIDER* provider) const { OSSL_PROVIDER_unload(provider); }
  };
  struct SCipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
  };
  // Declared in the order of creation, so they are freed in reverse.
  std::unique_ptr<OSSL_LIB_CTX, SContextFree> m_Context;
  std::unique_ptr<OSSL_PROVIDER, SProviderUnload> m_Provider;
  std::unique_ptr<EVP_CIPHER, SCipherFree> m_Cipher;
};

void PutLittleEndian(uint8_t* at, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const char* at, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = bytes; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(at[i]);
  return value;
}

int Finish(int result, CQorvStream& output) {
  if (result != CQorvLZW::kOk) output.Clear();
  return result;
}

}  // namespace

CQorvLZW::CQorvLZW() {
  m_Key.fill(kKeyFillByte);
}

void CQorvLZW::SetKey(const void* bytes, size_t count) {
  if (!bytes) return;
  m_Key.fill(kKeyFillByte);
  const auto* key = static_cast<const uint8_t*>(bytes);
  for (size_t j = 0; j < count; ++j) m_Key[j % m_Key.size()] ^= key[j];
}

int CQorvLZW::Compress(const CQorvStream& input, CQorvStream& output, int mode,
                       CQorvIntLock* cancel) const {
  output.Clear();
  try {
    const std::string_view data = input.View();
    std::vector<uint8_t> container(kHeaderSize, 0);
    std::memcpy(container.data(), kMagic, sizeof kMagic);
    container[kWidthOffset] = kEncoderWidth;
    PutLittleEndian(&container[kLengthOffset], data.size(), 8);
    const bool encipher = mode == kModeEnciphered;
    PutLittleEndian(&container[kModeOffset], encipher ? kModeEnciphered : 0, 2);

    std::vector<uint8_t> payload;
    const int result = EncodeCodes(data, payload, cancel);
    if (result != kOk) return Finish(result, output);
    if (encipher) {
      payload.resize((payload.size() + kDesBlock - 1) / kDesBlock * kDesBlock, 0);
      if (!CDesCipher::Instance().Run(true, m_Key, payload)) return Finish(kErrorHeader, output);
    }
    container.insert(container.end(), payload.begin(), payload.end());
    if (container.size() > UINT32_MAX) return Finish(kErrorData, output);
    const auto size = static_cast<uint32_t>(container.size());
    return Finish(output.Write(container.data(), size) == size ? kOk : kErrorData, output);
  } catch (const std::bad_alloc&) {
    return Finish(kErrorMemory, output);
  }
}

int CQorvLZW::Decompress(const CQorvStream& input, CQorvStream& output,
                         CQorvIntLock* cancel) const {
  output.Clear();
  const std::string_view data = input.View();
  if (data.size() < kHeaderSize || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0)
    return kErrorData;
  const int width = static_cast<uint8_t>(data[kWidthOffset]);
  if (width < kMinimumWidth || width > kMaximumWidth) return kErrorData;
  const auto length = static_cast<int64_t>(GetLittleEndian(&data[kLengthOffset], 8));
  // The output stream cannot hold more than 4 GiB - 1 bytes.
  if (length < 0 || length > UINT32_MAX) return kErrorHeader;
  const bool enciphered = GetLittleEndian(&data[kModeOffset], 2) == kModeEnciphered;
  std::string_view payload = data.substr(kHeaderSize);
  try {
    std::vector<uint8_t> deciphered;
    if (enciphered) {
      if (payload.size() % kDesBlock != 0) return kErrorHeader;
      deciphered.assign(payload.begin(), payload.end());
      if (!CDesCipher::Instance().Run(false, m_Key, deciphered)) return kErrorHeader;
      payload = {reinterpret_cast<const char*>(deciphered.data()), deciphered.size()};
    }
    return Finish(DecodeCodes(payload, width, static_cast<uint64_t>(length), output, cancel),
                  output);
  } catch (const std::bad_alloc&) {
    return Finish(kErrorMemory, output);
  }
}
