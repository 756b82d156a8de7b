#include "printing/Qorvvcl.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string QuilletPath() {
  return StageDir() + "/bin/linux64/libquillet.so";
}

}  // namespace

TEST(VclDelegateTest, WithoutTheLibraryNoPrinterExists) {
  CTempDir dir;
  WriteFileBytes(dir.File("libquillet.so"), "not a library");
  for (const std::string& path : {GetQuilletLibraryPath(), dir.File("libquillet.so")}) {
    CQorvVclDelegate delegate;
    std::string error;
    EXPECT_FALSE(delegate.Load(path, error));
    EXPECT_EQ(error, "Load file \"" + path + "\" failed.");
    unsigned char exists = 7;
    EXPECT_FALSE(delegate.CheckPrinterExist(exists));
    EXPECT_EQ(exists, 0);
    EXPECT_FALSE(delegate.IsPrinterExist());
  }
}

TEST(VclDelegateTest, ALibraryWithoutTheExportLoadsButFindsNoPrinter) {
  CQorvVclDelegate delegate;
  std::string error;
  EXPECT_TRUE(delegate.Load(TILLORA_LIBRARY_WITHOUT_PROBE, error)) << error;
  EXPECT_EQ(error, "");
  unsigned char exists = 7;
  EXPECT_FALSE(delegate.CheckPrinterExist(exists));
  EXPECT_EQ(exists, 0);
  EXPECT_FALSE(delegate.IsPrinterExist());
}

TEST(VclDelegateTest, UnloadAndLoadAgainAskTheLibraryAfresh) {
  CCupsTestServer server;
  std::string reason;
  if (!server.Start(reason)) GTEST_SKIP() << "No CUPS here: " << reason;
  ASSERT_TRUE(server.AddRawQueue("Receipts", 9));
  ASSERT_TRUE(server.Run({"lpadmin", "-d", "Receipts"}));

  CQorvVclDelegate delegate;
  EXPECT_FALSE(delegate.IsPrinterExist());
  std::string error;
  ASSERT_TRUE(delegate.Load(QuilletPath(), error)) << error;
  EXPECT_TRUE(delegate.IsPrinterExist());
  delegate.Unload();
  EXPECT_FALSE(delegate.IsPrinterExist());

  ASSERT_TRUE(delegate.Load(QuilletPath(), error));
  ASSERT_TRUE(delegate.Load(QuilletPath(), error));
  unsigned char exists = 0;
  EXPECT_TRUE(delegate.CheckPrinterExist(exists));
  EXPECT_EQ(exists, 1);

  // A failed second load leaves nothing of the first behind.
  EXPECT_FALSE(delegate.Load(QuilletPath() + ".missing", error));
  EXPECT_FALSE(delegate.IsPrinterExist());
}

// A preload only does a load's work early: the load answers as it would have without it, for the
// library preloaded, for another one, and for a file that is no library.
TEST(VclDelegateTest, APreloadChangesNothingALoadReports) {
  CTempDir dir;
  const std::string noLibrary = dir.File("libquillet.so");
  WriteFileBytes(noLibrary, "not a library");
  struct CCase {
    std::string preloaded;
    std::string loaded;
    bool loads;
  };
  const CCase cases[] = {
      {TILLORA_LIBRARY_WITHOUT_PROBE, TILLORA_LIBRARY_WITHOUT_PROBE, true},
      {noLibrary, TILLORA_LIBRARY_WITHOUT_PROBE, true},
      {TILLORA_LIBRARY_WITHOUT_PROBE, noLibrary, false},
      {noLibrary, noLibrary, false},
  };
  for (const CCase& load : cases) {
    CQorvVclDelegate delegate;
    delegate.Preload(load.preloaded);
    std::string error;
    EXPECT_EQ(delegate.Load(load.loaded, error), load.loads)
        << load.preloaded << " " << load.loaded;
    EXPECT_EQ(error, load.loads ? "" : "Load file \"" + noLibrary + "\" failed.");
    EXPECT_FALSE(delegate.IsPrinterExist());
  }
  // A preload that no load follows ends with its delegate.
  CQorvVclDelegate unused;
  unused.Preload(TILLORA_LIBRARY_WITHOUT_PROBE);
}
