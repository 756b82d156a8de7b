#include "quillet/Quillet.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The staged library, loaded as the program loads it.
class QuilletTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = StageDir() + "/bin/linux64/libquillet.so";
    // Kept mapped after dlclose, as the scheduler client it pulls in stays loaded in the
    // program (which links it); unmapping it would drop that client's per-thread state.
    library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << ::dlerror();
    probe = reinterpret_cast<QuilletCheckPrinterExist>(::dlsym(library, "CheckPrinterExist"));
    ASSERT_NE(probe, nullptr);
  }
  void TearDown() override {
    if (library) ::dlclose(library);
  }

  // The out flag after one call; the result goes to `ran`.
  int Probe(bool& ran) {
    unsigned char exists = 7;
    ran = probe(&exists);
    return exists;
  }

  void* library = nullptr;
  QuilletCheckPrinterExist probe = nullptr;
};

}  // namespace

TEST_F(QuilletTest, APrinterExistsOnlyWithADefaultDestination) {
  CCupsTestServer server;
  std::string reason;
  if (!server.Start(reason)) GTEST_SKIP() << "No CUPS here: " << reason;
  const struct {
    std::vector<std::string> command;
    int exists;
  } steps[] = {
      {{}, 0},
      {{"lpadmin", "-p", "Receipts", "-v", "socket://127.0.0.1:9", "-E"}, 0},
      {{"lpadmin", "-p", "Kitchen", "-v", "socket://127.0.0.1:9", "-E"}, 0},
      {{"lpadmin", "-d", "Kitchen"}, 1},
      {{"lpadmin", "-x", "Kitchen"}, 0},
      {{"lpoptions", "-d", "Receipts"}, 1},
      {{"lpadmin", "-x", "Receipts"}, 0},
  };
  for (const auto& step : steps) {
    if (!step.command.empty()) {
      ASSERT_TRUE(server.Run(step.command)) << step.command[0];
    }
    bool ran = false;
    EXPECT_EQ(Probe(ran), step.exists) << (step.command.empty() ? "" : step.command.back());
    EXPECT_TRUE(ran);
  }
}

TEST_F(QuilletTest, ASchedulerThatCannotBeReachedMeansNoPrinter) {
  CCupsTestServer server;
  server.UseWithoutScheduler();
  bool ran = false;
  EXPECT_EQ(Probe(ran), 0);
  EXPECT_TRUE(ran);
}

TEST_F(QuilletTest, ANullFlagIsRefused) {
  EXPECT_FALSE(probe(nullptr));
}
