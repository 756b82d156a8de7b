#include "foundation/platform/Qorvlocalchannel.h"

#include "foundation/Qorvmainloop.h"
#include "foundation/platform/Qorvuserdirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

namespace QorvPlatform {

namespace {

constexpr uint32_t kMaxMessage = 4 * 1024 * 1024;
constexpr int kPeerTimeoutMs = 5000;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return true;
}

// Waits for the descriptor to become ready; false on time-out.
bool WaitReady(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int n = ::poll(&entry, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

bool ReadExactly(int fd, void* buffer, size_t count, int timeoutMs) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (!WaitReady(fd, POLLIN, timeoutMs)) return false;
    const ssize_t n = ::recv(fd, bytes + done, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteExactly(int fd, const void* buffer, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::send(fd, bytes + done, count - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void PutLittleEndian(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian(const uint8_t* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}

// The peer's credentials; false when the kernel cannot tell them.
bool PeerCredentials(int fd, ucred& credentials) {
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
}

bool PeerIsSameUser(int fd) {
  ucred credentials{};
  return PeerCredentials(fd, credentials) && credentials.uid == ::getuid();
}

int ConnectTo(const std::string& path) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string ExecutableOf(pid_t pid) {
  char buffer[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

}  // namespace

std::string ChannelPath(const std::string& name) {
  const std::string folder = GetPrivateRuntimeDir();
  return folder.empty() ? std::string() : folder + "/" + name + ".sock";
}

bool ChannelSend(const std::string& socketPath, const std::string& text, int32_t& result,
                 unsigned timeoutMs, bool* listening) {
  const int fd = ConnectTo(socketPath);
  if (listening) *listening = fd >= 0;
  if (fd < 0) return false;
  bool ok = PeerIsSameUser(fd);
  if (ok) {
    std::string message(4, '\0');
    message += text;
    message += '\0';
    PutLittleEndian(reinterpret_cast<uint8_t*>(message.data()),
                    static_cast<uint32_t>(message.size() - 4));
    uint8_t reply[4];
    ok = WriteExactly(fd, message.data(), message.size()) &&
         ReadExactly(fd, reply, sizeof reply, static_cast<int>(timeoutMs));
    if (ok) result = static_cast<int32_t>(GetLittleEndian(reply));
  }
  ::close(fd);
  return ok;
}

std::vector<std::string> ChannelFindListeners(const std::string& name) {
  const std::string folder = GetPrivateRuntimeDir();
  std::vector<std::string> sameExecutable, others;
  DIR* directory = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!directory) return {};
  const std::string prefix = name + "-";
  const std::string self = GetExecutablePath();
  while (const dirent* entry = ::readdir(directory)) {
    const std::string file = entry->d_name;
    if (!file.starts_with(prefix) || !file.ends_with(".sock")) continue;
    const std::string path = folder + "/" + file;
    const int fd = ConnectTo(path);
    if (fd < 0) {
      ::unlink(path.c_str());  // nobody listens any more
      continue;
    }
    ucred credentials{};
    if (PeerCredentials(fd, credentials) && credentials.uid == ::getuid())
      (ExecutableOf(credentials.pid) == self ? sameExecutable : others).push_back(path);
    ::close(fd);
  }
  ::closedir(directory);
  sameExecutable.insert(sameExecutable.end(), others.begin(), others.end());
  return sameExecutable;
}

CQorvChannelListener::~CQorvChannelListener() {
  Stop();
}

bool CQorvChannelListener::Listen(const std::string& name, Handler handler, std::string& error) {
  Stop();
  const std::string path = ChannelPath(name + "-" + std::to_string(::getpid()));
  sockaddr_un address{};
  if (!FillAddress(path, address)) {
    error = "No private runtime folder for the local channel.";
    return false;
  }
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0 ||
      ::pipe2(m_WakePipe, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  m_Socket = fd;
  m_Path = path;
  m_Handler = std::move(handler);
  m_Alive = std::make_shared<std::atomic<bool>>(true);
  m_Thread = std::thread(&CQorvChannelListener::AcceptLoop, this);
  return true;
}

void CQorvChannelListener::Stop() {
  if (m_Socket < 0) return;
  *m_Alive = false;
  const char wake = 1;
  [[maybe_unused]] const ssize_t n = ::write(m_WakePipe[1], &wake, 1);
  if (m_Thread.joinable()) m_Thread.join();
  ::close(m_Socket);
  ::close(m_WakePipe[0]);
  ::close(m_WakePipe[1]);
  ::unlink(m_Path.c_str());
  m_Socket = -1;
  m_WakePipe[0] = m_WakePipe[1] = -1;
  m_Path.clear();
}

void CQorvChannelListener::AcceptLoop() {
  for (;;) {
    pollfd entries[2] = {{m_Socket, POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (entries[1].revents != 0 || !*m_Alive) return;
    const int connection = ::accept4(m_Socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Serve(connection);
    ::close(connection);
  }
}

void CQorvChannelListener::Serve(int connection) {
  if (!PeerIsSameUser(connection)) return;
  uint8_t header[4];
  if (!ReadExactly(connection, header, sizeof header, kPeerTimeoutMs)) return;
  const uint32_t length = GetLittleEndian(header);
  if (length > kMaxMessage) return;
  std::string data(length, '\0');
  if (!ReadExactly(connection, data.data(), length, kPeerTimeoutMs)) return;
  // The text runs up to the first zero byte.
  const std::string text = data.substr(0, data.find('\0'));

  auto promise = std::make_shared<std::promise<int32_t>>();
  std::future<int32_t> reply = promise->get_future();
  QorvMainLoop().Post([promise, alive = m_Alive, handler = m_Handler, text] {
    promise->set_value(*alive ? handler(text) : -1);
  });
  int32_t result = -1;
  while (*m_Alive) {
    if (reply.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
      result = reply.get();
      break;
    }
  }
  uint8_t answer[4];
  PutLittleEndian(answer, static_cast<uint32_t>(result));
  WriteExactly(connection, answer, sizeof answer);
}

}  // namespace QorvPlatform
