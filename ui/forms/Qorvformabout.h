#pragma once

#include "foundation/Qorvsystem.h"
#include "ui/forms/Qorvformbasedialog.h"

#include <QTimer>

#include <string>
#include <vector>

class CQorvListBoxWithPopupMenu;
class CQorvUrlLinkLabel;

// What a line of the about list is: a fixed line, or one of the two running times.
struct CQorvAboutListBoxItemData {
  static constexpr int kFixed = 0;
  static constexpr int kMachineTime = 1;
  static constexpr int kProgramTime = 2;
  int Tag = kFixed;
};

// The about dialog: the program's identity, the platform, the machine's and the program's
// running times (ticking every second) and the program's folders; a right click on the list
// opens the folders, and a link at the bottom opens the web site when one is set.
class TQorvFormAbout : public TQorvFormBaseDialog {
  Q_OBJECT

 public:
  TQorvFormAbout(CQorvFormContext& context, const QString& designedName, QWidget* parent = nullptr,
                 const IQorvClock& clock = QorvSystemClock());

  bool HasCancelButton() override { return false; }
  // Runs when the window is shown, before the times are filled in; derived windows add their
  // lines here.
  virtual bool AddCustomLines() { return true; }
  virtual void RefreshTimes();

  void AddInfoLine(int tag, const std::string& text);
  // Replaces the text of the first line with the tag.
  void SetTaggedLine(int tag, const std::string& text);

  CQorvListBoxWithPopupMenu& GetList() const { return *m_List; }
  // Null when no web site is set.
  CQorvUrlLinkLabel* GetLink() const { return m_Link; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void AddFolderMenu();
  void AddIdentityLines();
  void AddWebSiteLink();

  const IQorvClock& m_Clock;
  const uint64_t m_AppStart;
  CQorvListBoxWithPopupMenu* m_List;
  CQorvUrlLinkLabel* m_Link = nullptr;
  QTimer m_TimerRefresh;
  std::vector<CQorvAboutListBoxItemData> m_Lines;
  bool m_CustomLinesAdded = false;
};
