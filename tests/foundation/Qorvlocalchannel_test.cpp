#include "foundation/platform/Qorvlocalchannel.h"
#include "foundation/Qorvmainloop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>

using namespace QorvPlatform;

class LocalChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1); }

  // Sends from another thread while this (main) thread turns the loop for the handler.
  bool SendWhileServing(const std::string& path, const std::string& text, int32_t& result) {
    auto sent =
        std::async(std::launch::async, [&] { return ChannelSend(path, text, result, 5000); });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
      QorvMainLoop().ProcessEvents(10);
    return sent.get();
  }

  CTempDir runtime;
};

TEST_F(LocalChannelTest, MessagesReachTheHandlerOnTheMainThreadAndGetItsResult) {
  CQorvChannelListener listener;
  std::vector<std::string> received;
  std::string error;
  ASSERT_TRUE(listener.Listen(
      "Window",
      [&](const std::string& text) {
        received.push_back(text);
        return static_cast<int32_t>(text.size());
      },
      error))
      << error;

  const auto listeners = ChannelFindListeners("Window");
  ASSERT_EQ(listeners, std::vector<std::string>{listener.GetPath()});
  int32_t result = -1;
  ASSERT_TRUE(SendWhileServing(listeners.front(), "<a command=\"activate_app\"/>", result));
  EXPECT_EQ(result, 27);
  ASSERT_TRUE(SendWhileServing(listeners.front(), "中文", result));
  EXPECT_EQ(received, (std::vector<std::string>{"<a command=\"activate_app\"/>", "中文"}));
  // Nobody turns the loop: the listener takes the message but no result comes in time.
  bool listening = false;
  EXPECT_FALSE(ChannelSend(listeners.front(), "late", result, 100, &listening));
  EXPECT_TRUE(listening);

  listener.Stop();
  EXPECT_TRUE(ChannelFindListeners("Window").empty());
  EXPECT_FALSE(ChannelSend(listeners.front(), "x", result, 100, &listening));
  EXPECT_FALSE(listening);
}

TEST_F(LocalChannelTest, StaleSocketsAreRemovedAndOversizedMessagesRefused) {
  const std::string stale = ChannelPath("Window-999999");
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", stale.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // bound, never listening
  }
  EXPECT_TRUE(ChannelFindListeners("Window").empty());
  EXPECT_FALSE(std::filesystem::exists(stale));

  CQorvChannelListener listener;
  std::string error;
  bool called = false;
  ASSERT_TRUE(listener.Listen(
      "Window",
      [&](const std::string&) {
        called = true;
        return 0;
      },
      error));
  int32_t result = 0;
  EXPECT_FALSE(SendWhileServing(listener.GetPath(), std::string(5 * 1024 * 1024, 'x'), result));
  EXPECT_FALSE(called);
}

TEST_F(LocalChannelTest, PeersOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  CQorvChannelListener listener;
  std::string error;
  bool called = false;
  ASSERT_TRUE(listener.Listen(
      "Window",
      [&](const std::string&) {
        called = true;
        return 0;
      },
      error));
  chmod(runtime.Path().c_str(), 0755);
  chmod((runtime.Path() + "/tillora").c_str(), 0755);
  chmod(listener.GetPath().c_str(), 0777);
  const pid_t child = fork();
  if (child == 0) {
    if (setuid(65534) != 0) _exit(3);
    int32_t result = 0;
    _exit(ChannelSend(listener.GetPath(), "<a/>", result, 2000) ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) QorvMainLoop().ProcessEvents(10);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // no reply
  EXPECT_FALSE(called);
}
