#include "foundation/Qorvziplib.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct SEntry {
  std::string name;
  std::string data;
  bool stored;
};

// Builds an archive in memory with libzip itself.
std::string BuildArchive(const std::vector<SEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  zip_source_keep(buffer);
  for (const auto& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
    EXPECT_GE(index, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  zip_stat_t stat;
  zip_source_stat(buffer, &stat);
  std::string bytes(stat.size, '\0');
  zip_source_open(buffer);
  EXPECT_EQ(zip_source_read(buffer, bytes.data(), stat.size), static_cast<zip_int64_t>(stat.size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

std::unique_ptr<CQorvStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<CQorvStream>();
  stream->WriteBytes(bytes);
  return stream;
}

std::string RandomBytes(size_t size) {
  std::mt19937 random(3);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class ZipLibTest : public ::testing::Test {
 protected:
  const std::vector<SEntry> m_Entries = {
      {"INN25010188ZM_123.txt", std::string(5000, 'x') + "\r\nrow two\r\n", false},
      {"data/random.bin", RandomBytes(100000), true},
      {"empty", "", false},
  };
  const std::string m_Archive = BuildArchive(m_Entries);
};

}  // namespace

TEST_F(ZipLibTest, ReadsEveryEntryFromEitherKindOfStream) {
  CQorvZipLib zip;
  std::string error;
  ASSERT_TRUE(zip.Open(StreamOf(m_Archive), CQorvZipLib::kModeRead, error)) << error;
  for (const auto& entry : m_Entries) {
    CQorvStream target;
    target.WriteBytes("old");
    ASSERT_TRUE(zip.ReadEntry(entry.name, target, error)) << entry.name << error;
    EXPECT_TRUE(target.View() == entry.data) << entry.name;
    EXPECT_EQ(target.GetPosition(), 0u);
  }

  // The archive keeps its own copy of a serialization stream's bytes.
  auto source = std::make_unique<CQorvSerializationStream>();
  source->WriteBytes(m_Archive);
  ASSERT_TRUE(zip.OpenFromStream(*source, CQorvZipLib::kModeReadWrite, error)) << error;
  source.reset();
  CQorvStream target;
  ASSERT_TRUE(zip.ReadEntry("data/random.bin", target, error)) << error;
  EXPECT_TRUE(target.View() == m_Entries[1].data);
}

TEST_F(ZipLibTest, FailuresGiveAMessage) {
  CQorvZipLib zip;
  CQorvStream target;
  std::string error;
  EXPECT_FALSE(zip.ReadEntry("empty", target, error));
  EXPECT_EQ(error, "The archive is not open.");

  ASSERT_TRUE(zip.Open(StreamOf(m_Archive), CQorvZipLib::kModeRead, error));
  target.WriteBytes("old");
  for (const char* name : {"missing.txt", "EMPTY", "random.bin", ""}) {
    error.clear();
    EXPECT_FALSE(zip.ReadEntry(name, target, error)) << name;
    EXPECT_EQ(error, "No such file") << name;
    EXPECT_EQ(target.GetSize(), 0u);
  }

  zip.Close();
  EXPECT_FALSE(zip.ReadEntry("empty", target, error));

  for (const int mode : {0, 4}) {
    EXPECT_FALSE(zip.Open(StreamOf(m_Archive), mode, error)) << mode;
    EXPECT_EQ(error, "Invalid argument");
  }
  EXPECT_FALSE(zip.Open(nullptr, CQorvZipLib::kModeRead, error));

  // Write mode starts an empty archive; nothing of the old one is readable.
  ASSERT_TRUE(zip.Open(StreamOf(m_Archive), CQorvZipLib::kModeWrite, error)) << error;
  EXPECT_FALSE(zip.ReadEntry("empty", target, error));
}

TEST_F(ZipLibTest, DamagedArchivesFailWithAMessage) {
  // The stored entry's bytes start after its 30-byte local header and its name; the first
  // entry is deflated, so damage there breaks the compressed data or its CRC.
  const size_t storedData = m_Archive.find("data/random.bin") + 15;
  struct Case {
    const char* name;
    size_t offset;
  };
  const Case damage[] = {{"deflated data", 30 + 21 + 10}, {"stored data", storedData + 5000}};
  for (const auto& c : damage) {
    SCOPED_TRACE(c.name);
    std::string damaged = m_Archive;
    damaged[c.offset] = static_cast<char>(damaged[c.offset] ^ 0x55);
    CQorvZipLib zip;
    std::string error;
    ASSERT_TRUE(zip.Open(StreamOf(damaged), CQorvZipLib::kModeRead, error)) << error;
    bool failed = false;
    for (const auto& entry : m_Entries) {
      CQorvStream target;
      error.clear();
      if (zip.ReadEntry(entry.name, target, error)) {
        EXPECT_TRUE(target.View() == entry.data) << entry.name;
      } else {
        failed = true;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(target.GetSize(), 0u);
      }
    }
    EXPECT_TRUE(failed);
  }

  // libzip takes no bytes at all for an empty archive.
  CQorvZipLib empty;
  std::string error;
  ASSERT_TRUE(empty.Open(StreamOf(""), CQorvZipLib::kModeRead, error)) << error;
  CQorvStream target;
  EXPECT_FALSE(empty.ReadEntry("empty", target, error));
  EXPECT_EQ(error, "No such file");

  // A cut archive loses its central directory.
  for (const size_t length : {size_t{10}, m_Archive.size() / 2, m_Archive.size() - 1}) {
    CQorvZipLib zip;
    std::string error;
    EXPECT_FALSE(zip.Open(StreamOf(m_Archive.substr(0, length)), CQorvZipLib::kModeRead, error))
        << length;
    EXPECT_FALSE(error.empty()) << length;
  }
}
