#include "ui/forms/Qorvformabout.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvapputil.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "ui/controls/Qorvlistboxwithpopupmenu.h"
#include "ui/controls/Qorvurllinklabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 669;
constexpr int kHeight = 520;
constexpr int kLinkHeight = 30;
constexpr int kRefreshMs = 1000;

std::string AppTitle() {
  const CQorvApp* app = CQorvApp::GetInstance();
  const std::string title = app ? app->GetTitle() : std::string();
  return title.empty() ? AppIdentity().ProductName.Get() : title;
}

std::string LogFolder() {
  const std::string file = QorvLog().GetFileName();
  return file.empty() ? std::string() : CQorvFileLib::ExtractFilePathNoDelimiter(file);
}

std::string PlatformText() {
  return TranslateFormat("CQorvAbout->Linux %d.%d", GetOSMajorVersion(), GetOSMinorVersion()) +
         "/ver " + GetOSName() + "/" + GetArchitectureName();
}

}  // namespace

TQorvFormAbout::TQorvFormAbout(CQorvFormContext& context, const QString& designedName,
                               QWidget* parent, const IQorvClock& clock)
    : TQorvFormBaseDialog(context, designedName, parent),
      m_Clock(clock),
      m_AppStart(GetAppStartTick()),
      m_List(new CQorvListBoxWithPopupMenu(GetClient())) {
  EnterAccepts = true;
  resize(kWidth, kHeight);
  m_List->setObjectName("ListBoxInfo");
  m_List->SetItemStyle(false, true);
  auto* layout = new QVBoxLayout(GetClient());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_List);
  AddFolderMenu();
  AddWebSiteLink();
  m_TimerRefresh.setObjectName("TimerRefresh");
  m_TimerRefresh.setInterval(kRefreshMs);
  connect(&m_TimerRefresh, &QTimer::timeout, this, [this] { RefreshTimes(); });
  m_List->BeginUpdate();
  AddIdentityLines();
}

void TQorvFormAbout::AddFolderMenu() {
  m_List->AddMenuItem(Translate("CQorvAbout->Open application folder ..."),
                      [] { CQorvAppUtil::SelectInExplorer(GetAppFileName()); });
  m_List->AddMenuItem(Translate("CQorvAbout->Open application document folder ..."),
                      [] { CQorvAppUtil::OpenDocument(GetAppDataDir()); });
  const std::string logFolder = LogFolder();
  m_List
      ->AddMenuItem(Translate("CQorvAbout->Open application log folder ..."),
                    [logFolder] { CQorvAppUtil::OpenDocument(logFolder); })
      ->SetEnabled(!logFolder.empty());
}

void TQorvFormAbout::AddWebSiteLink() {
  const std::string site = AppIdentity().WebSite.Get();
  if (site.empty()) return;
  auto* holder = new QWidget(GetClient());
  holder->setObjectName("LayoutWebSite");
  holder->setFixedHeight(kLinkHeight);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(8, 0, 8, 0);
  m_Link = new CQorvUrlLinkLabel(holder);
  m_Link->setObjectName("LinkWebSite");
  m_Link->SetText(TranslateFormat("CQorvAbout->Click here to visit our website: %s", site));
  m_Link->Url = site;
  row->addWidget(m_Link);
  row->addStretch();
  GetClient()->layout()->addWidget(holder);
}

void TQorvFormAbout::AddIdentityLines() {
  const std::string title = AppTitle();
  SetCaption(Translate("CQorvAbout->About"));
  const std::string about = TranslateFormat("CQorvAbout->About \"%s\" ...", title);
  SetStatusText(about);
  m_List->setAccessibleName(QString::fromStdString(about));
  CQorvAppIdentity& identity = AppIdentity();
  using Data = CQorvAboutListBoxItemData;
  AddInfoLine(Data::kFixed, TranslateFormat("CQorvAbout->Application Name: %s", title));
  AddInfoLine(Data::kFixed, TranslateFormat("CQorvAbout->Version: %s", identity.Version.Get()));
  if (const std::string notice = identity.LegalNotice.Get(); !notice.empty())
    AddInfoLine(Data::kFixed, TranslateFormat("CQorvAbout->Copyrights: %s", notice));
  AddInfoLine(Data::kFixed, TranslateFormat("CQorvAbout->Platform: %s", PlatformText()));
  if (const std::string platforms = identity.SupportPlatforms.Get(); !platforms.empty())
    AddInfoLine(Data::kFixed, TranslateFormat("CQorvAbout->Support Platforms: %s", platforms));
  AddInfoLine(Data::kMachineTime, "");
  AddInfoLine(Data::kProgramTime, "");
  AddInfoLine(Data::kFixed, TranslateFormat("CQorvAbout->Host File: %s", GetAppFileName()));
  AddInfoLine(Data::kFixed, TranslateFormat("CQorvAbout->Application Path: %s", GetAppDir()));
  AddInfoLine(Data::kFixed, TranslateFormat("CQorvAbout->Documents Path: %s", GetAppDataDir()));
}

void TQorvFormAbout::AddInfoLine(int tag, const std::string& text) {
  m_List->AddItem(text);
  m_Lines.push_back({tag});
}

void TQorvFormAbout::SetTaggedLine(int tag, const std::string& text) {
  const auto found =
      std::find_if(m_Lines.begin(), m_Lines.end(),
                   [tag](const CQorvAboutListBoxItemData& line) { return line.Tag == tag; });
  if (found == m_Lines.end()) return;
  if (CQorvListBoxItem* item = m_List->Item(static_cast<int>(found - m_Lines.begin())))
    item->SetText(text);
}

void TQorvFormAbout::RefreshTimes() {
  const uint64_t now = m_Clock.Milliseconds();
  const uint64_t programMs = now > m_AppStart ? now - m_AppStart : 0;
  SetTaggedLine(CQorvAboutListBoxItemData::kMachineTime,
                TranslateFormat("CQorvAbout->Power Time: %s",
                                CQorvAppUtil::LongDurationText(
                                    static_cast<int64_t>(m_Clock.BootMilliseconds() / 1000))));
  SetTaggedLine(
      CQorvAboutListBoxItemData::kProgramTime,
      TranslateFormat("CQorvAbout->Application Start Time: %s",
                      CQorvAppUtil::LongDurationText(static_cast<int64_t>(programMs / 1000))));
}

void TQorvFormAbout::showEvent(QShowEvent* event) {
  TQorvFormBaseDialog::showEvent(event);
  if (!m_CustomLinesAdded) {
    m_CustomLinesAdded = true;
    AddCustomLines();
    m_List->EndUpdate();
    m_List->SelectIndex(0);
  }
  RefreshTimes();
  m_TimerRefresh.start();
}

void TQorvFormAbout::hideEvent(QHideEvent* event) {
  m_TimerRefresh.stop();
  TQorvFormBaseDialog::hideEvent(event);
}
