// tillora-gatewaysim: the loopback payment gateway simulator as a program.

#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvstrings.h"
#include "gatewaysim/GatewaysimServer.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "Usage: tillora-gatewaysim --state-dir DIR [--port N] [options]\n"
    "\n"
    "Serves Alipay, WeChat Pay v2 and UnionPay 5.1.0 over HTTPS on 127.0.0.1. The first start\n"
    "makes keys, certificates and gatewaysim.ini in DIR. When ready it prints the port, the CA\n"
    "file and the description file; it stops on SIGINT or SIGTERM.\n"
    "\n"
    "  --port N             port to listen on; 0 (the default) picks a free one\n"
    "  --init               make the state folder only, then end\n"
    "  --waiting-queries N  queries a waiting payment answers before it moves on (default 2)\n"
    "  --slow-ms N          delay of the slow-reply payment code (default 10000)\n"
    "  --latency-ms N       delay added to every reply\n"
    "  --drop-every N       drop the connection of every N-th request\n"
    "  --garbage-every N    answer every N-th request with garbage bytes\n"
    "  --cut-statements     statements leave out their last row, which their totals count\n"
    "  --no-persist         keep orders in memory only (default: DIR/orders.json)\n"
    "  --verbose            one line per request on standard error\n";

bool ReadNumber(const char* text, int& value) {
  int64_t number = 0;
  if (!CQorvStrings::TryParseInt64(text, number) || number < 0 || number > 1000000000) return false;
  value = static_cast<int>(number);
  return true;
}

// Fills `options` from the command line; false with a message for a bad one.
bool ParseArguments(int argc, char** argv, SGatewaysimOptions& options, bool& initOnly,
                    std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--init") {
      initOnly = true;
    } else if (name == "--no-persist") {
      options.PersistOrders = false;
    } else if (name == "--verbose") {
      options.Verbose = true;
    } else if (name == "--cut-statements") {
      options.Faults.CutStatements = true;
    } else if (name == "--state-dir" && i + 1 < argc) {
      options.StateDir = argv[++i];
    } else if (i + 1 < argc &&
               (name == "--port" || name == "--waiting-queries" || name == "--slow-ms" ||
                name == "--latency-ms" || name == "--drop-every" || name == "--garbage-every")) {
      int& target = name == "--port"              ? options.Port
                    : name == "--waiting-queries" ? options.WaitingQueries
                    : name == "--slow-ms"         ? options.SlowReplyMs
                    : name == "--latency-ms"      ? options.Faults.LatencyMs
                    : name == "--drop-every"      ? options.Faults.DropEvery
                                                  : options.Faults.GarbageEvery;
      if (!ReadNumber(argv[++i], target) || (name == "--port" && target > 65535)) {
        error = "Bad value for " + name + ".";
        return false;
      }
    } else {
      error = "Unknown or incomplete option " + name + ".";
      return false;
    }
  }
  if (options.StateDir.empty()) {
    error = "--state-dir is required.";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QorvLibraryStartup();
  SGatewaysimOptions options;
  bool initOnly = false;
  std::string error;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!ParseArguments(argc, argv, options, initOnly, error)) {
    std::fprintf(stderr, "%s\n\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (initOnly) {
    CGatewaysimMaterial material;
    if (!material.Open(options.StateDir, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::printf("description=%s\n", material.DescriptionFile().c_str());
    return 0;
  }
  // The stop signals are taken by sigwait below; every thread started from here on keeps them
  // blocked, so none of them is interrupted.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  CGatewaysimServer server;
  if (!server.Start(options, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("port=%d\nca_file=%s\ndescription=%s\n", server.Port(),
              server.Material().CaFile().c_str(), server.Material().DescriptionFile().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stopSignals, &received);
  server.Stop();
  return 0;
}
