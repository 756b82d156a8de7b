#include "ui/controls/Qorvbuttons.h"

#include "tests/support/WindowTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

struct CTypingCase {
  const char* name;
  const char* text;
  int caret;
  int selectionStart;  // -1: none
  int selectionLength;
  bool readOnly;
  const char* command;
  const char* expected;
  int expectedCaret;
};

// A window with an edit and a keypad, as a payment dialog has them.
class CKeypadTest : public CWindowTest {
 protected:
  CKeypadTest()
      : m_Edit(new QLineEdit(&m_Window)),
        m_Keys(new QWidget(&m_Window)),
        m_Bar(m_Keys, [this](CQorvButtonBase& button, int kind) {
          m_Clicked.push_back(button.CommandName + "/" + std::to_string(kind));
        }) {
    m_Window.resize(400, 200);
    m_Edit->setGeometry(0, 0, 400, 40);
    m_Keys->setGeometry(0, 50, 400, 100);
    m_Bar.Mode = kQorvButtonsGrid;
    m_Bar.Rows = 2;
    m_Bar.Columns = 6;
    EXPECT_TRUE(m_Bar.AddDigitPad());
    ShowActive(&m_Window);
    m_Edit->setFocus();
  }

  QWidget m_Window;
  QLineEdit* m_Edit;
  QWidget* m_Keys;
  CQorvButtons m_Bar;
  std::vector<std::string> m_Clicked;
};

}  // namespace

TEST_F(CKeypadTest, KeysTypeIntoTheFocusedEditAndNeverTakeTheFocus) {
  const CTypingCase cases[] = {
      {"digit at the end", "12", 2, -1, 0, false, "virtual_key_char_7", "127", 3},
      {"00 at the caret", "1234", 2, -1, 0, false, "virtual_string_keys", "120034", 4},
      {"Backspace at the start", "1234", 0, -1, 0, false, "virtual_key_back", "1234", 0},
      {"Backspace before the caret", "1234", 3, -1, 0, false, "virtual_key_back", "124", 2},
      {"Backspace over a selection", "123456", 0, 1, 3, false, "virtual_key_back", "156", 1},
      {"digit over a selection", "123456", 0, 1, 3, false, "virtual_key_char_9", "1956", 2},
      {"read-only target", "1234", 2, -1, 0, true, "virtual_key_char_5", "1234", 2},
      {"read-only Backspace", "1234", 2, -1, 0, true, "virtual_key_back", "1234", 2},
  };
  for (const CTypingCase& test : cases) {
    m_Edit->setReadOnly(test.readOnly);
    m_Edit->setText(test.text);
    m_Edit->setCursorPosition(test.caret);
    if (test.selectionStart >= 0) m_Edit->setSelection(test.selectionStart, test.selectionLength);
    ASSERT_TRUE(TapCommand(m_Bar, test.command)) << test.name;
    EXPECT_EQ(m_Edit->text().toStdString(), test.expected) << test.name;
    EXPECT_EQ(m_Edit->cursorPosition(), test.expectedCaret) << test.name;
    EXPECT_EQ(m_Window.focusWidget(), m_Edit) << test.name;
  }
  // Key buttons type; they do not reach the handler.
  EXPECT_TRUE(m_Clicked.empty());
}

// Without a pointer: Tab goes from the edit to the keys, and Space or Enter on one types into the
// edit.
TEST_F(CKeypadTest, TabReachesTheKeysAndSpaceTypesWhereTheTapWould) {
  m_Bar.KeyTarget = m_Edit;
  m_Edit->setText("12");
  QTest::keyClick(m_Edit, Qt::Key_Tab);
  QWidget* key = m_Window.focusWidget();
  ASSERT_EQ(key, m_Bar.FindByCommand("virtual_key_char_0")->GetControl());
  QTest::keyClick(key, Qt::Key_Space);
  QTest::keyClick(key, Qt::Key_Return);
  EXPECT_EQ(m_Edit->text(), "1200");
  EXPECT_EQ(m_Window.focusWidget(), key);
  EXPECT_TRUE(m_Clicked.empty());
}

// A scanner or keyboard typing while Tab has left the focus on a key: the text goes to the edit,
// which takes the focus, so the code's Enter lands there too.
TEST_F(CKeypadTest, TypingOnAFocusedKeyGoesToTheEdit) {
  m_Bar.KeyTarget = m_Edit;
  m_Edit->setText("9");
  m_Edit->setCursorPosition(1);
  QTest::keyClick(m_Edit, Qt::Key_Tab);
  QWidget* key = m_Window.focusWidget();
  ASSERT_NE(key, m_Edit);
  QTest::keyClicks(key, "134567");
  EXPECT_EQ(m_Window.focusWidget(), m_Edit);
  QTest::keyClick(m_Window.focusWidget(), Qt::Key_Backspace);
  EXPECT_EQ(m_Edit->text(), "913456");
  EXPECT_TRUE(m_Clicked.empty());
}

