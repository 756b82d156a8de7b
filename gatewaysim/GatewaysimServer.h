#pragma once

#include "foundation/Qorvsystem.h"
#include "gatewaysim/GatewaysimMaterial.h"

#include <memory>
#include <string>

// Faults applied to every request, for reliability tests. A request is counted when it reaches
// a gateway address; "every n-th" counts from the first request after the faults were set.
struct SGatewaysimFaults {
  int LatencyMs = 0;     // added before every reply
  int DropEvery = 0;     // 0: never; n: the connection of every n-th request is dropped
  int GarbageEvery = 0;  // 0: never; n: every n-th reply body is replaced by garbage bytes
  // The Weixin statement and the Alipay statement file leave out their last row, which their
  // totals still count.
  bool CutStatements = false;
};

struct SGatewaysimOptions {
  std::string StateDir;
  int Port = 0;  // 0: an ephemeral port
  bool PersistOrders = true;
  // Orders made longer ago than this many days leave the order book (for the archive file
  // beside orders.json); 0 keeps them all.
  double KeepDays = 0;
  // How many threads serve requests; 0: the HTTP library's own number (one a core, at least 8).
  // Each connection holds one while it is kept alive.
  int ServingThreads = 0;
  // How many queries a waiting payment answers "waiting" before it is paid or closed.
  int WaitingQueries = 2;
  // The delay of the slow-reply payment outcome.
  int SlowReplyMs = 10000;
  int KeepAliveSeconds = 5;
  SGatewaysimFaults Faults;
  // Where "now" comes from; the system clock when null. Must outlive the server.
  const IQorvClock* Clock = nullptr;
  // Writes one line per request to standard error.
  bool Verbose = false;
};

// The loopback HTTPS gateway simulator: Alipay, WeChat Pay v2 and UnionPay 5.1.0 on
// 127.0.0.1. Start makes or loads the state folder, binds the port and serves on a thread of
// its own; Stop (from any thread but a request handler) ends it.
class CGatewaysimServer {
 public:
  CGatewaysimServer();
  ~CGatewaysimServer();
  CGatewaysimServer(const CGatewaysimServer&) = delete;
  CGatewaysimServer& operator=(const CGatewaysimServer&) = delete;

  // True once the server accepts connections; the description file then names its port.
  bool Start(const SGatewaysimOptions& options, std::string& error);
  // Stops accepting, ends pending slow replies early and waits for the server thread.
  void Stop();
  bool IsRunning() const;

  int Port() const;
  std::string BaseUrl() const;
  const CGatewaysimMaterial& Material() const;
  void SetFaults(const SGatewaysimFaults& faults);

 private:
  struct SImpl;
  std::unique_ptr<SImpl> m_Impl;
};
