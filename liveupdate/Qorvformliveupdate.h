#pragma once

#include "liveupdate/Qorvliveupdatethread.h"
#include "ui/forms/Qorvformbase.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class CQorvLabeledProgressBar;
class QLabel;
class CQorvButtons;

// The live update window: the manifest read again, the setup downloaded with its progress and
// checked, then started when the window is destroyed; the program ends through `afterSetup`.
// A failure is shown once the window has closed, unless the user cancelled.
class TQorvFormLiveUpdate : public TQorvFormBase {
  Q_OBJECT

 public:
  TQorvFormLiveUpdate(CQorvFormContext& context, QWidget* owner, CQorvLiveUpdateJob job,
                      std::function<void()> afterSetup,
                      const IQorvClock& clock = QorvSystemClock());
  ~TQorvFormLiveUpdate() override;

  std::string GetClosePrompt() const override;
  // Re-reads the translated texts.
  void RefreshTexts();
  // Aborts the download as the user's Cancel does, without the question.
  void CancelUpdate();
  const CThreadLiveUpdate* Worker() const { return m_Worker.get(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  void RefreshProgress();
  void WorkerEnded();
  void StartSetup() const;

  CQorvLiveUpdateJob m_Job;
  const std::function<void()> m_AfterSetup;
  const IQorvClock& m_Clock;
  const uint64_t m_Created;
  std::unique_ptr<CThreadLiveUpdate> m_Worker;
  bool m_Silent = false;
  QLabel* m_Captions[4] = {};
  QLabel* m_Title = nullptr;
  QLabel* m_Date = nullptr;
  QLabel* m_Remain = nullptr;
  QLabel* m_Spent = nullptr;
  CQorvLabeledProgressBar* m_Progress = nullptr;
  std::unique_ptr<CQorvButtons> m_Buttons;
  QTimer m_Timer;
  // The worker's end reaches the window through the main loop, and never a window that is gone.
  std::shared_ptr<int> m_Liveness = std::make_shared<int>(0);
};

// Where the setup is downloaded: a private folder of the data folder.
std::string LiveUpdateSetupFile();
// The maker's public key shipped with the program.
std::string DefaultLiveUpdatePublicKeyFile();

// Opens the live update window, or brings the open one to the front: one at a time. Left
// Shift is read here, on the user-interface thread.
TQorvFormLiveUpdate* ShowLiveUpdate(
    CQorvFormContext& context, QWidget* owner, const CQorvLiveUpdateSettings& settings, bool force,
    std::function<void()> afterSetup,
    const std::string& publicKeyFile = DefaultLiveUpdatePublicKeyFile());
// Cancels the open window's update, if any.
void CancelLiveUpdate();
void RefreshLiveUpdateTexts();
