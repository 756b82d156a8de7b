/*
 * Starts the built tillora program as real processes and checks how instances find each other,
 * pass calls on, shut down and keep training data apart. The tests watch an instance from outside,
 * through the listener and lock entries in runtime/tillora, the log file, the data files and the
 * exit codes. A listener entry is the sign that an instance can be reached, so tests wait for it
 * before they rely on a running till. Start records each process, and TearDown ends and reaps
 * those a test leaves behind.
 */
#include "foundation/Qorvfilelib.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs the built program offscreen with private documents and runtime folders.
class TilloraProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty folder name the program path would begin at the root of the file system.
    ASSERT_FALSE(StageDir().empty());
    fs::create_directories(home.File("Documents/Quendal/Tillora"));
    fs::create_directories(home.File("runtime"));
    WriteFileBytes(home.File("Documents/Quendal/Tillora/lang.cfg"), "[Default]\r\nlang=enu\r\n");
  }

  void TearDown() override {
    for (const pid_t pid : started) {
      // Signal 0 sends nothing and only asks whether the pid exists. A child that ended but was
      // not yet waited for still counts as existing; the waitpid below then collects it. For one
      // WaitExit has already collected, waitpid returns at once with an error.
      if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Without a display the process sees neither a display nor a Qt platform setting.
  pid_t Start(const std::string& executable, std::vector<std::string> arguments,
              bool display = true) {
    std::vector<std::string> environment = {
        "HOME=" + home.Path(), "XDG_DOCUMENTS_DIR=" + home.File("Documents"),
        "XDG_RUNTIME_DIR=" + home.File("runtime"), "XDG_CONFIG_HOME=" + home.File("config"),
        "PATH=/usr/bin:/bin"};
    if (display) environment.push_back("QT_QPA_PLATFORM=offscreen");
    arguments.insert(arguments.begin(), executable);
    const pid_t pid = SpawnProcess(std::move(arguments), std::move(environment));
    EXPECT_NE(pid, 0);
    // A pid of 0 must stay out of the list, because kill(0, SIGKILL) in TearDown would hit the
    // test's own process group.
    if (pid != 0) started.push_back(pid);
    return pid;
  }

  // The exit code, or -1 when the process did not end in time.
  static int WaitExit(pid_t pid, int seconds) {
    // Twenty polls of 50 ms make one second, so 30 seconds are 600 tries.
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      // WNOHANG returns 0 while the child runs, and the loop goes on. A process ended by a signal
      // gives 128 plus its number, such as 137 for SIGKILL. Success reaps the child, so an exit
      // code can be had only once; after a -1 for a process still running, the same pid can be
      // waited for again.
      if (::waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  // Counts the listening instances by their entries. The iterator throws when the folder does not
  // exist, so a caller first tests for it or relies on an earlier start having made it.
  size_t ListenerCount() const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(home.File("runtime/tillora")))
      count += entry.path().filename().string().starts_with("FMTFormTilloraMain_Single_Instance-");
    return count;
  }

  // The lock appears before the listener does, which lets a test catch an instance that is still
  // starting.
  bool HoldsInstanceLock() const {
    if (!fs::exists(home.File("runtime/tillora"))) return false;
    for (const auto& entry : fs::directory_iterator(home.File("runtime/tillora")))
      if (entry.path().extension() == ".lock") return true;
    return false;
  }

  // The condition is tested before each sleep, so one that already holds returns at once, while a
  // false result costs about the full time.
  bool WaitFor(const std::function<bool()>& condition, int seconds) const {
    for (int i = 0; i < seconds * 20; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string Log() const {
    return ReadFileBytes(home.File("Documents/Quendal/Tillora/logs/tillora.log"));
  }

  CTempDir home;
  std::vector<pid_t> started;
};

}  // namespace

TEST_F(TilloraProcessTest, SecondStartActivatesTheFirstAndShutdownEndsIt) {
  const std::string executable = StageDir() + "/bin/linux64/tillora";
  const pid_t first = Start(executable, {});
  ASSERT_TRUE(WaitFor(
      [&] { return fs::exists(home.File("runtime/tillora")) && ListenerCount() == 1; }, 30));
  // The bill database is made at start, at its schema version.
  EXPECT_NE(Log().find("tillora.inidb) from V1 to V6 success."), std::string::npos);

  EXPECT_EQ(WaitExit(Start(executable, {"/call", "<request sheet_no=\"1\"/>"}), 30), 0);
  ASSERT_TRUE(WaitFor(
      [&] { return Log().find("Window command received: call") != std::string::npos; }, 10));
  const std::string log = Log();
  // A missing activate_app entry fails here too, since find then returns npos, the largest value.
  EXPECT_LT(log.find("Window command received: activate_app"),
            log.find("Window command received: call"));

  // A copy in another folder is another executable: it runs beside the first.
  CTempDir copy;
  fs::copy(StageDir(), copy.Path(), fs::copy_options::recursive);
  const std::string copied = copy.Path() + "/bin/linux64/tillora";
  const pid_t second = Start(copied, {});
  ASSERT_TRUE(WaitFor([&] { return ListenerCount() == 2; }, 30));
  // Here -1 is the wanted result: the copy is still running after a second instead of handing over
  // to the first and ending.
  EXPECT_EQ(WaitExit(second, 1), -1);

  // "/SHUTDOWN" in any case reaches the instance of its own executable first.
  EXPECT_EQ(WaitExit(Start(executable, {"x", "/shutdown"}), 30), 0);
  EXPECT_EQ(WaitExit(first, 30), 0);
  // The shutdown ended only the instance of its own executable; the copy must still be running.
  EXPECT_EQ(WaitExit(second, 1), -1);
  EXPECT_EQ(WaitExit(Start(copied, {"/SHUTDOWN"}), 30), 0);
  EXPECT_EQ(WaitExit(second, 30), 0);
}

TEST_F(TilloraProcessTest, ShutdownWithoutARunningInstanceEndsQuietly) {
  EXPECT_EQ(WaitExit(Start(StageDir() + "/bin/linux64/tillora", {"/SHUTDOWN"}), 30), 0);
}

TEST_F(TilloraProcessTest, ADatabaseThatCannotBeOpenedIsLoggedAndNoWindowListens) {
  // A folder in the place of the database file makes the open fail, whatever rights the user has.
  fs::create_directories(home.File("Documents/Quendal/Tillora/tillora.inidb"));
  const pid_t pid = Start(StageDir() + "/bin/linux64/tillora", {});
  EXPECT_TRUE(
      WaitFor([&] { return Log().find("unable to open database file") != std::string::npos; }, 30))
      << Log();
  // This waits the full two seconds, since it looks for something that must not happen.
  EXPECT_FALSE(
      WaitFor([&] { return fs::exists(home.File("runtime/tillora")) && ListenerCount() > 0; }, 2));
  ::kill(pid, SIGTERM);
}

namespace {

// The total is 2 x 3.50 + 1 x 0.99 = 7.99, the figure the log lines are searched for. The sheet
// number goes into the XML as it is, so it must not contain markup characters.
std::string TwoProducts(const std::string& sheetNo) {
  return "<sale sheet_no=\"" + sheetNo +
         "\"><p model_name_spec=\"Tea\" amount=\"2\" price=\"3.50\"/>"
         "<p model_name_spec=\"Bun\" amount=\"1\" price=\"0.99\"/></sale>";
}

}  // namespace

TEST_F(TilloraProcessTest, ACallReachesTheTillAlsoWhileItIsStillStarting) {
  const std::string executable = StageDir() + "/bin/linux64/tillora";
  const pid_t first = Start(executable, {"/call", TwoProducts("C-1")});
  // Held right after it took the instance lock, the first cannot listen yet when the second
  // start comes; it goes on a second later.
  for (int i = 0; i < 30000 && !HoldsInstanceLock(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(first, SIGSTOP);
  // These two checks prove that the first was stopped in the right moment, with the lock taken and
  // no listener yet. Had it come further, the test would fail here instead of passing without
  // having tried the case.
  ASSERT_TRUE(HoldsInstanceLock());
  ASSERT_EQ(ListenerCount(), 0u);
  const pid_t second = Start(executable, {"/call", TwoProducts("C-2")});
  // With the lock held and nobody listening, the second must keep waiting rather than give up or
  // become a till itself.
  EXPECT_EQ(WaitExit(second, 1), -1);
  ::kill(first, SIGCONT);
  EXPECT_EQ(WaitExit(second, 30), 0);
  // C-1 came on the first process's own command line and C-2 was handed over by the second, yet
  // both must end up as payment requests in the same log.
  for (const char* sheetNo : {"C-1", "C-2"}) {
    const std::string line =
        std::string("Payment request of caller 0, sheet No. ") + sheetNo + ", total 7.99.";
    EXPECT_TRUE(WaitFor([&] { return Log().find(line) != std::string::npos; }, 10)) << line << "\n"
                                                                                    << Log();
  }
  EXPECT_EQ(WaitExit(Start(executable, {"/SHUTDOWN"}), 30), 0);
  EXPECT_EQ(WaitExit(first, 30), 0);
}

TEST_F(TilloraProcessTest, StartsWithoutADisplayForwardOrEndWithAnError) {
  const std::string executable = StageDir() + "/bin/linux64/tillora";
  // Without a display and with no instance to forward to, the start ends with 1.
  EXPECT_EQ(WaitExit(Start(executable, {}, false), 30), 1);
  const pid_t first = Start(executable, {});
  ASSERT_TRUE(WaitFor(
      [&] { return fs::exists(home.File("runtime/tillora")) && ListenerCount() == 1; }, 30));
  // A request that is not complete XML ends with 1 even while a till is running; the shutdown
  // after it needs no display to reach that till.
  EXPECT_EQ(WaitExit(Start(executable, {"/call", "<sale"}, false), 30), 1);
  EXPECT_EQ(WaitExit(Start(executable, {"/SHUTDOWN"}, false), 30), 0);
  EXPECT_EQ(WaitExit(first, 30), 0);
}

TEST_F(TilloraProcessTest, ATrainingTillKeepsItsOwnDatabaseAndSimulatorAndLeavesTheRealOneAlone) {
  const std::string executable = StageDir() + "/bin/linux64/tillora";
  const pid_t till = Start(executable, {"--training"});
  ASSERT_TRUE(WaitFor(
      [&] { return fs::exists(home.File("runtime/tillora")) && ListenerCount() == 1; }, 60));
  const std::string data = home.File("Documents/Quendal/Tillora/");
  EXPECT_TRUE(fs::exists(data + "tillora_training.inidb"));
  EXPECT_TRUE(fs::exists(data + "training/gatewaysim.ini"));
  // The listener is already up at this point, so a real database made during the start would be
  // there to see.
  EXPECT_FALSE(fs::exists(data + "tillora.inidb"));
  // The training till is reached by a shutdown that does not carry the --training switch.
  EXPECT_EQ(WaitExit(Start(executable, {"/SHUTDOWN"}), 30), 0);
  EXPECT_EQ(WaitExit(till, 30), 0);

  // The next start without the switch is a real till.
  const pid_t real = Start(executable, {});
  // ListenerCount can read the runtime folder here without a test for it, because the training run
  // made it.
  ASSERT_TRUE(
      WaitFor([&] { return fs::exists(data + "tillora.inidb") && ListenerCount() == 1; }, 30));
  EXPECT_EQ(WaitExit(Start(executable, {"/SHUTDOWN"}), 30), 0);
  EXPECT_EQ(WaitExit(real, 30), 0);
}

TEST_F(TilloraProcessTest, TheInstalledProgramRunsFromItsInstallLayout) {
  CTempDir root;
  std::string output;
  // DESTDIR is put in front of the prefix, so the files land in root/opt/tillora while the
  // installation still takes /opt/tillora as its home.
  ASSERT_EQ(RunCommand("DESTDIR='" + root.Path() + "' cmake --install '" + BinaryDir() +
                           "' --prefix /opt/tillora",
                       output),
            0)
      << output;
  const std::string installed = root.File("opt/tillora");
  for (const char* file : {"bin/linux64/tillora", "bin/linux64/libquillet.so",
                           "bin/linux64/tillora-call", "bin/linux64/tillora-gatewaysim",
                           "lang/tillora_lang.chs", "skins/bg.png", "others/printers_chs.ini"})
    EXPECT_TRUE(fs::exists(installed + "/" + file)) << file;
  // The link names the final place and not the one under root, so its text is compared instead of
  // following it.
  EXPECT_EQ(fs::read_symlink(root.File("usr/bin/tillora")), "/opt/tillora/bin/linux64/tillora");
  EXPECT_TRUE(fs::exists(root.File("usr/share/applications/tillora.desktop")));
  EXPECT_TRUE(fs::exists(root.File("usr/share/icons/hicolor/scalable/apps/tillora.svg")));

  // Started from under root, not from /opt/tillora, so the program has to work from a folder other
  // than its prefix.
  const std::string executable = installed + "/bin/linux64/tillora";
  const pid_t till = Start(executable, {});
  ASSERT_TRUE(WaitFor(
      [&] { return fs::exists(home.File("runtime/tillora")) && ListenerCount() == 1; }, 30));
  EXPECT_EQ(WaitExit(Start(executable, {"/SHUTDOWN"}), 30), 0);
  EXPECT_EQ(WaitExit(till, 30), 0);
}
