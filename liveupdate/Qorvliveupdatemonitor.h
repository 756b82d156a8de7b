#pragma once

#include "foundation/Qorvsystem.h"
#include "secnet/Qorvhttp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CQorvIniDb;

// What a live update needs to know of the running program.
struct CQorvLiveUpdateSettings {
  std::string ManifestUrl;
  std::string AppId;
  std::string Version;
  CQorvHttpSettings Http;
};

// The last answer of a check.
struct CQorvLiveUpdateNews {
  bool Success = false;  // a build other than the running one is offered
  std::string Name;
  std::string Version;
  std::string Date;
  std::string Error;
};

// Checks the manifest in the background at most once per interval and keeps the answer in the
// store, so that the main window can offer an upgrade without asking the server at every start.
// User-interface thread only; the answer arrives through the main loop, never after the
// monitor is gone.
class CQorvLiveUpdateMonitor {
 public:
  using Callback = std::function<void(const CQorvLiveUpdateNews& news)>;

  explicit CQorvLiveUpdateMonitor(CQorvIniDb& store, const IQorvClock& clock = QorvSystemClock());
  ~CQorvLiveUpdateMonitor();
  CQorvLiveUpdateMonitor(const CQorvLiveUpdateMonitor&) = delete;
  CQorvLiveUpdateMonitor& operator=(const CQorvLiveUpdateMonitor&) = delete;

  // Checks now when the stored check is older than `intervalSeconds` (or lies in the future);
  // otherwise loads the stored answer and, when it names a version other than the running one,
  // tells `callback` at once.
  bool StartMonitor(int64_t intervalSeconds, const CQorvLiveUpdateSettings& settings,
                    Callback callback);
  // "Click here upgrade to newly ..." after a successful answer; empty otherwise.
  std::string GetUpgradePrompt() const;
  const CQorvLiveUpdateNews& News() const { return m_News; }
  bool IsChecking() const;

 private:
  class CWorker;

  void StopWorker();
  void LoadStored();
  // Keeps and stores the answer of a check, then tells the callback.
  void TakeAnswer(const CQorvLiveUpdateNews& news);

  CQorvIniDb& m_Store;
  const IQorvClock& m_Clock;
  std::unique_ptr<CWorker> m_Worker;
  CQorvLiveUpdateNews m_News;
  Callback m_Callback;
  // Answers posted to the main loop hold it weakly: they are dropped once the monitor is gone.
  std::shared_ptr<int> m_Liveness = std::make_shared<int>(0);
};

// Reads the manifest and compares the offered version with the running one: a different one
// is news, the same one a failure with the "already the newest" message.
CQorvLiveUpdateNews CheckLiveUpdate(CQorvHttpClient& http, const CQorvLiveUpdateSettings& settings);
