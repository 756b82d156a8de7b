#include "pos/windows/main/StatusStripView.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvapputil.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "liveupdate/Qorvformliveupdate.h"
#include "pos/till/TilloraTill.h"
#include "ui/controls/Qorvlayout.h"
#include "ui/controls/Qorvurllinklabel.h"
#include "ui/platform/Qorvlookstyle.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr QRgb kTrainingBannerFill = 0xFFE65100;
constexpr QRgb kTrainingBannerText = 0xFFFFFFFF;
constexpr int64_t kLiveUpdateIntervalSeconds = 172800;
// The maker's server offers each build for the platform it runs on.
constexpr const char* kTilloraProductId = "Tillora_Linux64";
constexpr int kGap = 10;

void MakeTrainingBanner(QPushButton& banner) {
  QorvSetBannerLook(banner);
  QPalette palette = banner.palette();
  palette.setColor(QPalette::Button, QColor::fromRgba(kTrainingBannerFill));
  palette.setColor(QPalette::ButtonText, QColor::fromRgba(kTrainingBannerText));
  banner.setPalette(palette);
  QFont font = banner.font();
  font.setBold(true);
  banner.setFont(font);
}

void CentreAt(QWidget& widget, int x, int middle) {
  widget.adjustSize();
  widget.move(x, middle - widget.height() / 2);
}

}  // namespace

CTilloraStatusStripView::CTilloraStatusStripView(CTilloraTill& till, QWidget* parent)
    : QWidget(parent),
      m_Till(till),
      m_LabelAppName(QorvNewLabel("LabelAppName", this)),
      m_LabelDateTime(QorvNewLabel("LabelDateTime", this)),
      m_LabelHeadOffice(QorvNewLabel("LabelHeadOffice", this)),
      m_LiveUpdateLink(new CQorvUrlLinkLabel(this)),
      m_WebSiteLink(new CQorvUrlLinkLabel(this)),
      m_TrainingBanner(new QPushButton(this)) {
  setObjectName("LayoutStatus");
  setFixedHeight(26);
  m_LabelHeadOffice->hide();
  m_LiveUpdateLink->setObjectName("LinkLiveUpdate");
  m_LiveUpdateLink->setEnabled(false);
  m_LiveUpdateLink->OnClick = [this] {
    if (OnOpenLiveUpdate) OnOpenLiveUpdate();
  };
  m_TrainingBanner->setObjectName("ButtonTraining");
  MakeTrainingBanner(*m_TrainingBanner);
  m_TrainingBanner->setCursor(Qt::PointingHandCursor);
  // Like the links: Tab reaches it, a tap leaves the focus where the cashier types.
  m_TrainingBanner->setFocusPolicy(Qt::TabFocus);
  m_TrainingBanner->setVisible(m_Till.IsTraining());
  connect(m_TrainingBanner, &QPushButton::clicked, this, [this] {
    if (OnTrainingHelp) OnTrainingHelp();
  });
  m_WebSiteLink->setObjectName("LinkWebSite");
  m_WebSiteLink->Url = AppIdentity().WebSite.Get();
  m_WebSiteLink->SetText(m_WebSiteLink->Url);
  // Without a site there is nothing to follow, nor a name to read out.
  m_WebSiteLink->setVisible(!m_Till.IsTraining() && !m_WebSiteLink->Url.empty());
  m_TimerRefreshTime.setInterval(1000);
  connect(&m_TimerRefreshTime, &QTimer::timeout, this, [this] { ShowTime(); });
}

CTilloraStatusStripView::~CTilloraStatusStripView() = default;

void CTilloraStatusStripView::Start() {
  ShowTime();
  m_TimerRefreshTime.start();
}

void CTilloraStatusStripView::ShowTime() {
  const double now = m_Till.Clock().Now();
  m_LabelDateTime->setText(
      QString::fromStdString(CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", now)));
  m_LabelDateTime->adjustSize();
  // The sender writes its state on its own thread; the strip reads it with the clock.
  const QString headOffice = QString::fromStdString(m_Till.HeadOfficeStatus().Text());
  if (headOffice != m_LabelHeadOffice->text()) {
    m_LabelHeadOffice->setText(headOffice);
    m_LabelHeadOffice->setVisible(!headOffice.isEmpty());
    Arrange();
  }
  const double day = CQorvAppUtil::DateOf(now);
  const bool newDay = m_Day != 0 && day != m_Day;
  m_Day = day;
  if (newDay && OnNewDay) OnNewDay();
}

void CTilloraStatusStripView::Localize(const std::string& appName) {
  m_LabelAppName->setText(QString::fromStdString(appName));
  const std::string prompt =
      m_LiveUpdateMonitor ? m_LiveUpdateMonitor->GetUpgradePrompt() : std::string();
  m_LiveUpdateLink->SetText(prompt.empty() ? Translate("CQorvLiveUpdate->Live Update") : prompt);
  RefreshLiveUpdateTexts();
  m_TrainingBanner->setText(
      QString::fromStdString(Translate("Tillora.Training->TRAINING: no money moves (help)")));
}

void CTilloraStatusStripView::Arrange() {
  const int middle = height() / 2;
  CentreAt(*m_LabelAppName, kGap, middle);
  CentreAt(*m_LabelDateTime, m_LabelAppName->geometry().right() + kGap, middle);
  CentreAt(*m_LiveUpdateLink, m_LabelDateTime->geometry().right() + kGap, middle);
  CentreAt(*m_LabelHeadOffice, m_LiveUpdateLink->geometry().right() + kGap, middle);
  // A training till shows its banner where the web site's link is. Only the one shown is sized:
  // the banner's bold font is read from disk when first measured.
  if (!m_Till.IsTraining()) {
    m_WebSiteLink->adjustSize();
    CentreAt(*m_WebSiteLink, width() - kGap - m_WebSiteLink->width(), middle);
    return;
  }
  m_TrainingBanner->adjustSize();
  m_TrainingBanner->setGeometry(width() - m_TrainingBanner->width(), 0, m_TrainingBanner->width(),
                                height());
}

CQorvLiveUpdateSettings CTilloraStatusStripView::LiveUpdateSettings() const {
  CQorvLiveUpdateSettings settings;
  settings.ManifestUrl = m_Till.Endpoints().Url("LiveUpdateManifestUrl");
  settings.AppId = kTilloraProductId;
  settings.Version = AppIdentity().Version.Get();
  settings.Http = m_Till.Settings().Http;
  return settings;
}

void CTilloraStatusStripView::StartLiveUpdateMonitor() {
  if (!m_Till.Settings().CheckForUpdates || m_Till.IsTraining()) return;
  m_LiveUpdateMonitor = std::make_unique<CQorvLiveUpdateMonitor>(m_Till.IniDb(), m_Till.Clock());
  m_LiveUpdateMonitor->StartMonitor(
      kLiveUpdateIntervalSeconds, LiveUpdateSettings(), [this](const CQorvLiveUpdateNews& news) {
        if (!news.Success) return;
        m_LiveUpdateLink->setEnabled(true);
        m_LiveUpdateLink->SetText(m_LiveUpdateMonitor->GetUpgradePrompt());
        Arrange();
      });
}
