#pragma once

#include "data/Qorvinidb.h"
#include "tests/support/TestSupport.h"
#include "ui/controls/Qorvbuttons.h"
#include "ui/forms/Qorvdialogs.h"
#include "ui/forms/Qorvformcontext.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

// A door for questions that answers like a user at once: with the next answer it was given, or
// with the box's default result. It records every question.
class CScriptedDialogs final : public IQorvDialogs {
 public:
  struct CQuestion {
    QWidget* Owner;
    std::string Text;
    int Style;
    int DefaultResult;
  };

  void ShowMsgBox(QWidget* owner, const std::string& text, int style, CQorvMsgBoxCallback callback,
                  int defaultResult) override;

  std::deque<int> Answers;
  std::vector<CQuestion> Asked;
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
  // Taps the button of the command in the bar; false when there is none.
  static bool TapCommand(const CQorvButtons& bar, const std::string& command);
  static bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 5000);

  CTempDir m_Dir;
  CQorvIniDb m_States;
  CScriptedDialogs m_Dialogs;
  CQorvFormContext m_Context;
};
