#pragma once

#include "foundation/Qorvthread.h"
#include "liveupdate/Qorvliveupdatemanifest.h"
#include "liveupdate/Qorvliveupdatemonitor.h"
#include "secnet/Qorvhttp.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// What one live update does: the program to update, where the setup goes, the maker's key.
struct CQorvLiveUpdateJob {
  CQorvLiveUpdateSettings Update;
  // Download even when the offered version is the running one.
  bool Force = false;
  // Read on the user-interface thread when the window opened; it forces too.
  bool LeftShiftDown = false;
  std::string SetupFile;
  std::string PublicKeyFile;
};

enum EQorvLiveUpdatePhase : int {
  kQorvLiveUpdatePreparing,
  kQorvLiveUpdateManifest,
  kQorvLiveUpdateDownload
};
enum EQorvLiveUpdateResult : int {
  kQorvLiveUpdateNone,
  kQorvLiveUpdateReady,
  kQorvLiveUpdateFailed
};

// Reads the manifest, downloads the setup into the job's file and checks it against the
// manifest and the maker's key; only a checked file is made executable, and any failure
// deletes it. The result is set once, under the lock: after a cancel it stays "none" for good,
// so a cancelled update never starts a setup. Any thread may read the state.
class CThreadLiveUpdate final : public CQorvThreadWithCancel {
 public:
  // `ended` runs on the worker's thread when it has finished, unless it was cancelled.
  CThreadLiveUpdate(CQorvLiveUpdateJob job, std::function<void()> ended);
  ~CThreadLiveUpdate() override;

  // Aborts the transfer and waits for the thread.
  void CancelAndWait() override;

  int Phase() const;
  int Result() const;
  std::string Error() const;
  std::string Title() const;
  std::string DateText() const;
  int64_t Total() const { return m_Total; }
  int64_t Done() const { return m_Done; }
  const std::string& SetupFile() const { return m_Job.SetupFile; }

 protected:
  void Execute() override;

 private:
  bool Download(const std::string& url, std::string& error);
  bool Check(const CQorvLiveUpdateEntry& entry, std::string& error);
  void SetPhase(int phase);
  void Finish(int result, const std::string& error);

  const CQorvLiveUpdateJob m_Job;
  const std::function<void()> m_Ended;
  CQorvHttpClient m_Http;
  mutable std::mutex m_Lock;
  int m_Phase = kQorvLiveUpdatePreparing;  // guarded by m_Lock
  int m_Result = kQorvLiveUpdateNone;      // guarded by m_Lock
  bool m_Cancelled = false;                // guarded by m_Lock
  std::string m_Error;                     // guarded by m_Lock
  std::string m_Title;                     // guarded by m_Lock
  std::string m_Date;                      // guarded by m_Lock
  std::atomic<int64_t> m_Total{0};
  std::atomic<int64_t> m_Done{0};
};
