#include "ui/forms/Qorvformbasedialog.h"

#include "tests/support/WindowTest.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

class CDialogTest : public CWindowTest {
 protected:
  CDialogTest() : m_Dialog(new TQorvFormBaseDialog(m_Context, "QorvFormSample")) {
    m_Dialog->OnResult = [this](TQorvFormBaseDialog&, int result, bool& allowClose) {
      m_Results.push_back(result);
      allowClose = m_AllowClose;
    };
  }

  QPointer<TQorvFormBaseDialog> m_Dialog;
  std::vector<int> m_Results;
  bool m_AllowClose = true;
};

}  // namespace

TEST_F(CDialogTest, TwoButtonsShareTheStripEqually) {
  m_Dialog->show();
  CQorvButtons& buttons = m_Dialog->GetButtons();
  ASSERT_EQ(buttons.GetCount(), 2u);
  EXPECT_EQ(Find<QWidget>(m_Dialog, "LayoutButtons")->width(), 618);
  EXPECT_EQ(buttons.Get(0)->GetControl()->geometry(), QRect(5, 5, 301, 40));
  EXPECT_EQ(buttons.Get(1)->GetControl()->geometry(), QRect(311, 5, 301, 40));
  EXPECT_EQ(buttons.Get(0)->GetText(), "&OK");
  EXPECT_EQ(m_Dialog->focusWidget(), buttons.Get(0)->GetControl());
  EXPECT_EQ(Find<QWidget>(m_Dialog, "LayoutStatus")->height(), 40);
}

TEST_F(CDialogTest, OkReportsAcceptAndCloses) {
  m_Dialog->show();
  ASSERT_TRUE(TapCommand(m_Dialog->GetButtons(), "CmdQorvBaseDialogOK"));
  EXPECT_EQ(m_Results, std::vector<int>{kQorvDialogAccept});
  EXPECT_TRUE(WaitFreed(m_Dialog));
}

TEST_F(CDialogTest, EscCancelsAndTheCallbackMayKeepTheDialogOpen) {
  m_AllowClose = false;
  m_Dialog->show();
  Press(m_Dialog, Qt::Key_Escape);
  EXPECT_EQ(m_Results, std::vector<int>{kQorvDialogCancel});
  QTest::qWait(20);
  ASSERT_FALSE(m_Dialog.isNull());
  EXPECT_TRUE(m_Dialog->isVisible());
  // Enter does nothing unless the dialog accepts it.
  Press(m_Dialog, Qt::Key_Return);
  EXPECT_EQ(m_Results.size(), 1u);
  m_Dialog->EnterAccepts = true;
  Press(m_Dialog, Qt::Key_Return);
  EXPECT_EQ(m_Results, (std::vector<int>{kQorvDialogCancel, kQorvDialogAccept}));
}

TEST_F(CDialogTest, ShowModalReturnsTheResultOnceTheDialogHasClosed) {
  QTimer::singleShot(50, [this] { TapCommand(m_Dialog->GetButtons(), "CmdQorvBaseDialogCancel"); });
  EXPECT_EQ(m_Dialog->ShowModal(), kQorvDialogCancel);
  EXPECT_EQ(m_Context.ModalForm, nullptr);
  EXPECT_TRUE(WaitFreed(m_Dialog));
}

TEST_F(CDialogTest, WithoutTheStatusStripTheClientStartsAtTheTop) {
  m_Dialog->ShowStatus = false;
  m_Dialog->SetStatusText("hidden");
  m_Dialog->show();
  EXPECT_FALSE(Find<QWidget>(m_Dialog, "LayoutStatus")->isVisible());
  EXPECT_EQ(m_Dialog->GetClient()->y(), 0);
}
