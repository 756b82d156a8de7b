#include "tests/support/PgTestServer.h"

#include "tests/secnet/TestPki.h"
#include "tests/support/TestSupport.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

constexpr const char* kServerUser = "postgres";

// The bin folder of the newest PostgreSQL installed, unless $TILLORA_PG_BINDIR names one.
std::string FindBinDir() {
  if (const char* dir = std::getenv("TILLORA_PG_BINDIR")) return dir;
  std::string best;
  int bestVersion = -1;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string name = entry.path().filename().string();
    if (!fs::exists(entry.path() / "bin" / "initdb")) continue;
    const int version = std::atoi(name.c_str());
    if (version > bestVersion) {
      bestVersion = version;
      best = (entry.path() / "bin").string();
    }
  }
  return best;
}

std::string RandomPassword() {
  std::random_device random;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string password = "T1-";
  for (int i = 0; i < 24; ++i) password += kDigits[random() % 16];
  return password;
}

// A port on 127.0.0.1 that nothing listens on now.
int FreePort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(socket);
  return port;
}

bool IsRoot() {
  return ::geteuid() == 0;
}

// Hands a file or folder to the server's user when the server runs as that user.
void GiveToServer(const std::string& path) {
  if (!IsRoot()) return;
  if (const passwd* user = ::getpwnam(kServerUser)) {
    if (::chown(path.c_str(), user->pw_uid, user->pw_gid) != 0) return;
  }
}

void WritePrivateFile(const std::string& path, const std::string& bytes) {
  WriteFileBytes(path, bytes);
  ::chmod(path.c_str(), 0600);
  GiveToServer(path);
}

}  // namespace

CPgTestServer::CPgTestServer(bool durable)
    : m_Dir(std::make_unique<CTempDir>()),
      m_BinDir(FindBinDir()),
      m_Password(RandomPassword()),
      m_Durable(durable) {
  GiveToServer(m_Dir->Path());
}

CPgTestServer::~CPgTestServer() {
  std::string ignored;
  Stop(ignored);
}

int CPgTestServer::RunAsServer(const std::string& command, std::string& output) const {
  const std::string asServer =
      IsRoot() ? std::string("runuser -u ") + kServerUser + " -- " + command : command;
  return RunCommand(asServer, output);
}

bool CPgTestServer::InitCluster(std::string& error) {
  if (m_BinDir.empty()) {
    error = "no PostgreSQL server found under /usr/lib/postgresql (scripts/install-deps.sh)";
    return false;
  }
  if (IsRoot() && !::getpwnam(kServerUser)) {
    error = std::string("no '") + kServerUser + "' system user to run the server as";
    return false;
  }
  // The password reaches initdb in a file, never on a command line.
  const std::string passwordFile = m_Dir->File("password");
  WritePrivateFile(passwordFile, m_Password + "\n");
  std::string output;
  const int result = RunAsServer("'" + m_BinDir + "/initdb' -D '" + m_Dir->File("data") + "' -U " +
                                     kUser + " --pwfile='" + passwordFile +
                                     "' --auth-local=trust --auth-host=scram-sha-256 "
                                     "--no-locale -E UTF8 --no-sync",
                                 output);
  fs::remove(passwordFile);
  if (result != 0) {
    error = "initdb failed: " + output;
    return false;
  }
  m_Initialized = true;
  return true;
}

std::string CPgTestServer::ServerOptions() const {
  std::string options = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(m_Port) +
                        " -c unix_socket_directories=" + SocketDir() + " -c max_connections=120";
  if (!m_Durable) options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
  if (m_Tls)
    options += " -c ssl=on -c ssl_cert_file=" + m_Dir->File("server.crt") +
               " -c ssl_key_file=" + m_Dir->File("server.key");
  return options;
}

bool CPgTestServer::Start(std::string& error) {
  if (m_Running) return true;
  if (!m_Initialized && !InitCluster(error)) return false;
  if (m_Port == 0) m_Port = FreePort();
  std::string output;
  if (RunAsServer("'" + m_BinDir + "/pg_ctl' -D '" + m_Dir->File("data") + "' -l '" +
                      m_Dir->File("server.log") + "' -w -t 60 -o '" + ServerOptions() + "' start",
                  output) != 0) {
    error =
        "the PostgreSQL server did not start: " + output + ReadFileBytes(m_Dir->File("server.log"));
    return false;
  }
  m_Running = true;
  return true;
}

bool CPgTestServer::Stop(std::string& error) {
  if (!m_Running) return true;
  std::string output;
  if (RunAsServer("'" + m_BinDir + "/pg_ctl' -D '" + m_Dir->File("data") + "' -m fast -w stop",
                  output) != 0) {
    error = "the PostgreSQL server did not stop: " + output;
    return false;
  }
  m_Running = false;
  return true;
}

bool CPgTestServer::Restart(std::string& error) {
  return Stop(error) && Start(error);
}

bool CPgTestServer::EnableTls(std::string& error) {
  const TestPki::CServerPki& pki = TestPki::SharedServerPki();
  const std::string key = TestPki::PrivatePkcs8Pem(TestPki::SharedRsaKey(2048, 91));
  if (key.empty()) {
    error = "no server key";
    return false;
  }
  WritePrivateFile(m_Dir->File("server.key"), key);
  WritePrivateFile(m_Dir->File("server.crt"), TestPki::CertPem(pki.serverCert.get()));
  WriteFileBytes(CaFile(), pki.caPem);
  m_Tls = true;
  return true;
}

std::string CPgTestServer::CaFile() const {
  return m_Dir->File("ca.crt");
}

std::string CPgTestServer::SocketDir() const {
  return m_Dir->Path();
}

std::string CPgTestServer::LocalConninfo(const std::string& database) const {
  return "host=" + SocketDir() + " port=" + std::to_string(m_Port) + " dbname=" + database +
         " user=" + kUser + " sslmode=disable";
}

std::string CPgTestServer::PsqlPath() const {
  return m_BinDir + "/psql";
}

bool CPgTestServer::CreateDatabase(const std::string& name, std::string& error) {
  const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
      PQconnectdb(LocalConninfo("postgres").c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    error = PQerrorMessage(conn.get());
    return false;
  }
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(
      PQexec(conn.get(), ("CREATE DATABASE \"" + name + "\"").c_str()), &PQclear);
  if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) return true;
  error = PQresultErrorMessage(result.get());
  return false;
}

CPgTestServer& SharedPgTestServer(std::string& error) {
  static CPgTestServer server;
  static std::string startError;
  static const bool started = server.Start(startError);
  if (!started) error = startError;
  return server;
}
