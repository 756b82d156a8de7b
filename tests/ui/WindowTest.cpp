/*
 * Stands in for the user in window tests: questions are answered from a queue without a box, and
 * keys and clicks are sent by QTest. The constructor gives the form context the addresses of the
 * scripted dialogs and the temporary state database. The destructor deletes the remaining windows
 * in its body, while those members still exist.
 */
#include "tests/ui/WindowTest.h"

#include <QApplication>
#include <QPointer>

void CScriptedDialogs::ShowMsgBox(QWidget* owner, const std::string& text, int style,
                                  CQorvMsgBoxCallback callback, int defaultResult) {
  Asked.push_back({owner, text, style, defaultResult});
  int answer = defaultResult;
  if (!Answers.empty()) {
    answer = Answers.front();
    Answers.pop_front();
  }
  // The callback runs before this call returns, so the caller sees its question already answered.
  if (callback) callback(answer);
}

CWindowTest::CWindowTest() {
  std::string error;
  EXPECT_TRUE(m_States.Open(m_Dir.File("states.inidb"), 1, error)) << error;
  m_Context.Dialogs = &m_Dialogs;
  m_Context.StateStore = &m_States;
}

CWindowTest::~CWindowTest() {
  // Windows that closed are freed by deferred deletes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // A guarded pointer turns null when an owner's deletion takes its window along, and deleting
  // null does nothing. Plain pointers would be deleted twice.
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) windows.emplace_back(window);
  // Deleting a window deletes the windows it owns.
  for (const QPointer<QWidget>& window : windows) delete window.data();
}

void CWindowTest::ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

void CWindowTest::Press(QWidget* window, Qt::Key key) {
  QWidget* focused = window->focusWidget();
  QTest::keyClick(focused ? focused : window, key);
}

void CWindowTest::Tap(QWidget* control) {
  QTest::mouseClick(control, Qt::LeftButton);
}

bool CWindowTest::TapCommand(const CQorvButtons& bar, const std::string& command) {
  CQorvButtonBase* button = bar.FindByCommand(command);
  if (!button || !button->GetControl()) return false;
  Tap(button->GetControl());
  return true;
}

bool CWindowTest::WaitUntil(const std::function<bool()>& condition, int milliseconds) {
  return QTest::qWaitFor(condition, milliseconds);
}
