#pragma once

#include "liveupdate/Qorvliveupdatemonitor.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CQorvUrlLinkLabel;
class CTilloraTill;
class QLabel;
class QPushButton;

// The main window's status strip: the program's name and version, the clock, the live update
// link (enabled once the maker's server offers another build), the head office's state when the
// till sends to one, and the web site's link, or on a training till the banner that opens the
// help on payment codes.
class CTilloraStatusStripView : public QWidget {
  Q_OBJECT

 public:
  CTilloraStatusStripView(CTilloraTill& till, QWidget* parent);
  ~CTilloraStatusStripView() override;

  // Starts the clock.
  void Start();
  // The texts in the current language.
  void Localize(const std::string& appName);
  void Arrange();
  // Asks the maker's server for a newer build now and then, unless the till trains or was
  // started without it.
  void StartLiveUpdateMonitor();
  // What the live update of this program checks and downloads.
  CQorvLiveUpdateSettings LiveUpdateSettings() const;

  std::function<void()> OnOpenLiveUpdate;
  std::function<void()> OnTrainingHelp;
  // The clock passed midnight since it last showed.
  std::function<void()> OnNewDay;

 private:
  void ShowTime();

  CTilloraTill& m_Till;
  QLabel* m_LabelAppName;
  QLabel* m_LabelDateTime;
  QLabel* m_LabelHeadOffice;
  CQorvUrlLinkLabel* m_LiveUpdateLink;
  CQorvUrlLinkLabel* m_WebSiteLink;
  QPushButton* m_TrainingBanner;
  QTimer m_TimerRefreshTime;
  double m_Day = 0;  // the date the clock showed last
  std::unique_ptr<CQorvLiveUpdateMonitor> m_LiveUpdateMonitor;
};
