#include "foundation/Qorvlzw.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// The 32-byte header: "LZWC01\0", 0, width 13, seven zeros, the length as a little-endian
// int64, the mode as a little-endian uint16, six zeros.
std::string Header(uint8_t length, uint8_t mode) {
  std::string header = Bytes({'L', 'Z', 'W', 'C', '0', '1', 0, 0, 13});
  header.append(7, '\0');
  header += static_cast<char>(length);
  header.append(7, '\0');
  header += static_cast<char>(mode);
  header.append(7, '\0');
  return header;
}

std::unique_ptr<CQorvStream> StreamOf(std::string_view bytes) {
  auto stream = std::make_unique<CQorvStream>();
  stream->WriteBytes(bytes);
  return stream;
}

std::string Compress(const CQorvLZW& codec, std::string_view input, int mode) {
  CQorvStream output;
  EXPECT_EQ(codec.Compress(*StreamOf(input), output, mode, nullptr), CQorvLZW::kOk);
  return std::string(output.View());
}

int Decompress(const CQorvLZW& codec, std::string_view container, std::string& output) {
  CQorvStream stream;
  const int result = codec.Decompress(*StreamOf(container), stream, nullptr);
  output = std::string(stream.View());
  return result;
}

uint64_t RecordedLength(std::string_view container) {
  uint64_t length = 0;
  for (size_t i = 24; i-- > 16;) length = (length << 8) | static_cast<uint8_t>(container[i]);
  return length;
}

std::string RandomBytes(size_t size, uint32_t alphabet, uint32_t seed) {
  std::mt19937 random(seed);  // the same sequence on every platform
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>('a' + random() % alphabet);
  return bytes;
}

// A key that folds (byte j XOR byte j + 8 XOR the fill byte 0xA5) to the DES key
// 13 34 57 79 9B BC DF F1 of the worked example in FIPS 46.
const std::string kFoldingKey =
    std::string("Tillora!") + Bytes({0xE2, 0xF8, 0x9E, 0xB0, 0x51, 0x6B, 0x1B, 0x75});

}  // namespace

// Expected code streams worked out by hand. Width state k starts at 2 and N at 257; before
// N is handed out k grows when N - 255 >= 2^k. A byte is 0 + 8 bits, a code n >= 256 is
// 1 + (n - 256) in k bits, packed from the top bit down.
TEST(LzwTest, ContainersAreBitExact) {
  struct Case {
    const char* name;
    std::string input;
    std::string payload;
  };
  const Case cases[] = {
      // N 257->258 (k 2), nothing to write, N 258->259 (k 2), end 256 = 100 -> 1000 0000.
      {"empty", "", Bytes({0x80})},
      // N 257->258 (k 2), 'A' = 0 0100 0001, N 258->259 (k 2), end = 100.
      // 001000001 100 -> 0010 0000 1100 0000.
      {"one byte", "A", Bytes({0x20, 0xC0})},
      // 'A'; miss AB -> 257 (k 2), write 'A' 001000001; miss BA -> 258 (k 2), write 'B'
      // 001000010; AB hit = 257; end: N 259: 4 >= 4 so k 3 before 257 = 1 001 is written;
      // N 260, end = 1 000. 001000001 001000010 1001 1000 -> 20 90 A6 00.
      {"ABAB", "ABAB", Bytes({0x20, 0x90, 0xA6, 0x00})},
      // A: miss AB -> 257 (k 2), write 'A' 001000001; B: miss BA -> 258 (k 2), write 'B'
      // 001000010; AB hit, miss (257,A) -> N 259: 4 >= 4 so k 3, write 257 = 1 001;
      // AB, (257,A) hit = 259; end: N 260 (k 3) write 259 = 1 011, N 261, end = 1 000.
      // 001000001 001000010 1001 1011 1000 -> 20 90 A6 E0.
      {"ABABABA", "ABABABA", Bytes({0x20, 0x90, 0xA6, 0xE0})},
      // A: miss AA -> 257 (k 2), write 'A'; AA hit = 257, miss (257,A) -> 258 (k 2), write
      // 257 = 1 01; end: N 259 -> k 3, write 'A', N 260, end = 1 000.
      // 001000001 101 001000001 1000 -> 20 D2 0C 00. The decoder meets code 257 before it
      // has built it.
      {"AAAA", "AAAA", Bytes({0x20, 0xD2, 0x0C, 0x00})},
  };
  const CQorvLZW codec;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = Header(static_cast<uint8_t>(c.input.size()), 0) + c.payload;
    EXPECT_EQ(Compress(codec, c.input, 0), expected);
    std::string output;
    EXPECT_EQ(Decompress(codec, expected, output), CQorvLZW::kOk);
    EXPECT_EQ(output, c.input);
  }
}

