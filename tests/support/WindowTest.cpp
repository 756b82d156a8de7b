#include "tests/support/WindowTest.h"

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
  if (callback) callback(answer);
}

void CScriptedDialogs::ShowSelection(QWidget*, const std::string& caption, const std::string&,
                                     const CQorvSelectionContainer& items,
                                     const std::string& selectedText,
                                     CQorvSelectionCallback callback) {
  CSelection selection{caption, selectedText, {}};
  for (int32_t i = 0; i < items.GetCount(); ++i) selection.Texts.push_back(items.Get(i)->Text);
  Selections.push_back(selection);
  if (Choices.empty()) return;
  const std::string choice = Choices.front();
  Choices.pop_front();
  if (callback) callback(2, choice);
}

void CScriptedDialogs::ShowSelectLanguage(QWidget*, CQorvLanguageCallback callback) {
  Selections.push_back({"language", "", {}});
  if (Choices.empty()) return;
  const std::string choice = Choices.front();
  Choices.pop_front();
  if (callback) callback(choice);
}

void CScriptedDialogs::ShowSaveFile(QWidget*, const std::string&, const std::string&,
                                    const std::string&, const std::string& initialPath,
                                    CQorvFileCallback callback) {
  AnswerFile(initialPath, std::move(callback));
}

void CScriptedDialogs::ShowOpenFile(QWidget*, const std::string&, const std::string&,
                                    const std::string& initialPath, CQorvFileCallback callback) {
  AnswerFile(initialPath, std::move(callback));
}

void CScriptedDialogs::AnswerFile(const std::string& initialPath, CQorvFileCallback callback) {
  FileDialogs.push_back(initialPath);
  if (Files.empty()) return;
  const std::string file = Files.front();
  Files.pop_front();
  if (callback) callback(file);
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

void CWindowTest::DoubleTap(QWidget* control, const QPoint& at) {
  QTest::mouseClick(control, Qt::LeftButton, {}, at);
  QTest::mouseDClick(control, Qt::LeftButton, {}, at);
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
