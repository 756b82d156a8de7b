/*
 * Runs a live update behind one small window. The first show starts a worker, a timer copies the
 * worker's progress into the labels and the bar, and the worker's end is posted to the main loop,
 * where it closes the window. The outcome is acted on in the destructor, which starts the setup or
 * shows the error. A static guarded pointer to the open window lets the free functions at the end
 * reach it and keeps ShowLiveUpdate from opening a second one.
 */
#include "liveupdate/Qorvformliveupdate.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmainloop.h"
#include "foundation/platform/Qorvprocess.h"
#include "ui/controls/Qorvbuttons.h"
#include "ui/controls/Qorvimage.h"
#include "ui/controls/Qorvlabeledtext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 246;
constexpr int kLabelWidth = 120;
constexpr int kRowHeight = 26;
constexpr int kButtonsHeight = 52;
constexpr int kProgressHeight = 60;
constexpr int kRefreshMs = 1000;
constexpr const char* kCancelCommand = "CancelLiveUpdate";

// A QPointer turns null by itself when the window is destroyed, so callers need just a null test.
// It does not own the window.
QPointer<TQorvFormLiveUpdate>& OpenWindow() {
  static QPointer<TQorvFormLiveUpdate> window;  // user-interface thread only
  return window;
}

// A caption on the left and its value beside it.
QLabel* AddRow(QWidget* parent, QVBoxLayout* rows, const char* name, QLabel*& caption) {
  // The caption label goes out through the reference and stays empty until RefreshTexts fills it,
  // so a change of language needs no new layout.
  auto* row = new QWidget(parent);
  row->setFixedHeight(kRowHeight);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  caption = new QLabel(row);
  caption->setFixedWidth(kLabelWidth);
  auto* value = new QLabel(row);
  value->setObjectName(name);
  line->addWidget(caption);
  line->addWidget(value, 1);
  rows->addWidget(row);
  return value;
}

// Gives the untranslated key, so that each refresh translates it into the current language. The
// default also serves a window that has no worker yet.
const char* PhaseKey(int phase) {
  switch (phase) {
    case kQorvLiveUpdateManifest:
      return "CQorvLiveUpdate->Get live update settings from server:";
    case kQorvLiveUpdateDownload:
      return "CQorvLiveUpdate->Downloading setup file from server:";
    default:
      return "CQorvLiveUpdate->Preparing downloading now:";
  }
}

}  // namespace

// Named after the running program and keeping its extension: a program file "demo" gives
// "demo_LiveUpdate_Setup" in the "liveupdate" folder.
std::string LiveUpdateSetupFile() {
  const std::string program = GetAppFileName();
  return GetAppDataDir() + "/liveupdate/" + CQorvFileLib::GetFileNameWithoutExtension(program) +
         "_LiveUpdate_Setup" + CQorvFileLib::ExtractFileExt(program);
}

std::string DefaultLiveUpdatePublicKeyFile() {
  return GetAppRootDir("others", true) + "liveupdate_public.pem";
}

TQorvFormLiveUpdate::TQorvFormLiveUpdate(CQorvFormContext& context, QWidget* owner,
                                         CQorvLiveUpdateJob job, std::function<void()> afterSetup,
                                         const IQorvClock& clock)
    : TQorvFormBase(context, "FormLiveUpdate", owner),
      m_Job(std::move(job)),
      m_AfterSetup(std::move(afterSetup)),
      m_Clock(clock),
      m_Created(clock.Milliseconds()) {
  ConfirmClose = true;
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFixedSize(kWidth, kHeight);
  // The folder is the user's alone: what lands in it is about to run.
  const std::string folder = CQorvFileLib::ExtractFilePathNoDelimiter(m_Job.SetupFile);
  // The folder has to exist before its mode can be set. Setting the mode on every opening also
  // covers a folder left from an earlier run.
  CQorvFileLib::ForceDirectories(folder);
  ::chmod(folder.c_str(), S_IRWXU);
  // Creates the labels and buttons that RefreshTexts dereferences, so it has to come first.
  BuildLayout();
  RefreshTexts();
  m_Timer.setInterval(kRefreshMs);
  connect(&m_Timer, &QTimer::timeout, this, [this] { RefreshProgress(); });
}

