#include "foundation/Qorvserialstream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                      Z_BEST_COMPRESSION),
            Z_OK);
  out.resize(size);
  return out;
}

bool Inflate(const std::string& compressed, CQorvStream& target, std::string& error) {
  CQorvSerializationStream source;
  source.WriteBytes(compressed);
  return source.Inflate(target, error);
}

std::string RandomBytes(size_t size) {
  std::mt19937 random(11);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

}  // namespace

TEST(SerializationStreamTest, InflatesZlibStreams) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    std::string compressed;
    std::string expected;
  };
  const Case cases[] = {
      // RFC 1950 header 78 9C, a fixed-Huffman block, the Adler-32 of "abc".
      {"fixed bytes", std::string("\x78\x9C\x4B\x4C\x4A\x06\x00\x02\x4D\x01\x27", 11), "abc"},
      {"empty data", Deflate(""), ""},
      {"text larger than one chunk", Deflate(text), text},
      {"incompressible bytes", Deflate(RandomBytes(200000)), RandomBytes(200000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CQorvStream target;
    target.WriteBytes("old content");
    std::string error;
    ASSERT_TRUE(Inflate(c.compressed, target, error)) << error;
    EXPECT_TRUE(target.View() == c.expected);
    EXPECT_EQ(target.GetPosition(), 0u);
  }
}

TEST(SerializationStreamTest, DamagedStreamsFailWithAMessage) {
  const std::string good = Deflate("the quick brown fox jumps over the lazy dog, twice: " +
                                   std::string("the quick brown fox jumps over the lazy dog"));
  std::string badCheck = good;
  badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
  std::string badHeader = good;
  badHeader[0] = 0x79;
  struct Case {
    const char* name;
    std::string compressed;
    std::string error;
  };
  const Case cases[] = {
      {"no bytes", "", "The compressed data is incomplete."},
      {"cut in the middle", good.substr(0, good.size() / 2), "The compressed data is incomplete."},
      {"checksum cut off", good.substr(0, good.size() - 4), "The compressed data is incomplete."},
      {"wrong checksum", badCheck, "incorrect data check"},
      {"wrong header", badHeader, "incorrect header check"},
      {"raw deflate without the zlib header", good.substr(2), "incorrect header check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CQorvStream target;
    std::string error;
    EXPECT_FALSE(Inflate(c.compressed, target, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(target.GetSize(), 0u);
  }
  // Every shorter prefix fails cleanly.
  for (size_t length = 0; length < good.size(); ++length) {
    CQorvStream target;
    std::string error;
    EXPECT_FALSE(Inflate(good.substr(0, length), target, error)) << length;
    EXPECT_FALSE(error.empty()) << length;
  }
}
