#include "pos/windows/about/FormTilloraAbout.h"
#include "tests/windows/PaymentPageFixture.h"
#include "ui/controls/Qorvimage.h"

#include <QAbstractButton>
#include <QAccessible>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool IsCommand(const QWidget& widget) {
  return qobject_cast<const QAbstractButton*>(&widget) || widget.objectName() == "QorvImageButton";
}

// The commands shown in `window` that a screen reader could not name.
std::vector<std::string> UnnamedCommands(const QWidget& window) {
  std::vector<std::string> unnamed;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || !IsCommand(*widget)) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
      unnamed.push_back(widget->metaObject()->className() + std::string(" ") +
                        widget->objectName().toStdString() + " in " +
                        widget->parentWidget()->objectName().toStdString());
  }
  return unnamed;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class CAccessibilityTest : public CPaymentPageTest {
 protected:
  void ExpectAllNamed(const QWidget& window, const char* what) {
    const std::vector<std::string> unnamed = UnnamedCommands(window);
    EXPECT_TRUE(unnamed.empty()) << what << ":\n" << Joined(unnamed);
  }
  void ShowPage(int index) {
    const QList<QWidget*> pages =
        Find<QWidget>(m_Window, "LayoutButtons")
            ->findChildren<QWidget*>("QorvImageButton", Qt::FindDirectChildrenOnly);
    ASSERT_GT(pages.size(), index);
    Tap(pages[index]);
    ASSERT_TRUE(WaitUntil([&] { return !m_Window->IsRunningInBackground(); }));
  }
};

}  // namespace

TEST_F(CAccessibilityTest, EveryCommandHasANameAScreenReaderReads) {
  ExpectAllNamed(*m_Window, "payment page");
  TypeOnKeypad("25");
  Tap(Edit("EditAmount")->GetSelectButton());
  TFormPayConfirm* confirm = OpenDialog<TFormPayConfirm>();
  ASSERT_NE(confirm, nullptr);
  ExpectAllNamed(*confirm, "code dialog");
  QTest::keyClicks(confirm->GetCodeEdit().GetEdit(), QString::fromStdString(PaymentCode(0)));
  m_Clock.SetNow(m_Clock.Now() + 2.0 / 86400);
  Press(confirm, Qt::Key_Return);
  TFormPayFinishPrompt* result = OpenDialog<TFormPayFinishPrompt>();
  ASSERT_NE(result, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !result->IsRunningInBackground(); }));
  ExpectAllNamed(*result, "result dialog");
  const QPointer<TFormPayFinishPrompt> watched(result);
  Press(result, Qt::Key_Escape);
  ASSERT_TRUE(WaitFreed(watched));

  ShowPage(2);
  ExpectAllNamed(*m_Window, "local bill page");
  ShowPage(6);
  TFormTilloraAbout* about = OpenDialog<TFormTilloraAbout>();
  ASSERT_NE(about, nullptr);
  ExpectAllNamed(*about, "about window");
  about->close();
}
