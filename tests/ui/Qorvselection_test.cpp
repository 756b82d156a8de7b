/*
 * Checks the selection dialog and the language dialog built on it. The selection dialog answers
 * through a callback when OK is pressed with an item selected and then frees itself, which the
 * tests observe through a QPointer. The language dialog takes its entries from lang.ini, and on OK
 * it stores the choice in lang.cfg and switches the language; a failed write leaves the language
 * as it was. CQorvLocale keeps its language beyond a single test, so the fixture sets it back.
 */
#include "ui/forms/Qorvselection.h"
#include "ui/forms/Qorvselectlanguage.h"

#include "foundation/Qorvinifile.h"
#include "foundation/Qorvlocale.h"
#include "tests/support/WindowTest.h"

#include <QPointer>

#include <filesystem>
#include <optional>

namespace {

void AddPorts(CQorvSelectionContainer& items) {
  items.Add("COM1", "2");
  items.Add("COM2", "3");
  items.Add("LPT1", "0");
}

}  // namespace

TEST_F(CWindowTest, TheSelectionOpensOnTheGivenTextOrElseTheFirstItem) {
  CQorvSelectionContainer ports;
  AddPorts(ports);
  std::vector<std::pair<int, std::string>> answers;
  const auto answer = [&answers](int kind, const std::string& text) {
    answers.emplace_back(kind, text);
  };
  // The caption is passed empty here and falls back to "Selection".
  QPointer<TQorvFormSelection> dialog =
      new TQorvFormSelection(m_Context, nullptr, "", "", ports, "COM2", answer);
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), "Selection");
  EXPECT_EQ(dialog->GetList().SelectedIndex(), 1);
  EXPECT_EQ(dialog->GetList().Item(2)->Value, "0");
  // From COM2 the key moves on to LPT1, and the answer carries that text, not its value "0".
  QTest::keyClick(dialog->GetList().viewport(), Qt::Key_Down);
  ASSERT_TRUE(TapCommand(dialog->GetButtons(), "CmdQorvBaseDialogOK"));
  EXPECT_TRUE(WaitFreed(dialog));
  EXPECT_EQ(answers, (std::vector<std::pair<int, std::string>>{{2, "LPT1"}}));

  // "COM9" is not among the items, so the first one is selected instead.
  dialog = new TQorvFormSelection(m_Context, nullptr, "Ports", "Pick one:", ports, "COM9", answer);
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), "Ports");
  EXPECT_EQ(dialog->GetList().SelectedIndex(), 0);
  // A double click on an item presses OK.
  CQorvListBox& list = dialog->GetList();
  DoubleTap(list.viewport(), list.visualItemRect(list.Item(1)).center());
  EXPECT_TRUE(WaitFreed(dialog));
  EXPECT_EQ(answers.back(), std::make_pair(2, std::string("COM2")));
}

TEST_F(CWindowTest, OkWithoutASelectionDoesNothing) {
  bool answered = false;
  // With no items there is nothing to select, so OK has no text to answer with and the dialog
  // stays open.
  QPointer<TQorvFormSelection> dialog =
      new TQorvFormSelection(m_Context, nullptr, "", "", CQorvSelectionContainer(), "",
                             [&](int, const std::string&) { answered = true; });
  dialog->show();
  TapCommand(dialog->GetButtons(), "CmdQorvBaseDialogOK");
  QTest::qWait(20);
  EXPECT_FALSE(dialog.isNull());
  EXPECT_FALSE(answered);
}

namespace {

// A language folder with three languages and a configuration folder, the process in English.
class CLanguageDialogTest : public CWindowTest {
 protected:
  CLanguageDialogTest() {
    std::filesystem::create_directories(m_Dir.File("lang"));
    std::filesystem::create_directories(m_Dir.File("config"));
    // The notes section has no Name and does not become an entry. The part of Caption after "->"
    // is what the English list shows, and xx has neither Caption nor LangId, to exercise the
    // fallbacks.
    WriteFileBytes(m_Dir.File("lang/lang.ini"),
                   "[chs]\nName=chs\nCaption=QorvFormSelectLanguage->Simplified Chinese\n"
                   "LangId=chs\n\n[notes]\nComment=not a language\n\n"
                   "[enu]\nName=enu\nCaption=QorvFormSelectLanguage->English\nLangId=enu\n\n"
                   "[xx]\nName=xx\n");
    // Both the process and this thread are set, so a test starts from English whatever ran before.
    CQorvLocale::SetLanguage("enu");
    CQorvLocale::SetThreadLanguage("enu");
  }
  ~CLanguageDialogTest() override {
    CQorvLocale::SetLanguage("enu");
    CQorvLocale::SetThreadLanguage("enu");
  }

  QPointer<TQorvFormSelection> Open(const std::string& configFolder) {
    QPointer<TQorvFormSelection> dialog =
        new TQorvFormSelectLanguage(m_Context, nullptr, m_Dir.File("lang"), configFolder,
                                    [this](const std::string& id) { m_Chosen = id; });
    dialog->show();
    return dialog;
  }

  std::optional<std::string> m_Chosen;
};

}  // namespace

TEST_F(CLanguageDialogTest, TheChoiceIsStoredAndBecomesTheLanguage) {
  QPointer<TQorvFormSelection> dialog = Open(m_Dir.File("config"));
  CQorvListBox& list = dialog->GetList();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Item(0)->GetText(), "Simplified Chinese");
  EXPECT_EQ(list.Item(2)->GetText(), "");
  EXPECT_EQ(list.Item(2)->Value, "enu");  // no LangId
  // Item 2 falls back to the value "enu" too, but the real English entry at 1 is the one selected.
  EXPECT_EQ(list.SelectedIndex(), 1);
  list.SelectIndex(0);
  ASSERT_TRUE(TapCommand(dialog->GetButtons(), "CmdQorvBaseDialogOK"));
  EXPECT_EQ(m_Chosen, "chs");
  EXPECT_EQ(CQorvLocale::GetLanguage(), "chs");
  // Read back from disk, because the language in memory would be right even if nothing had been
  // stored.
  CQorvIniFile config;
  std::string error;
  ASSERT_TRUE(config.Open(m_Dir.File("config/lang.cfg"), false, error)) << error;
  EXPECT_EQ(config.ReadString("Default", "lang", ""), "chs");
}

TEST_F(CLanguageDialogTest, AConfigurationThatCannotBeWrittenChangesNothing) {
  // A file where the folder should be: nobody, root included, can write below it.
  WriteFileBytes(m_Dir.File("blocked"), "");
  const std::string folder = m_Dir.File("blocked/config");
  QPointer<TQorvFormSelection> dialog = Open(folder);
  dialog->GetList().SelectIndex(0);
  TapCommand(dialog->GetButtons(), "CmdQorvBaseDialogOK");
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Open file \"" + folder + "/lang.cfg\" failed.");
  EXPECT_EQ(m_Dialogs.Asked[0].Style, kQorvMbError | kQorvMbOk);
  // A failed write stops the change as a whole: no callback, no language switch, and the dialog
  // stays open for another choice.
  EXPECT_FALSE(m_Chosen.has_value());
  EXPECT_EQ(CQorvLocale::GetLanguage(), "enu");
  EXPECT_FALSE(dialog.isNull());
}
