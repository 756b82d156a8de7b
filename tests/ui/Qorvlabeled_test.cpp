/*
 * Puts labelled controls into a plain window and checks their pixel geometry, the values they hand
 * out and how they answer taps and keys. Each test creates its controls with `new` as children of
 * a window on the stack, so the window deletes them when the test ends. Most expected rectangles
 * follow from a margin and a spacing of 5 pixels. Questions and selections go to the fixture's
 * scripted dialogs, which record what was asked and answer without waiting for a user.
 */
#include "ui/controls/Qorvlabelededit.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/controls/Qorvlabeledmasked.h"
#include "ui/controls/Qorvlabeledpassword.h"
#include "ui/controls/Qorvlabeledselection.h"
#include "ui/controls/Qorvurllinklabel.h"
#include "ui/platform/Qorvqtlook.h"

#include "foundation/Qorvdigest.h"
#include "tests/support/WindowTest.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>

TEST_F(CWindowTest, AnEightyHighBlockPlacesItsEditUnderTheCaption) {
  QWidget window;
  auto* block = new CQorvLabeledEdit(&window);
  block->setGeometry(0, 0, 300, 80);
  window.show();
  EXPECT_EQ(block->GetCaptionLabel()->geometry(), QRect(5, 5, 290, 28));
  // The edit takes what the caption leaves: its top is 5 + 28 + 5 = 38 and its height 80 - 38 - 5
  // = 37. The font size follows that height: 0.7 × 37 = 25.9.
  EXPECT_EQ(block->GetEdit()->geometry(), QRect(5, 38, 290, 37));
  EXPECT_NEAR(QorvFontSize(block->GetEdit()->font()), 25.9, 1e-9);

  // Both setters lay the block out again without a resize. The caption keeps its 28 pixels, so the
  // edit starts at 0 + 28 + 2 = 30 and gets the remaining 50.
  block->SetMargin(0);
  block->SetSpacing(2);
  EXPECT_EQ(block->GetEdit()->geometry(), QRect(0, 30, 300, 50));
}

TEST_F(CWindowTest, ClearAndSelectButtonsShareTheEditsRow) {
  QWidget window;
  auto* block = new CQorvLabeledEditWithClearAndButton(&window, true, true, 0, 40);
  block->setGeometry(0, 0, 300, 80);
  int selects = 0;
  block->OnSelect = [&selects] { ++selects; };
  window.show();
  // Edit 37 high: the select button is 1.5 × 37 wide, the clear button as given.
  EXPECT_EQ(block->GetClearButton()->geometry(), QRect(5 + 290 - 55 - 5 - 40, 38, 40, 37));
  // 1.5 × 37 = 55.5 is cut to 55. The row fills from the right: select at 240, clear at 195, and
  // the edit ends at 190, with 5 pixels between neighbours.
  EXPECT_EQ(block->GetSelectButton()->geometry(), QRect(5 + 290 - 55, 38, 55, 37));
  EXPECT_EQ(block->GetEdit()->width(), 290 - 40 - 55 - 2 * 5);
  EXPECT_EQ(block->GetClearButton()->toolTip(), "Click here to clear value.");

  block->GetEdit()->setFocus();
  block->SetValue("20240305");
  Tap(block->GetClearButton());
  EXPECT_EQ(block->GetValue(), "");
  EXPECT_EQ(window.focusWidget(), block->GetEdit());
  block->SetValue("20240305");
  // A read-only edit keeps its value when clear is tapped, but its select button still works.
  block->GetEdit()->setReadOnly(true);
  Tap(block->GetClearButton());
  EXPECT_EQ(block->GetValue(), "20240305");
  Tap(block->GetSelectButton());
  EXPECT_EQ(selects, 1);
  // Without a pointer: Tab goes on to the buttons, and Enter or Space presses the one it reached.
  block->GetEdit()->setReadOnly(false);
  // The value is still "20240305" here, so the empty value below proves that Return pressed the
  // clear button.
  QTest::keyClick(block->GetEdit(), Qt::Key_Tab);
  ASSERT_EQ(window.focusWidget(), block->GetClearButton());
  QTest::keyClick(block->GetClearButton(), Qt::Key_Return);
  EXPECT_EQ(block->GetValue(), "");
  QTest::keyClick(block->GetClearButton(), Qt::Key_Tab);
  ASSERT_EQ(window.focusWidget(), block->GetSelectButton());
  QTest::keyClick(block->GetSelectButton(), Qt::Key_Space);
  EXPECT_EQ(selects, 2);
  block->SelectionResult(1, "ignored");
  block->SelectionResult(2, "chosen");
  EXPECT_EQ(block->GetValue(), "chosen");
}

TEST_F(CWindowTest, ADigestEditHandsOutOnlyDigests) {
  // The digest input wraps the password in digits; an empty password leaves just "0" + "0".
  const std::string emptyDigest = CQorvDigest::Md5Hex("00");
  EXPECT_EQ(QorvPasswordDigest(""), emptyDigest);
  // "pw": two characters, so "2" + "pw" + "2".
  EXPECT_EQ(QorvPasswordDigest("pw"), CQorvDigest::Md5Hex("2pw2"));
  EXPECT_EQ(QorvPasswordDigest("密码abc"), CQorvDigest::Md5Hex("2密码abc0"));

  QWidget window;
  auto* block = new CQorvLabeledDigestPasswordEdit(&window, false, true);
  block->setGeometry(0, 0, 300, 80);
  window.show();
  EXPECT_EQ(block->GetValue(), emptyDigest);
  const std::string stored = QorvPasswordDigest("secret");
  block->SetValue(stored);
  EXPECT_EQ(block->GetEdit()->echoMode(), QLineEdit::Password);
  // A stored digest comes back as it was set, not digested a second time.
  EXPECT_EQ(block->GetValue(), stored);
  QTest::keyClicks(block->GetEdit(), "ab");
  // Typing appends to the stored digest's own text, so the whole string, digest plus "ab", is
  // digested as a new password.
  EXPECT_EQ(block->GetValue(), QorvPasswordDigest(stored + "ab"));
  block->GetEdit()->selectAll();
  QTest::keyClick(block->GetEdit(), Qt::Key_Backspace);
  EXPECT_EQ(block->GetValue(), emptyDigest);
  block->SetValue(stored);
  Tap(block->GetClearButton());
  EXPECT_EQ(block->GetValue(), emptyDigest);
}