TEST(LzwTest, EncipheredContainerIsDesEcbOfTheZeroPaddedCodeStream) {
  CQorvLZW codec;
  codec.SetKey(kFoldingKey.data(), kFoldingKey.size());
  // DES-ECB of 20 90 A6 E0 00 00 00 00 under 13 34 57 79 9B BC DF F1, computed with
  // "openssl enc -des-ecb -nopad -provider legacy" (which gives 85 E8 13 54 0F 0A B4 05 for
  // the FIPS 46 example block 01 23 45 67 89 AB CD EF under the same key).
  const std::string expected =
      Header(7, 1) + Bytes({0x9E, 0x6C, 0x7B, 0xD7, 0xAB, 0x45, 0xE7, 0x16});
  EXPECT_EQ(Compress(codec, "ABABABA", CQorvLZW::kModeEnciphered), expected);
  std::string output;
  EXPECT_EQ(Decompress(codec, expected, output), CQorvLZW::kOk);
  EXPECT_EQ(output, "ABABABA");
  // Modes other than 1 are plain and are written as 0.
  EXPECT_EQ(Compress(codec, "ABABABA", 2), Header(7, 0) + Bytes({0x20, 0x90, 0xA6, 0xE0}));
}

// 256 KiB of random bytes makes tens of thousands of codes, and even the four-letter
// alphabet (phrases of about six bytes) fills the 7935 free codes of a 13-bit dictionary
// several times, so both encoder and decoder go through many resets.
TEST(LzwTest, RoundTripsInBothModes) {
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"empty", ""},
      {"short", "x"},
      {"101 bytes", RandomBytes(101, 256, 1)},
      {"high entropy 64 KiB", RandomBytes(64 * 1024 + 3, 256, 2)},
      {"high entropy 256 KiB", RandomBytes(256 * 1024, 256, 3)},
      {"low entropy 256 KiB", RandomBytes(256 * 1024, 4, 4)},
      {"one long run", std::string(256 * 1024, 'z')},
      {"repeated text",
       [] {
         std::string text;
         while (text.size() < 200000)
           text +=
               "<Option name=\"Gateway\" value=\"" + std::to_string(text.size() % 977) + "\"/>\r\n";
         return text;
       }()},
  };
  CQorvLZW codec;
  const std::string key = "secret key bytes";
  codec.SetKey(key.data(), key.size());
  for (const auto& c : cases) {
    for (const int mode : {0, CQorvLZW::kModeEnciphered}) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      const std::string container = Compress(codec, c.input, mode);
      if (mode == CQorvLZW::kModeEnciphered) {
        EXPECT_EQ((container.size() - 32) % 8, 0u);
      }
      std::string output;
      ASSERT_EQ(Decompress(codec, container, output), CQorvLZW::kOk);
      EXPECT_TRUE(output == c.input);
    }
  }
}

// Every input length across the first reset of the dictionary (this data fills it at byte
// 8412), so the input ends on each side of it: in the middle of a prefix, right as the last
// code is handed out, and with the end codes written after the reset.
TEST(LzwTest, RoundTripsEndingAroundTheFirstReset) {
  const std::string random = RandomBytes(8600, 256, 5);
  const CQorvLZW codec;
  for (size_t length = 8300; length <= random.size(); ++length) {
    const std::string input = random.substr(0, length);
    std::string output;
    ASSERT_EQ(Decompress(codec, Compress(codec, input, 0), output), CQorvLZW::kOk) << length;
    ASSERT_TRUE(output == input) << length;
  }
}

TEST(LzwTest, KeysMatterInModeOne) {
  CQorvLZW codec;
  codec.SetKey(kFoldingKey.data(), kFoldingKey.size());
  const std::string input = RandomBytes(5000, 16, 6);
  const std::string container = Compress(codec, input, CQorvLZW::kModeEnciphered);

  // A null key changes nothing.
  codec.SetKey(nullptr, 8);
  std::string output;
  EXPECT_EQ(Decompress(codec, container, output), CQorvLZW::kOk);
  EXPECT_TRUE(output == input);

  // The same key folded into eight bytes is the same key.
  const std::string folded = Bytes({0xB6, 0x91, 0xF2, 0xDC, 0x3E, 0x19, 0x7A, 0x54});
  CQorvLZW same;
  same.SetKey(folded.data(), folded.size());
  EXPECT_EQ(Compress(same, input, CQorvLZW::kModeEnciphered), container);

  CQorvLZW other;
  for (const std::string& key : {std::string("Tillora?"), std::string(), kFoldingKey + "x"}) {
    SCOPED_TRACE(key);
    other.SetKey(key.data(), key.size());
    const int result = Decompress(other, container, output);
    EXPECT_TRUE(result != CQorvLZW::kOk || output != input);
  }
}

