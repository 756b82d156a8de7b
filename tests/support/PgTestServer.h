#pragma once

#include <memory>
#include <string>

class CTempDir;

// A throw-away PostgreSQL cluster in a temporary folder, for tests and benchmarks: initdb and
// the server of the machine's newest PostgreSQL (or $TILLORA_PG_BINDIR), run as the `postgres`
// system user when this process is root (the server refuses root). It listens on 127.0.0.1 at
// a free port, where its one role logs in with a password, and on a Unix socket in its folder,
// where that role needs none. The cluster is stopped and removed with the object.
class CPgTestServer {
 public:
  static constexpr const char* kUser = "tillora";

  // `durable` keeps the server's commits waiting for the disk (benchmarks); tests go without.
  explicit CPgTestServer(bool durable = false);
  ~CPgTestServer();
  CPgTestServer(const CPgTestServer&) = delete;
  CPgTestServer& operator=(const CPgTestServer&) = delete;

  // Makes the cluster on the first call, then starts the server and waits until it answers.
  bool Start(std::string& error);
  bool Stop(std::string& error);
  bool Restart(std::string& error);
  // Makes a test authority and a server certificate for 127.0.0.1 and localhost, and serves
  // TLS from the next start on.
  bool EnableTls(std::string& error);

  std::string Host() const { return "127.0.0.1"; }
  int Port() const { return m_Port; }
  const std::string& Password() const { return m_Password; }
  // The authority's certificate file, once TLS is enabled.
  std::string CaFile() const;
  // The folder of the server's Unix socket.
  std::string SocketDir() const;
  // A libpq connection string to `database` over the Unix socket, no password needed.
  std::string LocalConninfo(const std::string& database) const;
  // The server's own command-line client, for `psql` comparisons.
  std::string PsqlPath() const;

  // A new empty database.
  bool CreateDatabase(const std::string& name, std::string& error);

 private:
  bool InitCluster(std::string& error);
  // Runs a server program as the server's user; its output goes to `output`.
  int RunAsServer(const std::string& command, std::string& output) const;
  std::string ServerOptions() const;

  std::unique_ptr<CTempDir> m_Dir;
  std::string m_BinDir;
  std::string m_Password;
  int m_Port = 0;
  bool m_Durable;
  bool m_Initialized = false;
  bool m_Running = false;
  bool m_Tls = false;
};

// The one cluster of a test process, started on first use; a failed start is reported by every
// caller.
CPgTestServer& SharedPgTestServer(std::string& error);
