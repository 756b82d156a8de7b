#include "foundation/Qorvlibrary.h"

#include "foundation/Qorvmath.h"
#include "foundation/Qorvthread.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> g_LibraryInitialized{false};

struct ShutdownSteps {
  std::mutex mutex;
  std::vector<std::function<void()>> steps;
};

ShutdownSteps& Steps() {
  static ShutdownSteps steps;
  return steps;
}

}  // namespace

void QorvLibraryStartup() {
  g_LibraryInitialized = true;
  CQorvMath::SeedRandom();
  RecordMainThread();
}

bool QorvIsLibraryInitialized() {
  return g_LibraryInitialized;
}

void QorvAddLibraryShutdownStep(std::function<void()> step) {
  std::lock_guard lock(Steps().mutex);
  Steps().steps.push_back(std::move(step));
}

void QorvRunLibraryShutdownSteps() {
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard lock(Steps().mutex);
    steps.swap(Steps().steps);
  }
  for (auto& step : steps) step();
}
