#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The local message channel between processes of the same user: a Unix domain socket in the
// private runtime folder. One message is a 32-bit little-endian length, then that many bytes
// (UTF-8 text and one zero byte); the receiver answers a 32-bit little-endian result, 0 when
// it accepted the message. Peers of another user are refused on both sides.
namespace QorvPlatform {

// Socket path of `name` in the private runtime folder; empty when there is no such folder.
std::string ChannelPath(const std::string& name);

// Sends `text` and waits up to `timeoutMs` for the result. False when nothing listens there,
// the peer belongs to another user, or no result came; `listening` (when given) tells whether
// a listener took the connection.
bool ChannelSend(const std::string& socketPath, const std::string& text, int32_t& result,
                 unsigned timeoutMs = 30000, bool* listening = nullptr);

// Live listeners whose socket name starts with `name` + "-": the one run by the same
// executable as this process first. Stale sockets are removed.
std::vector<std::string> ChannelFindListeners(const std::string& name);

// Listens on `name` + "-" + pid; each message's text goes to the handler, whose result is the
// reply. The handler runs on the main loop's thread.
class CQorvChannelListener {
 public:
  using Handler = std::function<int32_t(const std::string& text)>;

  CQorvChannelListener() = default;
  ~CQorvChannelListener();
  CQorvChannelListener(const CQorvChannelListener&) = delete;
  CQorvChannelListener& operator=(const CQorvChannelListener&) = delete;

  bool Listen(const std::string& name, Handler handler, std::string& error);
  void Stop();
  const std::string& GetPath() const { return m_Path; }

 private:
  void AcceptLoop();
  void Serve(int connection);

  Handler m_Handler;
  std::string m_Path;
  int m_Socket = -1;
  int m_WakePipe[2] = {-1, -1};
  std::thread m_Thread;
  // Shared with calls already posted to the main loop, which may outlive the listener.
  std::shared_ptr<std::atomic<bool>> m_Alive;
};

}  // namespace QorvPlatform
