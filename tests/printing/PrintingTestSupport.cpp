#include "tests/printing/PrintingTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kCupsd = "/usr/sbin/cupsd";

// The folder of the private schedulers of this process. Its path stays the same for the
// whole process because the CUPS client library reads HOME and CUPS_SERVERROOT only once
// per thread.
const std::string& CupsRoot() {
  static const std::unique_ptr<CTempDir> root = [] {
    auto dir = std::make_unique<CTempDir>();
    // The backends run as the scheduler's user (lp when started as root) and must reach the
    // spool folder inside.
    ::chmod(dir->Path().c_str(), 0755);
    fs::create_directories(dir->File("home"));
    fs::create_directories(dir->File("client"));
    return dir;
  }();
  return root->Path();
}

bool CanConnect(const std::string& socketPath) {
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool connected =
      ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(client);
  return connected;
}

// Runs the program (looked up on PATH and in the system folders) with the process's
// environment; the exit code, or -1.
int RunProgram(const std::vector<std::string>& command, const std::string& logFile) {
  std::vector<std::string> arguments = command;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

CPtyPair::CPtyPair() {
  char name[128] = {};
  if (::openpty(&m_Master, &m_Slave, name, nullptr, nullptr) != 0) {
    m_Master = m_Slave = -1;
    return;
  }
  m_SlavePath = name;
  ::fcntl(m_Master, F_SETFL, ::fcntl(m_Master, F_GETFL) | O_NONBLOCK);
}

CPtyPair::~CPtyPair() {
  if (m_Slave >= 0) ::close(m_Slave);
  if (m_Master >= 0) ::close(m_Master);
}

std::string CPtyPair::Read(size_t count, int quietMs) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < count) {
    pollfd ready{m_Master, POLLIN, 0};
    if (::poll(&ready, 1, quietMs) <= 0) break;
    const ssize_t n = ::read(m_Master, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

unsigned CPtyPair::OutputSpeed() const {
  return ReadOutputSpeed(m_Slave);
}

CRawPrinterListener::CRawPrinterListener() {
  m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(m_Listener, 8) != 0 ||
      ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  m_Port = ntohs(address.sin_port);
  m_Thread = std::thread([this] { Serve(); });
}

CRawPrinterListener::~CRawPrinterListener() {
  m_Stop = true;
  if (m_Thread.joinable()) m_Thread.join();
  if (m_Listener >= 0) ::close(m_Listener);
}

void CRawPrinterListener::Serve() {
  while (!m_Stop) {
    pollfd waiting{m_Listener, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string job;
    char buffer[4096];
    while (!m_Stop) {
      pollfd ready{connection, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      job.append(buffer, static_cast<size_t>(n));
    }
    ::close(connection);
    std::lock_guard lock(m_Mutex);
    m_Jobs.push_back(job);
    m_Changed.notify_all();
  }
}

std::vector<std::string> CRawPrinterListener::WaitForJobs(size_t count, int timeoutMs) {
  std::unique_lock lock(m_Mutex);
  m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [&] { return m_Jobs.size() >= count; });
  return m_Jobs;
}

CCupsTestServer::CCupsTestServer() {
  static int serial = 0;
  m_Root = CupsRoot() + "/scheduler" + std::to_string(++serial);
  m_Socket = CupsRoot() + "/cups.sock";
}

CCupsTestServer::~CCupsTestServer() {
  Stop();
}

void CCupsTestServer::PointClientsHere() {
  ::setenv("CUPS_SERVER", m_Socket.c_str(), 1);
  ::setenv("CUPS_SERVERROOT", (CupsRoot() + "/client").c_str(), 1);
  ::setenv("HOME", (CupsRoot() + "/home").c_str(), 1);
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
}

void CCupsTestServer::UseWithoutScheduler() {
  PointClientsHere();
  ::unlink(m_Socket.c_str());
}

bool CCupsTestServer::Start(std::string& reason) {
  if (::access(kCupsd, X_OK) != 0) {
    reason = "the CUPS scheduler (package cups-daemon) is not installed";
    return false;
  }
  PointClientsHere();
  ::unlink(m_Socket.c_str());
  for (const char* folder : {"etc", "cache", "state", "spool", "tmp", "log"})
    fs::create_directories(m_Root + "/" + folder);
  ::chmod(m_Root.c_str(), 0755);
  WriteFileBytes(m_Root + "/etc/cupsd.conf",
                 "Listen " + m_Socket +
                     "\nLogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                     "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                     "</Policy>\n");
  WriteFileBytes(m_Root + "/etc/cups-files.conf",
                 "ServerRoot " + m_Root + "/etc\nCacheDir " + m_Root + "/cache\nStateDir " +
                     m_Root + "/state\nRequestRoot " + m_Root + "/spool\nTempDir " + m_Root +
                     "/tmp\nErrorLog " + m_Root + "/log/error_log\nAccessLog " + m_Root +
                     "/log/access_log\nPageLog " + m_Root +
                     "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n");
  std::vector<std::string> arguments = {
      kCupsd, "-f", "-c", m_Root + "/etc/cupsd.conf", "-s", m_Root + "/etc/cups-files.conf"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, kCupsd, nullptr, nullptr, argv.data(), environ) != 0) {
    reason = "the CUPS scheduler could not be started";
    ADD_FAILURE() << reason;
    return false;
  }
  m_Scheduler = pid;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    if (CanConnect(m_Socket)) return true;
    if (::waitpid(m_Scheduler, nullptr, WNOHANG) == m_Scheduler) {
      m_Scheduler = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reason =
      "the private CUPS scheduler did not come up: " + ReadFileBytes(m_Root + "/log/error_log");
  return false;
}

bool CCupsTestServer::Run(const std::vector<std::string>& command) {
  return RunProgram(command, m_Root + "/log/commands.log") == 0;
}

bool CCupsTestServer::AddRawQueue(const std::string& name, int port) {
  return Run({"lpadmin", "-p", name, "-v", "socket://127.0.0.1:" + std::to_string(port), "-E"});
}

void CCupsTestServer::Stop() {
  if (m_Scheduler > 0) {
    ::kill(m_Scheduler, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(m_Scheduler, nullptr, WNOHANG) != m_Scheduler) {
      if (Clock::now() >= deadline) {
        ::kill(m_Scheduler, SIGKILL);
        ::waitpid(m_Scheduler, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_Scheduler = -1;
  }
  ::unlink(m_Socket.c_str());
  std::error_code ignored;
  fs::remove_all(m_Root, ignored);
  // Options that lpoptions wrote for the user belong to this scheduler's queues only.
  fs::remove_all(CupsRoot() + "/home/.cups", ignored);
}
