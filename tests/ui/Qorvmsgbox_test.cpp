/*
 * Opens real message boxes through CQorvFormDialogs and checks which results keys, buttons and
 * closing report. A test calls Ask, finds the box under the owner with Box, acts on it and then
 * calls Answer, which waits for the callback and for the box to be destroyed. That last wait
 * matters because Box searches the owner's children and must not find the box of the case before.
 */
#include "ui/forms/Qorvmsgbox.h"

#include "tests/support/WindowTest.h"
#include "ui/forms/Qorvformdialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include <optional>

namespace {

class CMsgBoxTest : public CWindowTest {
 protected:
  CMsgBoxTest() : m_Door(m_Context) {
    m_Context.Dialogs = &m_Door;
    m_Owner.show();
  }

  // The box the door opened for the owner.
  TQorvFormMsgBox* Box() const { return m_Owner.findChild<TQorvFormMsgBox*>(); }

  // Returns empty as long as the box is unanswered, since ShowMsgBox does not wait for the user;
  // the result arrives later through the callback.
  std::optional<int> Ask(int style, int defaultResult) {
    m_Result.reset();
    m_Door.ShowMsgBox(
        &m_Owner, "Paper is out.", style,
        [this](int result) {
          EXPECT_FALSE(m_Result.has_value()) << "answered twice";
          m_Result = result;
        },
        defaultResult);
    return m_Result;
  }

  // Waits for the answer and for the box to be gone.
  std::optional<int> Answer() {
    WaitUntil([this] {
      // A local wait loop does not deliver deferred deletions by itself, so without this the
      // closed box would stay findable.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return m_Result.has_value() && !Box();
    });
    return m_Result;
  }

  // Declared before the owner, so it outlives the owner and any box still open under it.
  CQorvFormDialogs m_Door;
  QWidget m_Owner;
  std::optional<int> m_Result;
};

}  // namespace

TEST_F(CMsgBoxTest, EscAndEnterReportWhatTheStyleGives) {
  // Esc picks Cancel where the style has it, otherwise No, Ignore or OK. Return confirms OK and
  // Retry, but leaves a Yes/No question and a lone Cancel unanswered.
  const struct {
    int style;
    int defaultResult;
    Qt::Key key;
    std::optional<int> expected;  // none: the box stays
  } cases[] = {
      {kQorvMbYesNo, kQorvMrYes, Qt::Key_Escape, kQorvMrNo},
      {kQorvMbYesNo, kQorvMrYes, Qt::Key_Return, std::nullopt},
      {kQorvMbOk, kQorvMrOk, Qt::Key_Return, kQorvMrOk},
      {kQorvMbOk, kQorvMrOk, Qt::Key_Escape, kQorvMrOk},
      {kQorvMbOkCancel, kQorvMrOk, Qt::Key_Escape, kQorvMrCancel},
      {kQorvMbRetryIgnore, kQorvMrRetry, Qt::Key_Return, kQorvMrRetry},
      {kQorvMbRetryIgnore, kQorvMrRetry, Qt::Key_Escape, kQorvMrIgnore},
      {kQorvMbYesNoCancel, kQorvMrNo, Qt::Key_Escape, kQorvMrCancel},
      {kQorvMbCancel, kQorvMrCancel, Qt::Key_Return, std::nullopt},
  };
  for (const auto& test : cases) {
    const std::string name = std::to_string(test.style) + "/" + std::to_string(test.key);
    EXPECT_FALSE(Ask(test.style, test.defaultResult).has_value()) << name;
    TQorvFormMsgBox* box = Box();
    ASSERT_NE(box, nullptr) << name;
    ASSERT_TRUE(WaitUntil([box] { return box->isVisible(); })) << name;
    Press(box, test.key);
    if (test.expected) {
      EXPECT_EQ(Answer(), test.expected) << name;
      continue;
    }
    // Gives a wrong answer time to arrive before its absence is checked.
    QTest::qWait(20);
    EXPECT_FALSE(m_Result.has_value()) << name;
    ASSERT_EQ(Box(), box) << name;
    box->close();
    EXPECT_EQ(Answer(), box->GetResult()) << name;
  }
}

TEST_F(CMsgBoxTest, TheDefaultButtonHasTheFocusAndEveryButtonItsResult) {
  // Buttons and kind are combined in one style value; without a kind the label reads
  // "Information:", as the cases below show.
  Ask(kQorvMbRetryIgnore | kQorvMbWarning, kQorvMrRetry);
  TQorvFormMsgBox* box = Box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QGuiApplication::applicationDisplayName());
  EXPECT_EQ(Find<QLabel>(box, "LabelStatus")->text(), "Warning:");
  EXPECT_EQ(Find<QPlainTextEdit>(box, "MemoMsg")->toPlainText(), "Paper is out.");
  CQorvButtons& buttons = box->GetButtons();
  ASSERT_EQ(buttons.GetCount(), 2u);
  EXPECT_EQ(box->focusWidget(), buttons.FindByCommand("CmdQorvBaseDialogRetry")->GetControl());
  TapCommand(buttons, "CmdQorvBaseDialogIgnore");
  EXPECT_EQ(Answer(), kQorvMrIgnore);

  const struct {
    int style;
    const char* command;
    int expected;
    const char* kind;
  } cases[] = {
      {kQorvMbYesNoCancel | kQorvMbConfirmation, "CmdQorvBaseDialogYes", kQorvMrYes,
       "Confirmation:"},
      {kQorvMbYesNoCancel, "CmdQorvBaseDialogCancel", kQorvMrCancel, "Information:"},
      {kQorvMbOkCancel | kQorvMbError, "CmdQorvBaseDialogCancel", kQorvMrCancel, "Error:"},
      {kQorvMbYesNo, "CmdQorvBaseDialogNo", kQorvMrNo, "Information:"},
  };
  for (const auto& test : cases) {
    // OK is passed as the default even for styles without that button; the tapped button decides
    // the result.
    Ask(test.style, kQorvMrOk);
    ASSERT_NE(Box(), nullptr) << test.command;
    EXPECT_EQ(Find<QLabel>(Box(), "LabelStatus")->text(), test.kind);
    TapCommand(Box()->GetButtons(), test.command);
    EXPECT_EQ(Answer(), test.expected) << test.command;
  }
}

TEST_F(CMsgBoxTest, ALoneButtonTakesTheFocusWhateverTheDefault) {
  Ask(kQorvMbCancel, kQorvMrOk);
  ASSERT_NE(Box(), nullptr);
  EXPECT_EQ(Box()->focusWidget(), Box()->GetButtons().Get(0)->GetControl());
  EXPECT_EQ(Box()->GetButtons().Get(0)->CommandName, "CmdQorvBaseDialogCancel");
  // Closing the window reports Cancel here, not the default OK that was passed in.
  Box()->close();
  EXPECT_EQ(Answer(), kQorvMrCancel);
}
