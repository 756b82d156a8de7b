// Start-up benchmarks: the wall time from starting a program to its first window answering on
// the local message channel (it listens once shown and answers on its event loop), for the
// till and for a bare Qt window of the same size (the yardstick). Both run offscreen in a
// private set of folders; the till's database, log and per-machine store are made by the first
// start and reused by the later ones, as on a till in use. The till started is the build's
// own, or the executable TILLORA_BENCH_PROGRAM names (to set two builds side by side).
#include "bench/BenchSupport.h"
#include "foundation/platform/Qorvlocalchannel.h"
#include "pos/caller/TilloraCallerMessage.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr auto kGiveUp = std::chrono::seconds(20);
constexpr auto kPollPause = std::chrono::microseconds(100);

// Starts `program`, waits until the window named `channel` answers, and closes it. The time
// to the answer, or a negative number with `error` set.
double StartAndClose(const char* program, const std::string& channel,
                     const std::vector<std::string>& arguments, std::string& error) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (::posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) {
    error = std::string("cannot start ") + program;
    return -1;
  }
  const std::string path = QorvPlatform::ChannelPath(channel + "-" + std::to_string(pid));
  int32_t result = 0;
  double seconds = -1;
  while (std::chrono::steady_clock::now() - start < kGiveUp) {
    if (QorvPlatform::ChannelSend(path, WindowCommandMessage("activate_app"), result, 5000)) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      error = std::string(program) + " ended before its window answered";
      return -1;
    }
    std::this_thread::sleep_for(kPollPause);
  }
  if (seconds < 0) {
    error = std::string(program) + " did not answer";
    ::kill(pid, SIGKILL);
  } else {
    QorvPlatform::ChannelSend(path, WindowCommandMessage("shutdown_app"), result, 5000);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return seconds;
}

void StartUp(benchmark::State& state, const char* program, const std::string& channel,
             const std::vector<std::string>& arguments = {}) {
  static CTillBenchEnvironment environment;
  std::string error;
  if (StartAndClose(program, channel, arguments, error) < 0)
    return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    const double seconds = StartAndClose(program, channel, arguments, error);
    if (seconds < 0) return state.SkipWithError(error.c_str());
    state.SetIterationTime(seconds);
  }
}

void BM_BareQtWindow(benchmark::State& state) {
  StartUp(state, TILLORA_BARE_WINDOW, "TilloraBenchBareWindow");
}
BENCHMARK(BM_BareQtWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of the till's start: the bare window with the till's look, a line of text in its
// font and the printer probe loaded.
void BM_FloorWindow(benchmark::State& state) {
  StartUp(state, TILLORA_BARE_WINDOW, "TilloraBenchBareWindow", {"--floor", TILLORA_QUILLET});
}
BENCHMARK(BM_FloorWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TilloraStart(benchmark::State& state) {
  const char* other = std::getenv("TILLORA_BENCH_PROGRAM");
  StartUp(state, other && *other ? other : TILLORA_PROGRAM, kTilloraWindowClass);
}
BENCHMARK(BM_TilloraStart)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv);
}
