#include "liveupdate/Qorvliveupdatethread.h"

#include "foundation/Qorvapputil.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstream.h"
#include "liveupdate/Qorvliveupdateverify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The setup file while it is written: the owner's alone and not executable.
class CSetupFile {
 public:
  explicit CSetupFile(const std::string& path)
      : m_Descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                            S_IRUSR | S_IWUSR)) {}
  ~CSetupFile() {
    if (m_Descriptor >= 0) ::close(m_Descriptor);
  }
  CSetupFile(const CSetupFile&) = delete;
  CSetupFile& operator=(const CSetupFile&) = delete;

  bool IsOpen() const { return m_Descriptor >= 0; }
  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(m_Descriptor, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
  }
  bool Close() {
    const int descriptor = m_Descriptor;
    m_Descriptor = -1;
    return ::close(descriptor) == 0;
  }

 private:
  int m_Descriptor;
};

}  // namespace

CThreadLiveUpdate::CThreadLiveUpdate(CQorvLiveUpdateJob job, std::function<void()> ended)
    : m_Job(std::move(job)), m_Ended(std::move(ended)), m_Http(true, m_Job.Update.Http) {
  SetName("LiveUpdate");
}

CThreadLiveUpdate::~CThreadLiveUpdate() {
  // A checked setup may be starting from its file: it stays.
  if (Result() == kQorvLiveUpdateReady)
    WaitFor();
  else
    CancelAndWait();
}

void CThreadLiveUpdate::CancelAndWait() {
  {
    std::lock_guard guard(m_Lock);
    m_Cancelled = true;
    m_Result = kQorvLiveUpdateNone;
  }
  m_Http.Cancel();
  CQorvThreadWithCancel::CancelAndWait();
  // A file the worker wrote before it saw the cancel is no setup to keep.
  ::unlink(m_Job.SetupFile.c_str());
}

int CThreadLiveUpdate::Phase() const {
  std::lock_guard guard(m_Lock);
  return m_Phase;
}

int CThreadLiveUpdate::Result() const {
  std::lock_guard guard(m_Lock);
  return m_Result;
}

std::string CThreadLiveUpdate::Error() const {
  std::lock_guard guard(m_Lock);
  return m_Error;
}

std::string CThreadLiveUpdate::Title() const {
  std::lock_guard guard(m_Lock);
  return m_Title;
}

std::string CThreadLiveUpdate::DateText() const {
  std::lock_guard guard(m_Lock);
  return m_Date;
}

void CThreadLiveUpdate::SetPhase(int phase) {
  std::lock_guard guard(m_Lock);
  m_Phase = phase;
}

void CThreadLiveUpdate::Finish(int result, const std::string& error) {
  if (result != kQorvLiveUpdateReady) ::unlink(m_Job.SetupFile.c_str());
  std::lock_guard guard(m_Lock);
  if (m_Cancelled || m_Result != kQorvLiveUpdateNone) return;
  m_Result = result;
  m_Error = error;
}

void CThreadLiveUpdate::Execute() {
  SetPhase(kQorvLiveUpdateManifest);
  CQorvLiveUpdateEntry entry;
  std::string error;
  if (!ReadLiveUpdateManifest(m_Http, m_Job.Update.ManifestUrl, m_Job.Update.AppId, entry, error)) {
    Finish(kQorvLiveUpdateFailed, error);
  } else if (entry.Version == m_Job.Update.Version && !m_Job.Force && !m_Job.LeftShiftDown) {
    Finish(kQorvLiveUpdateFailed,
           Translate("CQorvLiveUpdate->The current version is already the newly "
                     "version,needn't upgrade."));
  } else {
    {
      std::lock_guard guard(m_Lock);
      m_Title = entry.Name + " " + entry.Version;
      m_Date = entry.Date;
    }
    SetPhase(kQorvLiveUpdateDownload);
    const bool ready = Download(entry.Url, error) && Check(entry, error);
    Finish(ready ? kQorvLiveUpdateReady : kQorvLiveUpdateFailed, error);
  }
  if (!IsCancelled() && m_Ended) m_Ended();
}

bool CThreadLiveUpdate::Download(const std::string& url, std::string& error) {
  if (!QorvIsSecureUrl(url)) {
    error =
        TranslateFormat("CQorvLiveUpdate->Live update only downloads over https,not from %s.", url);
    return false;
  }
  CSetupFile file(m_Job.SetupFile);
  if (!file.IsOpen()) {
    error = CQorvAppUtil::GetLastErrorText();
    return false;
  }
  m_Http.SetUrl(url);
  if (!m_Http.Prepare(0, error)) return false;
  m_Http.SetWorkBeginHook([this](EQorvWorkMode mode, int64_t total) {
    if (mode != EQorvWorkMode::Read) return;
    m_Total = total;
    m_Done = 0;
  });
  m_Http.SetWorkHook([this](EQorvWorkMode mode, int64_t done) {
    if (mode == EQorvWorkMode::Read) m_Done = done;
  });
  std::string writeError;
  const bool received = m_Http.GetInto(
      [&file, &writeError](std::string_view bytes) {
        if (file.Write(bytes)) return true;
        writeError = CQorvAppUtil::GetLastErrorText();
        return false;
      },
      error);
  if (!writeError.empty()) error = writeError;
  if (!received) return false;
  if (!file.Close()) {
    error = CQorvAppUtil::GetLastErrorText();
    return false;
  }
  return true;
}

bool CThreadLiveUpdate::Check(const CQorvLiveUpdateEntry& entry, std::string& error) {
  CQorvStream key;
  if (!key.LoadFromFile(m_Job.PublicKeyFile)) {
    error = Translate("CQorvLiveUpdate->The maker's public key can't be read.");
    return false;
  }
  if (!VerifyLiveUpdateSetup(m_Job.SetupFile, entry, std::string(key.View()), error)) return false;
  // Only now may it run.
  if (::chmod(m_Job.SetupFile.c_str(), S_IRWXU) != 0) {
    error = CQorvAppUtil::GetLastErrorText();
    return false;
  }
  return true;
}
