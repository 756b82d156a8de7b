#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A pseudo-terminal pair standing in for a serial receipt printer: the code under test opens
// the slave by its path, the test reads what arrives at the master. The test keeps a slave
// descriptor of its own to read and set the line settings.
class CPtyPair {
 public:
  CPtyPair();
  ~CPtyPair();
  CPtyPair(const CPtyPair&) = delete;
  CPtyPair& operator=(const CPtyPair&) = delete;

  bool IsOpen() const { return m_Master >= 0; }
  const std::string& SlavePath() const { return m_SlavePath; }
  int Master() const { return m_Master; }
  int Slave() const { return m_Slave; }
  // Reads from the master until `count` bytes arrived or nothing came for `quietMs`.
  std::string Read(size_t count, int quietMs = 500);
  // The output bit rate of the line, read through termios2 (any rate).
  unsigned OutputSpeed() const;

 private:
  int m_Master = -1;
  int m_Slave = -1;
  std::string m_SlavePath;
};

// Reads the output speed of a terminal through termios2 (kept apart from <termios.h>).
unsigned ReadOutputSpeed(int terminal);

// A TCP listener on 127.0.0.1 standing in for a network receipt printer: it accepts
// connections one after another and keeps the bytes of each.
class CRawPrinterListener {
 public:
  CRawPrinterListener();
  ~CRawPrinterListener();
  CRawPrinterListener(const CRawPrinterListener&) = delete;
  CRawPrinterListener& operator=(const CRawPrinterListener&) = delete;

  int Port() const { return m_Port; }
  // Waits until `count` connections have ended or `timeoutMs` passed; returns the bytes of
  // every ended connection, in order.
  std::vector<std::string> WaitForJobs(size_t count, int timeoutMs);

 private:
  void Serve();

  int m_Listener = -1;
  int m_Port = 0;
  std::atomic<bool> m_Stop{false};
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<std::string> m_Jobs;
  std::thread m_Thread;
};

// A private CUPS scheduler for one test: its own configuration, spool and socket under a
// temporary folder, so the machine's printers and defaults are never touched. The client
// library of the test process (and of the probe library it loads) is pointed at it through
// CUPS_SERVER; HOME and CUPS_SERVERROOT move to the same folder so no user or system option
// file takes part.
class CCupsTestServer {
 public:
  CCupsTestServer();
  ~CCupsTestServer();
  CCupsTestServer(const CCupsTestServer&) = delete;
  CCupsTestServer& operator=(const CCupsTestServer&) = delete;

  // Points the client library at the private socket without starting the scheduler, so a
  // test can see how clients fare while it is down.
  void UseWithoutScheduler();
  // False with the reason when the machine has no CUPS scheduler (the test may skip), or
  // when it is installed but does not start (also recorded as a test failure).
  bool Start(std::string& reason);
  // Runs a CUPS administration command (lpadmin, lpoptions, cupsreject...) against the
  // private scheduler; true when it exits with 0.
  bool Run(const std::vector<std::string>& command);
  bool AddRawQueue(const std::string& name, int port);

 private:
  void PointClientsHere();
  void Stop();

  std::string m_Root;
  std::string m_Socket;
  int m_Scheduler = -1;
};
