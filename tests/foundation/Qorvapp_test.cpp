#include "foundation/Qorvapp.h"
#include "foundation/Qorvapputil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class CHeadlessPlatform final : public IQorvAppPlatform {
 public:
  explicit CHeadlessPlatform(std::vector<std::string>& calls) : m_Calls(calls) {}
  void Initialize(int&, char**) override { m_Calls.push_back("Initialize"); }
  void SetTitle(const std::string& title) override { m_Title = title; }
  std::string GetTitle() const override { return m_Title; }
  void DestroyMainWindow() override { m_Calls.push_back("DestroyMainWindow"); }
  bool ActivateMainWindow() override { return false; }
  void ShowException(const std::string& message) override {
    m_Calls.push_back("ShowException:" + message);
  }
  bool SetClipboardText(const std::string&, std::string&) override { return true; }
  bool IsLeftShiftDown() const override { return false; }
  void Finalize() override { m_Calls.push_back("Finalize"); }

 private:
  std::vector<std::string>& m_Calls;
  std::string m_Title;
};

class CRecordingApp final : public CQorvApp {
 public:
  CRecordingApp(IQorvAppPlatform& platform, std::vector<std::string>& calls, bool beforeRun,
                bool throwInRun)
      : CQorvApp(platform), m_Calls(calls), m_BeforeRun(beforeRun), m_Throw(throwInRun) {}

 protected:
  int OnRun() override {
    m_Calls.push_back("OnRun");
    if (m_Throw) throw std::runtime_error("boom");
    return 42;
  }
  bool OnBeforeRun() override {
    m_Calls.push_back("OnBeforeRun");
    return m_BeforeRun;
  }
  void OnAfterRun() override { m_Calls.push_back("OnAfterRun"); }
  void OnExit() override { m_Calls.push_back("OnExit"); }
  void OnOtherInstanceRunning() override { m_Calls.push_back("OnOtherInstanceRunning"); }

 private:
  std::vector<std::string>& m_Calls;
  const bool m_BeforeRun;
  const bool m_Throw;
};

// Runs Execute with a private runtime folder, so the instance lock is this test's own.
std::vector<std::string> RunApp(bool beforeRun, bool throwInRun, int& exitCode,
                                std::vector<std::string> arguments = {"prog"}) {
  CTempDir runtime;
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  std::vector<std::string> calls;
  CHeadlessPlatform platform(calls);
  CRecordingApp app(platform, calls, beforeRun, throwInRun);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  exitCode = app.Execute(static_cast<int>(argv.size()), argv.data());
  return calls;
}

}  // namespace

TEST(AppTest, ExecuteRunsTheOperationsInOrder) {
  int exitCode = 0;
  EXPECT_EQ(RunApp(true, false, exitCode),
            (std::vector<std::string>{"Initialize", "OnBeforeRun", "OnRun", "DestroyMainWindow",
                                      "OnAfterRun", "OnExit", "Finalize"}));
  EXPECT_EQ(exitCode, 42);
}

TEST(AppTest, RefusedBeforeRunSkipsTheRun) {
  int exitCode = 1;
  EXPECT_EQ(
      RunApp(false, false, exitCode),
      (std::vector<std::string>{"Initialize", "OnBeforeRun", "OnAfterRun", "OnExit", "Finalize"}));
  EXPECT_EQ(exitCode, 0);
}

TEST(AppTest, AnEscapingExceptionIsShown) {
  int exitCode = 1;
  const auto calls = RunApp(true, true, exitCode);
  EXPECT_EQ(calls[calls.size() - 2], "ShowException:boom");
  EXPECT_EQ(calls.back(), "Finalize");
}

TEST(AppTest, CommandLineQueries) {
  int exitCode = 0;
  RunApp(true, false, exitCode, {"prog", "/call", "<x/>", "/shutdown"});
  EXPECT_TRUE(HasParam("/SHUTDOWN", false));
  EXPECT_FALSE(HasParam("/SHUTDOWN", true));
  EXPECT_FALSE(HasParam("/CALL", true));
  EXPECT_FALSE(HasParam("prog", true));  // argument 0 is not a parameter
  EXPECT_EQ(GetParam(1), "/call");
  EXPECT_EQ(GetParam(3), "/shutdown");
  std::string value = "x";
  EXPECT_FALSE(GetParam(-1, value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(GetParam(4, value));
  EXPECT_EQ(GetParam(0), GetAppFileName());
}

TEST(AppTest, InstanceLockNameAndPaths) {
  EXPECT_EQ(CQorvAppUtil::InstanceLockName("C:\\Shop\\Tillora.exe"), "c__shop_tillora_exe");
  EXPECT_EQ(CQorvAppUtil::InstanceLockName("/opt/Tillora/bin/linux64/tillora"),
            "_opt_tillora_bin_linux64_tillora");
  const std::string dir = GetAppDir();
  EXPECT_EQ(GetAppRootDir("lang", true), dir + "/../../lang/");
  EXPECT_EQ(GetAppRootDir("lang", false), dir + "/../../lang");
  EXPECT_EQ(GetAppRootDir("", true), dir + "/../../");
  EXPECT_EQ(GetAppRootDir("", false), dir + "/../..");
}

TEST(AppTest, DataFolderUnderTheDocumentsFolder) {
  setenv("XDG_DOCUMENTS_DIR", "/home/cashier/Docs", 1);
  AppIdentity().CompanyName.Set("Quendal");
  AppIdentity().ProductName.Set("Tillora");
  EXPECT_EQ(GetAppDataDir(), "/home/cashier/Docs/Quendal/Tillora");
  EXPECT_EQ(GetLogDir(), "/home/cashier/Docs/Quendal/Tillora/logs/");
  unsetenv("XDG_DOCUMENTS_DIR");
}
