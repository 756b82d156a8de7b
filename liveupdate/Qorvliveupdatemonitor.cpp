#include "liveupdate/Qorvliveupdatemonitor.h"

#include "data/Qorvinidb.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvthread.h"
#include "liveupdate/Qorvliveupdatemanifest.h"

namespace {

constexpr char kTimeKey[] = "LiveUpdate$LastCheckLiveUpdateTime";
constexpr char kNameKey[] = "LiveUpdate$LastCheckLiveUpdateAppName";
constexpr char kVersionKey[] = "LiveUpdate$LastCheckLiveUpdateAppVersion";
constexpr char kDateKey[] = "LiveUpdate$LastCheckLiveUpdateDate";
constexpr char kErrorKey[] = "LiveUpdate$LastCheckLiveUpdateErrMsg";
constexpr char kSuccessKey[] = "LiveUpdate$LastCheckLiveUpdateSuccess";
constexpr double kSecondsPerDay = 86400.0;

std::string ReadStored(CQorvIniDb& store, const char* key) {
  std::string value, ignored;
  store.ReadText(key, "", value, ignored);
  return value;
}

}  // namespace

CQorvLiveUpdateNews CheckLiveUpdate(CQorvHttpClient& http,
                                    const CQorvLiveUpdateSettings& settings) {
  CQorvLiveUpdateNews news;
  CQorvLiveUpdateEntry entry;
  if (!ReadLiveUpdateManifest(http, settings.ManifestUrl, settings.AppId, entry, news.Error))
    return news;
  if (entry.Version == settings.Version) {
    news.Error = Translate(
        "CQorvLiveUpdate->The current version is already the newly version,needn't upgrade.");
    return news;
  }
  news.Success = true;
  news.Name = entry.Name;
  news.Version = entry.Version;
  news.Date = entry.Date;
  return news;
}

// One check on a library thread; the answer goes to the user-interface thread.
class CQorvLiveUpdateMonitor::CWorker final : public CQorvThreadWithCancel {
 public:
  CWorker(CQorvLiveUpdateSettings settings, std::function<void(CQorvLiveUpdateNews)> answer)
      : m_Settings(std::move(settings)),
        m_Http(true, m_Settings.Http),
        m_Answer(std::move(answer)) {
    SetName("LiveUpdateMonitor");
  }
  ~CWorker() override { CancelAndWait(); }

  void CancelAndWait() override {
    m_Http.Cancel();
    CQorvThreadWithCancel::CancelAndWait();
  }

 protected:
  void Execute() override {
    const CQorvLiveUpdateNews news = CheckLiveUpdate(m_Http, m_Settings);
    if (!IsCancelled()) m_Answer(news);
  }

 private:
  const CQorvLiveUpdateSettings m_Settings;
  CQorvHttpClient m_Http;
  const std::function<void(CQorvLiveUpdateNews)> m_Answer;
};

CQorvLiveUpdateMonitor::CQorvLiveUpdateMonitor(CQorvIniDb& store, const IQorvClock& clock)
    : m_Store(store), m_Clock(clock) {}

CQorvLiveUpdateMonitor::~CQorvLiveUpdateMonitor() {
  StopWorker();
}

void CQorvLiveUpdateMonitor::StopWorker() {
  m_Worker.reset();
}

bool CQorvLiveUpdateMonitor::IsChecking() const {
  return m_Worker && !m_Worker->IsFinished();
}

bool CQorvLiveUpdateMonitor::StartMonitor(int64_t intervalSeconds,
                                          const CQorvLiveUpdateSettings& settings,
                                          Callback callback) {
  StopWorker();
  m_Callback = std::move(callback);
  const double last = m_Store.ReadFloat(kTimeKey, 0);
  const double since = (m_Clock.Now() - last) * kSecondsPerDay;
  // A check stored in the future means the clock was set back: it tells nothing.
  if (since < 0 || static_cast<double>(intervalSeconds) < since) {
    const std::weak_ptr<int> alive = m_Liveness;
    m_Worker = std::make_unique<CWorker>(settings, [this, alive](CQorvLiveUpdateNews news) {
      QorvMainLoop().Post([this, alive, news] {
        if (!alive.expired()) TakeAnswer(news);
      });
    });
    m_Worker->Start();
    return true;
  }
  LoadStored();
  if (m_Callback && m_News.Version != settings.Version) m_Callback(m_News);
  return true;
}

void CQorvLiveUpdateMonitor::LoadStored() {
  m_News.Name = ReadStored(m_Store, kNameKey);
  m_News.Version = ReadStored(m_Store, kVersionKey);
  m_News.Date = ReadStored(m_Store, kDateKey);
  m_News.Error = ReadStored(m_Store, kErrorKey);
  m_News.Success = m_Store.ReadBool(kSuccessKey, false);
}

void CQorvLiveUpdateMonitor::TakeAnswer(const CQorvLiveUpdateNews& news) {
  m_News = news;
  if (m_Callback) m_Callback(m_News);
  std::string ignored;
  m_Store.WriteFloat(kTimeKey, m_Clock.Now());
  m_Store.WriteText(kNameKey, news.Name, ignored);
  m_Store.WriteText(kVersionKey, news.Version, ignored);
  m_Store.WriteText(kDateKey, news.Date, ignored);
  m_Store.WriteText(kErrorKey, news.Error, ignored);
  m_Store.WriteBool(kSuccessKey, news.Success);
}

std::string CQorvLiveUpdateMonitor::GetUpgradePrompt() const {
  if (!m_News.Success) return {};
  return TranslateFormat("CQorvLiveUpdate->Click here upgrade to newly %s %s %s", m_News.Name,
                         m_News.Version, m_News.Date);
}
