#include "gatewaysim/GatewaysimServer.h"

#include "tests/gatewaysim/GatewaysimTestSupport.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

class GatewaysimServerTest : public CSimulatorTest {
 protected:
  // Any request at a gateway address; an unsigned one is answered at once with an error.
  STestResponse Poke() {
    return m_Client->PostMultipart(Url("AlipayPayInterfaceUrl"),
                                   {{"method", "alipay.trade.query"}});
  }

  SWeixinReply WeixinPay(const std::string& orderNo) {
    return CallWeixin("WeixinPayInterfaceUrl", {{"body", "Tea"},
                                                {"auth_code", PaymentCode(0)},
                                                {"out_trade_no", orderNo},
                                                {"spbill_create_ip", "127.0.0.1"},
                                                {"total_fee", "300"}});
  }
};

// Ends the child when a failed check leaves the test early.
struct SChild {
  pid_t Pid = 0;
  ~SChild() {
    if (Pid <= 0) return;
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
  }
};

int ProcessThreads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return 0;
}

bool IsJson(const std::string& text) {
  return !nlohmann::json::parse(text, nullptr, false).is_discarded();
}

TEST_F(GatewaysimServerTest, FaultsApplyToEveryRequestUntilSwitchedOff) {
  m_Server->SetFaults({300, 0, 0});
  STestResponse reply = Poke();
  EXPECT_TRUE(reply.Delivered);
  EXPECT_GE(reply.Seconds, 0.3);
  EXPECT_TRUE(IsJson(reply.Body));

  m_Server->SetFaults({0, 2, 0});
  std::vector<bool> delivered;
  for (int i = 0; i < 4; ++i) {
    NewConnection();
    delivered.push_back(Poke().Delivered);
  }
  EXPECT_EQ(delivered, (std::vector<bool>{true, false, true, false}));

  m_Server->SetFaults({0, 0, 1});
  reply = Poke();
  EXPECT_TRUE(reply.Delivered);
  EXPECT_FALSE(reply.Body.empty());
  EXPECT_FALSE(IsJson(reply.Body));

  m_Server->SetFaults({});
  reply = Poke();
  EXPECT_LT(reply.Seconds, 0.3);
  EXPECT_TRUE(IsJson(reply.Body));
}

TEST_F(GatewaysimServerTest, StopFromAnotherThreadEndsAWaitingReplyPromptly) {
  m_Server->SetFaults({60000, 0, 0});
  std::thread caller([this] { Poke(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  m_Server->Stop();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  caller.join();
  EXPECT_LT(seconds, 5.0);
  EXPECT_FALSE(m_Server->IsRunning());
}

// A training till runs the simulator in its own process, on a few threads.
TEST_F(GatewaysimServerTest, ServesOnAsManyThreadsAsItIsGiven) {
  m_Client.reset();
  m_Server = std::make_unique<CGatewaysimServer>();  // the fixture's server ends with its threads
  const int before = ProcessThreads();
  SGatewaysimOptions options = SimulatorTestOptions(m_StateDir, m_Clock);
  options.ServingThreads = 3;
  std::string error;
  ASSERT_TRUE(m_Server->Start(options, error)) << error;
  NewConnection();
  EXPECT_TRUE(Poke().Delivered);
  // The serving threads and the server's loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (ProcessThreads() != before + 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ProcessThreads(), before + 4);
}

TEST_F(GatewaysimServerTest, OrdersSurviveARestartOnTheSamePort) {
  StartSimulator(true);
  const int port = m_Server->Port();
  const std::string orderNo = NewOrderNo();
  ASSERT_EQ(WeixinPay(orderNo).Fields["result_code"], "SUCCESS");

  StartSimulator(true, port);
  EXPECT_EQ(m_Server->Port(), port);
  EXPECT_EQ(Material("Simulator", "port"), std::to_string(port));
  EXPECT_TRUE(std::filesystem::exists(m_StateDir + "/orders.json"));
  SWeixinReply query = CallWeixin("WeixinQueryOrderInterfaceUrl", {{"out_trade_no", orderNo}});
  EXPECT_EQ(query.Fields["trade_state"], "SUCCESS");
  EXPECT_EQ(query.Fields["total_fee"], "300");
  EXPECT_EQ(WeixinPay(orderNo).Fields["err_code"], "ORDERPAID");
}

TEST_F(GatewaysimServerTest, ProgramPrintsItsPortAndCaFileAndStopsOnSigterm) {
  m_Client.reset();
  m_Server->Stop();
  int output[2];
  ASSERT_EQ(::pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string program = GATEWAYSIM_PROGRAM;
  std::vector<std::string> arguments = {program,  "--state-dir", m_StateDir,
                                        "--port", "0",           "--no-persist"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  SChild child;
  ASSERT_EQ(posix_spawn(&child.Pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);

  // Reads until the description line, for at most ten seconds.
  std::string printed;
  pollfd ready{output[0], POLLIN, 0};
  while (printed.find("description=") == std::string::npos && ::poll(&ready, 1, 10000) > 0) {
    char buffer[512];
    const ssize_t count = ::read(output[0], buffer, sizeof buffer);
    if (count <= 0) break;
    printed.append(buffer, static_cast<size_t>(count));
  }
  const TestFields lines = [&] {
    TestFields fields;
    for (size_t start = 0, end; (end = printed.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string line = printed.substr(start, end - start);
      fields[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    return fields;
  }();
  ASSERT_TRUE(lines.count("port") && lines.count("ca_file")) << printed;
  EXPECT_EQ(lines.at("ca_file"), m_StateDir + "/tls/ca.pem");
  {
    CTestHttpsClient client(lines.at("ca_file"));
    const STestResponse page =
        client.Get("https://localhost:" + lines.at("port") + "/unionpay/portal");
    EXPECT_TRUE(page.Delivered);
    EXPECT_EQ(page.Status, 200);
  }
  ::kill(child.Pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child.Pid, &status, 0), child.Pid);
  child.Pid = 0;
  ::close(output[0]);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