TEST_F(CWindowTest, AMaskedMemoKeepsItsSecretOutOfTheControlAndTheClipboard) {
  QWidget window;
  auto* block = new CQorvLabeledMaskedMemo(&window);
  block->setGeometry(0, 0, 300, 120);
  window.show();
  const std::string secret = "-----BEGIN KEY-----\nMIIEow\n-----END KEY-----";
  block->SetValue(secret);
  EXPECT_EQ(block->GetValue(), secret);
  EXPECT_EQ(block->GetMemo()->toPlainText().toStdString(), QorvMaskText(secret));
  // The two line breaks stay unmasked: 19 + 6 + 17 = 42 stars for 44 characters.
  EXPECT_EQ(block->GetMemo()->toPlainText().count('*'), static_cast<int>(secret.size()) - 2);

  QApplication::clipboard()->setText("before");
  block->GetMemo()->selectAll();
  QTest::keyClick(block->GetMemo(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString().find("MIIEow"), std::string::npos);

  // Everything is still selected from the copy, so typing replaces the whole secret instead of
  // adding to it.
  QTest::keyClicks(block->GetMemo(), "new");
  EXPECT_EQ(block->GetValue(), "new");

  auto* edit = new CQorvLabeledMaskedEdit(&window, false, false);
  // This edit is added after the window was shown and so stays hidden; masking does not depend on
  // being visible.
  edit->SetValue("token-key");
  EXPECT_EQ(edit->GetEdit()->text(), "*********");
  EXPECT_EQ(edit->GetValue(), "token-key");
}

TEST_F(CWindowTest, ASelectionEditOffersItsItemsOrSaysThereAreNone) {
  QWidget window;
  auto* block = new CQorvLabeledEditWithSelection(&window, m_Dialogs);
  block->setGeometry(0, 0, 300, 80);
  window.show();
  block->SetValue("COM2");
  Tap(block->GetSelectButton());
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "No item(s) for selection.");
  EXPECT_EQ(block->GetValue(), "COM2");

  block->Items.Add("COM1", "2");
  block->Items.Add("COM2", "3");
  block->DialogCaption = "Ports";
  // The answer must be in place before the tap, because the dialog replies at once.
  m_Dialogs.Choices = {"COM1"};
  Tap(block->GetSelectButton());
  ASSERT_EQ(m_Dialogs.Selections.size(), 1u);
  EXPECT_EQ(m_Dialogs.Selections[0].Caption, "Ports");
  EXPECT_EQ(m_Dialogs.Selections[0].SelectedText, "COM2");
  EXPECT_EQ(m_Dialogs.Selections[0].Texts, (std::vector<std::string>{"COM1", "COM2"}));
  // The value becomes the item's text, not the "2" added with it.
  EXPECT_EQ(block->GetValue(), "COM1");
}

TEST_F(CWindowTest, TheGridWithNavigatorKeepsARowForItsStatus) {
  QWidget window;
  auto* block = new CQorvLabeledGridWithNavigator(&window, {});
  block->setGeometry(0, 0, 600, 300);
  block->SetSecondTitle("2024-03-05");
  block->SetStatus("Sum Total: 12.50");
  block->GetNavigator().AddCornerButton("Refresh", "BillRefresh", false);
  window.show();
  // The inner width of 590 is halved to 295: the two titles share the left half, 14 pixels each,
  // and the navigator takes the right half down to the grid's top at 38.
  EXPECT_EQ(block->GetCaptionLabel()->geometry(), QRect(5, 5, 295, 14));
  EXPECT_EQ(block->GetSecondTitle()->geometry(), QRect(5, 19, 295, 14));
  EXPECT_EQ(Find<QWidget>(block, "LayoutNavigator")->geometry(), QRect(300, 5, 295, 33));
  // The grid gives up 28 pixels at the bottom: it is 229 high and ends at 267, where the status
  // begins.
  EXPECT_EQ(block->GetGrid()->geometry(), QRect(5, 38, 590, 300 - 38 - 5 - 28));
  EXPECT_EQ(block->GetStatusLabel()->geometry(), QRect(5, 300 - 5 - 28, 590, 28));
}

TEST_F(CWindowTest, ALinkLabelCallsItsHandlerWhenEnabled) {
  QWidget window;
  auto* link = new CQorvUrlLinkLabel(&window);
  link->SetText("Live Update");
  int clicks = 0;
  link->OnClick = [&clicks] { ++clicks; };
  window.show();
  // No geometry was set, so the link has sized itself to its text.
  EXPECT_EQ(link->size(), link->sizeHint());
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  Tap(link);
  link->setEnabled(false);
  Tap(link);
  // Only the first tap counts; the second met a disabled link.
  EXPECT_EQ(clicks, 1);
}