TEST_F(CKeypadTest, AClearedKeyNoLongerClicksButWhoeverWatchesItHearsItGo) {
  const QPointer<QWidget> key = m_Bar.Get(0)->GetControl();
  auto* button = qobject_cast<QAbstractButton*>(key.data());
  ASSERT_NE(button, nullptr);
  // As a style sheet watches every control it styles.
  bool heard = false;
  QObject::connect(key, &QObject::destroyed, &m_Window, [&heard] { heard = true; });
  m_Bar.Clear();
  ASSERT_FALSE(key.isNull());  // freed later: it may be sending the click that cleared the bar
  button->click();
  EXPECT_TRUE(m_Clicked.empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(key.isNull());
  EXPECT_TRUE(heard);
}

TEST_F(CKeypadTest, TheKeyTargetCanBeAMultiLineText) {
  auto* memo = new QPlainTextEdit(&m_Window);
  memo->setPlainText("ab\ncd");
  m_Bar.KeyTarget = memo;
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(4);
  memo->setTextCursor(cursor);
  ASSERT_TRUE(TapCommand(m_Bar, "virtual_key_back"));
  ASSERT_TRUE(TapCommand(m_Bar, "virtual_string_keys"));
  EXPECT_EQ(memo->toPlainText().toStdString(), "ab\n00d");
  m_Bar.ClickByCommand("virtual_key_char_1");
  EXPECT_EQ(memo->toPlainText().toStdString(), "ab\n001d");
}

TEST_F(CKeypadTest, KeysAreLaidOutInUniformCellsOfTheGrid) {
  // Twelve keys in 400 × 100, margin 5, spacing 3: cells of 62 × 43 offset by 1 and 0.
  ASSERT_EQ(m_Bar.GetCount(), 12u);
  EXPECT_EQ(m_Bar.Get(0)->GetControl()->geometry(), QRect(6, 5, 62, 43));
  EXPECT_EQ(m_Bar.Get(5)->GetControl()->geometry(), QRect(6 + 5 * 65, 5, 62, 43));
  EXPECT_EQ(m_Bar.Get(6)->GetControl()->geometry(), QRect(6, 51, 62, 43));
  EXPECT_EQ(m_Bar.GetPageCount(), 1);
  EXPECT_EQ(m_Bar.Get(10)->GetText(), "00");
  EXPECT_EQ(m_Bar.Get(11)->GetText(), "Backspace");
}

TEST(ButtonsLayoutTest, KeysBeyondTheAreaGoToLaterPages) {
  CQorvButtonsGeometry geometry{QRect(0, 0, 400, 100), 5, 3, kQorvButtonsGrid, 2, 6};
  int pages = 0;
  const std::vector<CQorvButtonPlace> places =
      QorvArrangeButtons(geometry, std::vector<QRect>(14, QRect(0, 0, 16, 16)), pages);
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(places[11].Page, 0);
  EXPECT_EQ(places[12].Page, 1);
  EXPECT_EQ(places[12].Rect, QRect(6, 5, 62, 43));
  EXPECT_EQ(places[13].Rect, QRect(71, 5, 62, 43));

  // Own sizes keep each button's size and start at the top left; a row wraps at the edge.
  geometry = {QRect(0, 0, 100, 100), 0, 10, kQorvButtonsOwnSize, 1, 1};
  const std::vector<QRect> own = {QRect(0, 0, 40, 20), QRect(0, 0, 50, 30), QRect(0, 0, 40, 20)};
  const std::vector<CQorvButtonPlace> wrapped = QorvArrangeButtons(geometry, own, pages);
  EXPECT_EQ(wrapped[0].Rect, QRect(0, 0, 40, 20));
  EXPECT_EQ(wrapped[1].Rect, QRect(50, 0, 50, 30));
  EXPECT_EQ(wrapped[2].Rect, QRect(0, 40, 40, 20));
  EXPECT_EQ(pages, 1);
}

TEST_F(CWindowTest, PageKeysTurnThePagesOfTheBar) {
  QWidget window;
  window.resize(300, 60);
  std::vector<std::string> clicked;
  CQorvButtons bar(
      &window, [&clicked](CQorvButtonBase& button, int) { clicked.push_back(button.CommandName); });
  bar.Mode = kQorvButtonsOwnSize;
  for (int i = 0; i < 5; ++i) {
    CQorvCornerButton* button = bar.AddCornerButton(std::to_string(i), "item", false);
    button->Width = 100;
    button->Height = 50;
  }
  bar.Arrange();
  window.show();
  // Two buttons a page (5 + 100 + 3 + 100 + 3 + 100 passes 295).
  EXPECT_EQ(bar.GetPageCount(), 3);
  EXPECT_TRUE(bar.Get(1)->GetControl()->isVisible());
  EXPECT_FALSE(bar.Get(2)->GetControl()->isVisible());

  QWidget pager;
  pager.resize(200, 40);
  CQorvButtons keys(&pager, {});
  keys.Mode = kQorvButtonsOneRow;
  keys.AddCornerButton(">", "touch_cmd_pager_next", false);
  keys.AddCornerButton(">|", "touch_cmd_pager_last", false);
  keys.AddCornerButton("<", "touch_cmd_pager_prior", false);
  pager.show();
  // The pager's keys act on their own bar.
  keys.ClickByCommand("touch_cmd_pager_next");
  EXPECT_EQ(keys.GetCurrentPage(), 0);
  EXPECT_EQ(bar.GetCurrentPage(), 0);

  bar.AddCornerButton("next", "touch_cmd_pager_next", false);
  bar.AddCornerButton("last", "touch_cmd_pager_last", false);
  bar.Get(5)->Width = bar.Get(6)->Width = 100;
  bar.Get(5)->Height = bar.Get(6)->Height = 50;
  bar.Arrange();
  bar.ClickByCommand("touch_cmd_pager_next");
  EXPECT_EQ(bar.GetCurrentPage(), 1);
  EXPECT_TRUE(bar.Get(2)->GetControl()->isVisible());
  EXPECT_FALSE(bar.Get(0)->GetControl()->isVisible());
  bar.ClickByCommand("touch_cmd_pager_last");
  EXPECT_EQ(bar.GetCurrentPage(), bar.GetPageCount() - 1);
  bar.ClickByCommand("touch_cmd_pager_next");
  EXPECT_EQ(bar.GetCurrentPage(), bar.GetPageCount() - 1);
  bar.ClickByCommand("item");
  EXPECT_EQ(clicked, std::vector<std::string>{"item"});
}

TEST_F(CWindowTest, SelectNextAndPreviousWrapAroundAndClickTheButton) {
  QWidget window;
  window.resize(300, 60);
  std::vector<std::string> clicked;
  CQorvButtons bar(&window, [&clicked](CQorvButtonBase& button, int kind) {
    if (kind == kQorvButtonClick) clicked.push_back(button.UserData.AsString());
  });
  bar.Mode = kQorvButtonsOneRow;
  for (const char* name : {"Alipay", "Weixin", "Unionpay"})
    bar.AddCornerButton(name, "SelectPay", false)->UserData = name;
  window.show();
  EXPECT_FALSE(bar.SelectNext());  // no button is the key target yet

  bar.KeyTarget = bar.FindByData("Unionpay")->GetControl();
  EXPECT_TRUE(bar.SelectNext());
  EXPECT_EQ(bar.KeyTarget, bar.Get(0)->GetControl());
  EXPECT_TRUE(bar.SelectPrevious());
  EXPECT_TRUE(bar.SelectPrevious());
  EXPECT_EQ(clicked, (std::vector<std::string>{"Alipay", "Unionpay", "Weixin"}));
}

TEST_F(CWindowTest, MarkingByModeZeroLeavesOneSelectedAndModeOneClicks) {
  QWidget window;
  window.resize(300, 60);
  int clicks = 0;
  CQorvButtons bar(&window, [&clicks](CQorvButtonBase&, int) { ++clicks; });
  bar.Mode = kQorvButtonsOneRow;
  CQorvImageButton* first = bar.AddPictureButton(SourceDir() + "/skins/pay.png");
  CQorvImageButton* second = bar.AddPictureButton(SourceDir() + "/skins/about.png");
  ASSERT_TRUE(first && second);
  first->SelectedPicture = SourceDir() + "/skins/pay_active.png";
  second->SelectedPicture = SourceDir() + "/skins/pay_active.png";
  const QImage normal = second->GetImage()->GetPicture();
  bar.MarkButton(*first, 0);
  bar.MarkButton(*second, 0);
  EXPECT_FALSE(first->Selected);
  EXPECT_TRUE(second->Selected);
  EXPECT_NE(second->GetImage()->GetPicture(), normal);
  EXPECT_EQ(clicks, 0);
  bar.MarkButton(*first, 1);
  EXPECT_EQ(clicks, 1);
}
