#pragma once

#include "data/Qorvinidb.h"
#include "tests/support/TestSupport.h"
#include "ui/controls/Qorvbuttons.h"
#include "ui/forms/Qorvdialogs.h"
#include "ui/forms/Qorvformcontext.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

// A door for questions that answers like a user at once: a message box with the next answer it
// was given, or with the box's default result; a selection with the next choice, or not at all.
// It records every question.
class CScriptedDialogs final : public IQorvDialogs {
 public:
  struct CQuestion {
    QWidget* Owner;
    std::string Text;
    int Style;
    int DefaultResult;
  };

  struct CSelection {
    std::string Caption;
    std::string SelectedText;
    std::vector<std::string> Texts;
  };

  void ShowMsgBox(QWidget* owner, const std::string& text, int style, CQorvMsgBoxCallback callback,
                  int defaultResult) override;
  void ShowSelection(QWidget* owner, const std::string& caption, const std::string& prompt,
                     const CQorvSelectionContainer& items, const std::string& selectedText,
                     CQorvSelectionCallback callback) override;
  void ShowSelectLanguage(QWidget* owner, CQorvLanguageCallback callback) override;
  // Records the initial path and answers with the next of Files, or cancels.
  void ShowSaveFile(QWidget* owner, const std::string& title, const std::string& filter,
                    const std::string& defaultExtension, const std::string& initialPath,
                    CQorvFileCallback callback) override;
  // The same for a file to read.
  void ShowOpenFile(QWidget* owner, const std::string& title, const std::string& filter,
                    const std::string& initialPath, CQorvFileCallback callback) override;

  std::deque<int> Answers;
  std::vector<CQuestion> Asked;
  std::deque<std::string> Choices;
  std::vector<CSelection> Selections;
  std::deque<std::string> Files;
  std::vector<std::string> FileDialogs;

 private:
  void AnswerFile(const std::string& initialPath, CQorvFileCallback callback);
};

// The base of window tests: a form context whose questions the test answers and whose window
// states go to a temporary database, and the hands of a cashier.
class CWindowTest : public ::testing::Test {
 protected:
  CWindowTest();
  ~CWindowTest() override;

  template <class T>
  static T* Find(const QWidget* root, const char* objectName) {
    return root->findChild<T*>(objectName);
  }
  // Shows the window and waits until it is the active one, as the window a cashier works in.
  static void ShowActive(QWidget* window);
  // Presses the key on the widget that has the focus in `window` (the window itself when none).
  static void Press(QWidget* window, Qt::Key key);
  static void Tap(QWidget* control);
  // Two taps at the point of `control`, the second one a double click, as the platform sends them.
  static void DoubleTap(QWidget* control, const QPoint& at);
  // Taps the button of the command in the bar; false when there is none.
  static bool TapCommand(const CQorvButtons& bar, const std::string& command);
  static bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 5000);
  // Waits until a window that closed has been freed.
  template <class T>
  static bool WaitFreed(const QPointer<T>& window) {
    return WaitUntil([&window] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return window.isNull();
    });
  }

  CTempDir m_Dir;
  CQorvIniDb m_States;
  CScriptedDialogs m_Dialogs;
  CQorvFormContext m_Context;
};
