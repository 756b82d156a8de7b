#include "foundation/Qorvfilelib.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace CQorvFileLib;

TEST(FileLibTest, PathTexts) {
  EXPECT_EQ(ExtractFilePathNoDelimiter("C:\\a\\b.txt"), "C:\\a");
  EXPECT_EQ(ExtractFilePathNoDelimiter("/shop/bin/tillora"), "/shop/bin");
  EXPECT_EQ(ExtractFilePathNoDelimiter("b.txt"), "");
  EXPECT_EQ(ExtractFileName("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(ExtractFileName("b.txt"), "b.txt");
  EXPECT_EQ(ExtractFileExt("/a.b/c.tar.gz"), ".gz");
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(GetFileNameWithoutExtension("/a/tillora.log"), "tillora");
  EXPECT_EQ(IncludeTrailingDelimiter(""), "");
  EXPECT_EQ(IncludeTrailingDelimiter("/a/"), "/a/");
  EXPECT_EQ(JoinPath("", "name"), "name");
  EXPECT_EQ(JoinPath("/a", "name"), "/a/name");
}

TEST(FileLibTest, PathWithoutExtensionOddCases) {
  EXPECT_EQ(GetPathWithoutExtension("C:\\a\\b.log"), "C:\\a\\b");
  EXPECT_EQ(GetPathWithoutExtension("C:\\a.dir\\b"), "");
  EXPECT_EQ(GetPathWithoutExtension("C:\\a\\.log"), "C:\\a\\");
  EXPECT_EQ(GetPathWithoutExtension(".log"), "");
  EXPECT_EQ(GetPathWithoutExtension("/var/log/app.log"), "/var/log/app");
  EXPECT_EQ(GetPathWithoutExtension(""), "");
}

TEST(FileLibTest, ForceDirectoriesCopyAndLinks) {
  CTempDir dir;
  EXPECT_TRUE(ForceDirectories(dir.File("a/b/c/")));
  EXPECT_TRUE(DirectoryExists(dir.File("a/b/c")));
  EXPECT_TRUE(ForceDirectories(dir.File("a/b")));
  WriteFileBytes(dir.File("file"), "x");
  EXPECT_FALSE(ForceDirectories(dir.File("file/sub")));

  EXPECT_TRUE(CopyFile(dir.File("file"), dir.File("copy"), false));
  EXPECT_FALSE(CopyFile(dir.File("file"), dir.File("copy"), false));
  EXPECT_TRUE(CopyFile(dir.File("file"), dir.File("copy"), true));
  EXPECT_FALSE(CopyFile(dir.File("missing"), dir.File("other"), true));

  std::string target;
  std::filesystem::create_symlink(dir.File("file"), dir.File("link"));
  EXPECT_TRUE(ResolveShortcut(dir.File("link"), target));
  EXPECT_EQ(target, std::filesystem::canonical(dir.File("file")).string());
  EXPECT_FALSE(ResolveShortcut(dir.File("file"), target));
  EXPECT_EQ(target, "");
  EXPECT_TRUE(DeleteFile(dir.File("copy")));
  EXPECT_FALSE(DeleteFile(dir.File("copy")));
}

// Even with a umask that lets everyone read new files, a private file being replaced is never
// readable by others, not even while its replacement is written.
TEST(FileLibTest, ReplacingAPrivateFileNeverShowsItToOthers) {
  CTempDir dir;
  const std::string path = dir.File("machine.store");
  ASSERT_TRUE(CQorvFileLib::WriteFileAtomic(path, "seed"));
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const mode_t before = ::umask(0);
  std::atomic<bool> done{false};
  std::atomic<int> seenOpen{0};
  std::thread watcher([&] {
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    while (!done) {
      struct stat info {};
      if (::stat(temporary.c_str(), &info) == 0 && (info.st_mode & 077) != 0) ++seenOpen;
    }
  });
  const std::string secret(1 << 20, 's');
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(CQorvFileLib::WriteFileAtomic(path, secret));
  done = true;
  watcher.join();
  ::umask(before);
  EXPECT_EQ(seenOpen, 0);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A file written in pieces is the pieces joined; a filler that gives up midway leaves the file
// as it was and no temporary file beside it.
TEST(FileLibTest, WritingInPiecesReplacesTheFileOnlyWhenEveryPieceIsWritten) {
  CTempDir dir;
  const std::string path = dir.File("orders.json");
  const auto pieces = [](bool giveUp) {
    return [giveUp](const CQorvFileLib::CFileWriter& write) {
      return write("[\n{\"a\": 1}") && !giveUp && write(",\n{\"b\": 2}\n]");
    };
  };
  ASSERT_TRUE(CQorvFileLib::WriteFileAtomicInPieces(path, pieces(false)));
  EXPECT_EQ(ReadFileBytes(path), "[\n{\"a\": 1},\n{\"b\": 2}\n]");
  EXPECT_FALSE(CQorvFileLib::WriteFileAtomicInPieces(path, pieces(true)));
  EXPECT_EQ(ReadFileBytes(path), "[\n{\"a\": 1},\n{\"b\": 2}\n]");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp" + std::to_string(::getpid())));
}
