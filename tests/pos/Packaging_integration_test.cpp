/*
 * Validates the packaging metadata with the system's own tools, then builds a Debian package from
 * the build tree and inspects its dependencies and contents. Both tests run shell commands through
 * RunCommand and judge them by exit status and by the text captured in output. The first skips
 * where its validators are missing; the second needs cpack and dpkg-deb.
 */
#include "TilloraVersion.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The shell resolves the name without running it and exits 0 when it is found. The name goes in
// unquoted, so pass a plain word.
bool HasCommand(const char* command) {
  std::string output;
  return RunCommand(std::string("command -v ") + command, output) == 0;
}

}  // namespace

TEST(PackagingTest, TheDesktopEntriesAndTheMetadataValidate) {
  if (!HasCommand("desktop-file-validate") || !HasCommand("appstreamcli"))
    GTEST_SKIP() << "desktop-file-validate or appstreamcli is not installed";
  const std::string packaging = SourceDir() + "/packaging/";
  std::string output;
  for (const char* entry : {"tillora.desktop", "tillora-training.desktop"}) {
    EXPECT_EQ(RunCommand("desktop-file-validate '" + packaging + entry + "'", output), 0)
        << entry << "\n"
        << output;
    EXPECT_EQ(output, "") << entry;  // not even a hint
  }
  EXPECT_EQ(RunCommand("appstreamcli validate --no-net '" + BinaryDir() +
                           "/packaging/io.example.quendal.Tillora.metainfo.xml'",
                       output),
            0)
      << output;
}

TEST(PackagingTest, TheDebianPackageDependsOnWhatItsProgramsLinkTo) {
  CTempDir out;
  std::string output;
  ASSERT_EQ(RunCommand("cd '" + BinaryDir() + "' && cpack -G DEB -B '" + out.Path() + "'", output),
            0)
      << output;
  // This must equal the name cpack gives the file, so the version and the amd64 architecture are
  // part of it.
  const std::string package = out.File(std::string("tillora_") + kTilloraVersion + "_amd64.deb");
  ASSERT_EQ(RunCommand("dpkg-deb --field '" + package + "' Depends", output), 0) << output;
  // Computed by dpkg-shlibdeps from the installed programs, not listed by hand.
  for (const char* library : {"libc6", "libqt6widgets6", "libsqlite3-0", "libssl3", "libcups2"})
    EXPECT_NE(output.find(library), std::string::npos) << library << " in " << output;
  ASSERT_EQ(RunCommand("dpkg-deb --contents '" + package + "'", output), 0) << output;
  // The arrow is how the listing shows a symbolic link, so a plain file at that path would not
  // match.
  for (const char* file : {"./opt/tillora/bin/linux64/tillora", "./usr/bin/tillora ->",
                           "./usr/share/metainfo/io.example.quendal.Tillora.metainfo.xml"})
    EXPECT_NE(output.find(file), std::string::npos) << file;
}