// Decides by the worker's result, so the worker is kept until its error text has been read. A
// window that was never shown has no worker and ends without any action.
TQorvFormLiveUpdate::~TQorvFormLiveUpdate() {
  m_Timer.stop();
  const int result = m_Worker ? m_Worker->Result() : kQorvLiveUpdateNone;
  if (result == kQorvLiveUpdateReady) {
    // The setup is launched before the callback, since the callback may end the program.
    StartSetup();
    if (m_AfterSetup) m_AfterSetup();
  } else if (result == kQorvLiveUpdateFailed && !m_Silent) {
    // Parented to the main window because this one is already being destroyed.
    Dialogs().ShowErrorBox(Context().MainWindow, m_Worker->Error());
  }
  m_Worker.reset();
  if (OpenWindow() == this) OpenWindow() = nullptr;
}

void TQorvFormLiveUpdate::BuildLayout() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(12, 12, 12, 0);
  auto* top = new QHBoxLayout();
  auto* icon = new CQorvImage(this);
  icon->setObjectName("ImageLiveUpdate");
  icon->setFixedSize(32, 32);
  icon->LoadPicture(GetAppRootDir("skins", true) + "liveupdate.png");
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* rows = new QVBoxLayout();
  // The caption indexes 0 to 3 must match the order of the keys in RefreshTexts.
  m_Title = AddRow(this, rows, "LabelUpgrading", m_Captions[0]);
  m_Date = AddRow(this, rows, "LabelUpgradeDate", m_Captions[1]);
  m_Remain = AddRow(this, rows, "LabelRemainTime", m_Captions[2]);
  m_Spent = AddRow(this, rows, "LabelSpentTime", m_Captions[3]);
  top->addLayout(rows, 1);
  main->addLayout(top);
  m_Progress = new CQorvLabeledProgressBar(this);
  m_Progress->setObjectName("ProgressBarDownload");
  // The bar counts in thousandths, the scale RefreshProgress uses for its position.
  m_Progress->SetMaximum(1000);
  m_Progress->setFixedHeight(kProgressHeight);
  main->addWidget(m_Progress);
  auto* strip = new QWidget(this);
  strip->setObjectName("LayoutButtons");
  strip->setFixedHeight(kButtonsHeight);
  main->addWidget(strip);
  m_Buttons = std::make_unique<CQorvButtons>(strip, [this](CQorvButtonBase& button, int kind) {
    // Takes the same way out as the window's own close button, through closeEvent, rather than
    // cancelling directly.
    if (kind == kQorvButtonClick && button.CommandName == kCancelCommand) close();
  });
}

void TQorvFormLiveUpdate::RefreshTexts() {
  setWindowTitle(QString::fromStdString(
      (CQorvApp::GetInstance() ? CQorvApp::GetInstance()->GetTitle() : std::string()) + " - " +
      Translate("CQorvLiveUpdate->Live Update")));
  const char* const captions[] = {"CQorvLiveUpdate->Updrading:", "CQorvLiveUpdate->Upgrade date:",
                                  "CQorvLiveUpdate->Remain time:", "CQorvLiveUpdate->Spent time:"};
  for (int i = 0; i < 4; ++i)
    m_Captions[i]->setText(QString::fromStdString(Translate(captions[i])));
  // The buttons are cleared first because this runs again on a change of language and would
  // otherwise add a second Cancel button.
  m_Buttons->Clear();
  m_Buttons->AddCornerButton(Translate("CQorvLiveUpdate->&Cancel live updating"), kCancelCommand,
                             true);
  RefreshProgress();
}

// Reads the worker's current state and also works without a worker, when totals count as zero and
// the date shows as unknown.
void TQorvFormLiveUpdate::RefreshProgress() {
  const std::string unknown = Translate("CQorvLiveUpdate->Unknown");
  const int64_t total = m_Worker ? m_Worker->Total() : 0;
  const int64_t done = m_Worker ? m_Worker->Done() : 0;
  // A total of zero, before the size is known, gives 0 instead of a division by zero.
  const double progress = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0;
  // Whole seconds since the window was constructed, not since the download began.
  const auto spent = static_cast<int64_t>((m_Clock.Milliseconds() - m_Created) / 1000);
  m_Progress->SetCaption(Translate(PhaseKey(m_Worker ? m_Worker->Phase() : 0)));
  m_Progress->SetPosition(static_cast<int>(progress * 1000));
  const auto show = [](QLabel* label, const std::string& text) {
    label->setText(QString::fromStdString(text));
  };
  show(m_Title, m_Worker ? m_Worker->Title() : std::string());
  const std::string date = m_Worker ? m_Worker->DateText() : std::string();
  show(m_Date, date.empty() ? unknown : date);
  show(m_Spent, CQorvAppUtil::DurationText(spent));
  // Assumes the average speed so far holds: 1000 of 4000 bytes after 30 seconds is 0.25, so 30 *
  // 0.75 / 0.25 = 90 seconds remain. At 0 the formula would divide by zero, and at 1 nothing is
  // left to estimate.
  show(m_Remain, progress > 0 && progress < 1
                     ? CQorvAppUtil::DurationText(static_cast<int64_t>(static_cast<double>(spent) *
                                                                       (1 - progress) / progress))
                     : unknown);
}

