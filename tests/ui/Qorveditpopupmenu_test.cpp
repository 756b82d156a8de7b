#include "ui/controls/Qorveditpopupmenu.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvlocale.h"
#include "tests/support/WindowTest.h"
#include "ui/controls/Qorvlabelededit.h"
#include "ui/controls/Qorvlabeledmasked.h"
#include "ui/forms/Qorvformbase.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>

#include <filesystem>

namespace {

class CEditMenuTest : public CWindowTest {
 protected:
  CEditMenuTest() : m_Window(new TQorvFormBase(m_Context, "FormEdits")) {
    m_Edit = new CQorvLabeledEdit(m_Window);
    m_Edit->setGeometry(0, 0, 300, 80);
    m_Secret = new CQorvLabeledMaskedEdit(m_Window, false, false);
    m_Secret->setGeometry(0, 100, 300, 80);
    m_Window->resize(300, 200);
    m_Window->show();
  }

  // Right-clicks the edit as a cashier would; the names of the enabled items.
  std::vector<std::string> OpenMenu(QWidget* edit) {
    const QPoint inside = edit->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, edit->mapToGlobal(inside));
    QApplication::sendEvent(edit, &event);
    std::vector<std::string> enabled;
    CQorvPopupMenuListBox& list = m_Window->EditPopupMenu().GetList();
    for (int i = 0; i < list.Count(); ++i)
      if (list.Item(i)->flags() & Qt::ItemIsEnabled) enabled.push_back(list.Item(i)->GetText());
    return enabled;
  }

  void Choose(const std::string& caption) {
    CQorvPopupMenuListBox& list = m_Window->EditPopupMenu().GetList();
    for (int i = 0; i < list.Count(); ++i)
      if (list.Item(i)->GetText() == caption)
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualItemRect(list.Item(i)).center());
  }

  TQorvFormBase* m_Window;
  CQorvLabeledEdit* m_Edit;
  CQorvLabeledMaskedEdit* m_Secret;
};

using CItems = std::vector<std::string>;

}  // namespace

TEST_F(CEditMenuTest, ItemsAreEnabledByTheEditsStateEachTimeTheMenuOpens) {
  QApplication::clipboard()->clear();
  m_Edit->SetValue("Coffee");
  m_Edit->GetEdit()->setSelection(0, 3);
  EXPECT_EQ(OpenMenu(m_Edit->GetEdit()), (CItems{"Cut", "Copy", "Delete", "Clear", "Select All"}));
  EXPECT_TRUE(m_Window->EditPopupMenu().IsVisible());
  EXPECT_EQ(m_Window->EditPopupMenu().GetList().Count(), 7);  // with the separator

  Choose("Cut");
  EXPECT_TRUE(WaitUntil([this] { return m_Edit->GetValue() == "fee"; }));
  EXPECT_EQ(QApplication::clipboard()->text(), "Cof");
  // With text on the clipboard Paste is offered; read-only, only Copy and Select All are.
  EXPECT_EQ(OpenMenu(m_Edit->GetEdit()), (CItems{"Paste", "Clear", "Select All"}));
  m_Window->EditPopupMenu().Hide();
  m_Edit->GetEdit()->setReadOnly(true);
  m_Edit->GetEdit()->selectAll();
  EXPECT_EQ(OpenMenu(m_Edit->GetEdit()), (CItems{"Copy", "Select All"}));
  m_Window->EditPopupMenu().Hide();
}

TEST_F(CEditMenuTest, TheItemsTakeTheLanguageChosenAfterTheMenuWasFirstOpened) {
  m_Edit->SetValue("Coffee");
  m_Edit->GetEdit()->selectAll();
  EXPECT_EQ(OpenMenu(m_Edit->GetEdit()).front(), "Cut");
  m_Window->EditPopupMenu().Hide();
  // A language of the test's own, read from the language folder as the program reads its own.
  const std::string file = GetAppRootDir("lang", false) + "/edit_menu_test.xx7";
  std::filesystem::create_directories(GetAppRootDir("lang", false));
  WriteFileBytes(file, "\"CQorvBaseControls.Clipboard.MenuItem->Cut\"=\"Couper\"\n");
  std::string error;
  ASSERT_TRUE(CQorvLocale::LoadLanguageFile("xx7", "edit_menu_test.xx7", error)) << error;
  std::filesystem::remove(file);
  CQorvLocale::SetThreadLanguage("xx7");
  m_Window->EditPopupMenu().Relocalize();
  const CItems items = OpenMenu(m_Edit->GetEdit());
  CQorvLocale::SetThreadLanguage("");
  m_Window->EditPopupMenu().Hide();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front(), "Couper");
}

TEST_F(CEditMenuTest, SecretsAndPasswordsAreNeverCutOrCopied) {
  QApplication::clipboard()->clear();
  m_Secret->SetValue("token-key");
  m_Secret->GetEdit()->selectAll();
  EXPECT_EQ(OpenMenu(m_Secret->GetEdit()), (CItems{"Delete", "Clear", "Select All"}));
  m_Window->EditPopupMenu().Hide();
  m_Edit->GetEdit()->setEchoMode(QLineEdit::Password);
  m_Edit->SetValue("pw");
  m_Edit->GetEdit()->selectAll();
  const CItems offered = OpenMenu(m_Edit->GetEdit());
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "Copy"), 0);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "Cut"), 0);
  m_Window->EditPopupMenu().Hide();
}
