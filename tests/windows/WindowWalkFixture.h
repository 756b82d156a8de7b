#pragma once

#include "pos/windows/about/FormTilloraAbout.h"
#include "tests/windows/PaymentPageFixture.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// Takes the till through its windows as a cashier would, handing each to a check: the payment
// page, the code and result dialogs of a paid trade, both bill pages and the about window.
class CWindowWalkTest : public CPaymentPageTest {
 protected:
  using CCheck = std::function<void(QWidget& window, const char* what)>;

  void WalkTheWindows(const CCheck& check) {
    QTest::qWait(20);
    check(*m_Window, "payment page");
    TypeOnKeypad("25");
    Tap(Edit("EditAmount")->GetSelectButton());
    TFormPayConfirm* confirm = OpenDialog<TFormPayConfirm>();
    ASSERT_NE(confirm, nullptr);
    check(*confirm, "code dialog");
    QTest::keyClicks(confirm->GetCodeEdit().GetEdit(), QString::fromStdString(PaymentCode(0)));
    m_Clock.SetNow(m_Clock.Now() + 2.0 / 86400);
    Press(confirm, Qt::Key_Return);
    TFormPayFinishPrompt* result = OpenDialog<TFormPayFinishPrompt>();
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !result->IsRunningInBackground(); }));
    check(*result, "result dialog");
    const QPointer<TFormPayFinishPrompt> watched(result);
    Press(result, Qt::Key_Escape);
    ASSERT_TRUE(WaitFreed(watched));
    ShowPage(1);
    check(*m_Window, "online bill page");
    ShowPage(2);
    check(*m_Window, "local bill page");
    ShowPage(6);
    TFormTilloraAbout* about = OpenDialog<TFormTilloraAbout>();
    ASSERT_NE(about, nullptr);
    check(*about, "about window");
    about->close();
  }

  // Taps the page button at `index` of the page bar and waits for the page.
  void ShowPage(int index) {
    const QList<QWidget*> pages =
        Find<QWidget>(m_Window, "LayoutButtons")
            ->findChildren<QWidget*>("QorvImageButton", Qt::FindDirectChildrenOnly);
    ASSERT_GT(pages.size(), index);
    Tap(pages[index]);
    ASSERT_TRUE(WaitUntil([&] { return !m_Window->IsRunningInBackground(); }));
    QTest::qWait(20);
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
};