std::string TQorvFormLiveUpdate::GetClosePrompt() const {
  return Translate("CQorvLiveUpdate->Are you sure cancel live update and close the window?");
}

void TQorvFormLiveUpdate::showEvent(QShowEvent* event) {
  // Show events can come more than once; the worker is created on the first and kept afterwards.
  if (!m_Worker) {
    const std::weak_ptr<int> alive = m_Liveness;
    const QPointer<TQorvFormLiveUpdate> self(this);
    m_Worker = std::make_unique<CThreadLiveUpdate>(m_Job, [alive, self] {
      // The callback touches no window itself. It posts to the main loop, and the posted step
      // tests both guards there, as the window may have gone in between.
      QorvMainLoop().Post([alive, self] {
        if (!alive.expired() && self) self->WorkerEnded();
      });
    });
    m_Worker->Start();
    m_Timer.start();
  }
  TQorvFormBase::showEvent(event);
}

void TQorvFormLiveUpdate::closeEvent(QCloseEvent* event) {
  // The user confirmed: nothing is reported and nothing may start.
  if (CloseConfirmed && m_Worker && m_Worker->Result() == kQorvLiveUpdateNone) CancelUpdate();
  TQorvFormBase::closeEvent(event);
}

void TQorvFormLiveUpdate::CancelUpdate() {
  // Set before the wait so that a failure caused by the cancelling is not shown by the destructor.
  m_Silent = true;
  if (m_Worker) m_Worker->CancelAndWait();
}

void TQorvFormLiveUpdate::WorkerEnded() {
  RefreshProgress();
  // Must precede close(), which reaches closeEvent with the question already counted as answered.
  CloseConfirmed = true;
  close();
}

void TQorvFormLiveUpdate::StartSetup() const {
  // Two levels above the program's folder: "/opt/demo/bin/x" leads to "/opt/demo". The setup runs
  // detached so that it can outlive this program.
  const std::string installFolder = GetAppDir() + "/../../";
  QorvPlatform::SpawnDetached(m_Job.SetupFile,
                              {"/DIR=" + installFolder, "/LANG=" + CQorvLocale::GetLanguage()},
                              CQorvFileLib::ExtractFilePathNoDelimiter(m_Job.SetupFile));
}

TQorvFormLiveUpdate* ShowLiveUpdate(CQorvFormContext& context, QWidget* owner,
                                    const CQorvLiveUpdateSettings& settings, bool force,
                                    std::function<void()> afterSetup,
                                    const std::string& publicKeyFile) {
  // With a window already open, the new settings, `force` and `afterSetup` are dropped and the
  // running update goes on unchanged.
  if (TQorvFormLiveUpdate* open = OpenWindow()) {
    open->raise();
    open->activateWindow();
    return open;
  }
  CQorvLiveUpdateJob job;
  job.Update = settings;
  job.Force = force;
  job.LeftShiftDown =
      CQorvApp::GetInstance() && CQorvApp::GetInstance()->Platform().IsLeftShiftDown();
  job.SetupFile = LiveUpdateSetupFile();
  job.PublicKeyFile = publicKeyFile;
  auto* window = new TQorvFormLiveUpdate(context, owner, std::move(job), std::move(afterSetup));
  // Registered before show(), so the window can already be found while its first show event starts
  // the worker.
  OpenWindow() = window;
  window->show();
  return window;
}

void CancelLiveUpdate() {
  if (TQorvFormLiveUpdate* open = OpenWindow()) open->CancelUpdate();
}

void RefreshLiveUpdateTexts() {
  if (TQorvFormLiveUpdate* open = OpenWindow()) open->RefreshTexts();
}