TEST(LzwTest, DamagedContainersGiveTheirCodes) {
  const CQorvLZW codec;
  const std::string good = Compress(codec, "ABABABA", 0);
  const auto with = [&](size_t offset, std::string_view bytes) {
    std::string changed = good;
    changed.replace(offset, bytes.size(), bytes);
    return changed;
  };
  struct Case {
    const char* name;
    std::string container;
    int result;
  };
  const Case cases[] = {
      {"no bytes", "", CQorvLZW::kErrorData},
      {"header cut short", good.substr(0, 31), CQorvLZW::kErrorData},
      {"wrong magic", with(0, "LZWC02"), CQorvLZW::kErrorData},
      {"magic without its zero byte", with(6, "!"), CQorvLZW::kErrorData},
      {"width 8", with(8, Bytes({8})), CQorvLZW::kErrorData},
      {"width 16", with(8, Bytes({16})), CQorvLZW::kErrorData},
      {"width 9 accepted", with(8, Bytes({9})), CQorvLZW::kOk},
      {"width 15 accepted", with(8, Bytes({15})), CQorvLZW::kOk},
      {"one byte more recorded", with(16, Bytes({8})), CQorvLZW::kErrorHeader},
      {"negative length", with(16, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
       CQorvLZW::kErrorHeader},
      {"4 GiB recorded", with(16, Bytes({0xFF, 0xFF, 0xFF, 0xFF})), CQorvLZW::kErrorHeader},
      {"1 TiB recorded", with(16, Bytes({0, 0, 0, 0, 0, 1})), CQorvLZW::kErrorHeader},
      {"payload without its end code", good.substr(0, good.size() - 1), CQorvLZW::kErrorData},
      {"no payload", good.substr(0, 32), CQorvLZW::kErrorData},
      // 'A' = 001000001, then with N 258 and k 2 the code 259 = 1 11, which is not built.
      {"undefined code", Header(2, 0) + Bytes({0x20, 0xF0}), CQorvLZW::kErrorData},
      // First code 257 = 1 01: nothing is built before the first code.
      {"code before any string", Header(2, 0) + Bytes({0xA0}), CQorvLZW::kErrorData},
      {"enciphered payload of 4 bytes", with(24, Bytes({1})), CQorvLZW::kErrorHeader},
      {"enciphered empty payload", Header(0, 1), CQorvLZW::kErrorData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output = "stale";
    EXPECT_EQ(Decompress(codec, c.container, output), c.result);
    EXPECT_EQ(output, c.result == CQorvLZW::kOk ? "ABABABA" : "");
  }

  // Bytes beyond the recorded length are cut off.
  std::string output;
  EXPECT_EQ(Decompress(codec, with(16, Bytes({5})), output), CQorvLZW::kOk);
  EXPECT_EQ(output, "ABABA");
}

// Whatever a single damaged byte does, the result is a documented code, and success means
// exactly the recorded length came out. (The sanitizer build checks the memory accesses.)
TEST(LzwTest, EveryDamagedByteIsHandled) {
  CQorvLZW codec;
  codec.SetKey("k", 1);
  for (const int mode : {0, CQorvLZW::kModeEnciphered}) {
    const std::string good = Compress(codec, RandomBytes(600, 8, 7), mode);
    for (size_t offset = 0; offset < good.size(); ++offset) {
      for (const int flip : {0x01, 0x80, 0xFF}) {
        std::string damaged = good;
        damaged[offset] = static_cast<char>(damaged[offset] ^ flip);
        std::string output;
        const int result = Decompress(codec, damaged, output);
        ASSERT_TRUE(result == CQorvLZW::kOk || result == CQorvLZW::kErrorData ||
                    result == CQorvLZW::kErrorHeader)
            << offset;
        if (result == CQorvLZW::kOk) {
          ASSERT_EQ(output.size(), RecordedLength(damaged)) << offset;
        }
      }
    }
  }
}

TEST(LzwTest, CancelStopsBothDirections) {
  const CQorvLZW codec;
  const std::string input = RandomBytes(1000, 256, 8);
  const std::string container = Compress(codec, input, 0);
  CQorvIntLock cancel;
  CQorvStream output;
  EXPECT_EQ(codec.Compress(*StreamOf(input), output, 0, &cancel), CQorvLZW::kOk);
  EXPECT_EQ(output.View(), container);
  EXPECT_EQ(codec.Decompress(*StreamOf(container), output, &cancel), CQorvLZW::kOk);

  cancel.Set(1);
  EXPECT_EQ(codec.Compress(*StreamOf(input), output, 0, &cancel), CQorvLZW::kErrorHeader);
  EXPECT_EQ(output.GetSize(), 0u);
  EXPECT_EQ(codec.Decompress(*StreamOf(container), output, &cancel), CQorvLZW::kErrorHeader);
  EXPECT_EQ(output.GetSize(), 0u);
}
