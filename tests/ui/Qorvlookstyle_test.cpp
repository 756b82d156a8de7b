#include "ui/platform/Qorvlookstyle.h"

#include "tests/support/WindowTest.h"
#include "ui/controls/Qorvbutton.h"

#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace {

constexpr QRgb kCanvas = QorvLookColour::kCanvas;
constexpr QRgb kWhite = QorvLookColour::kSurface;
constexpr QRgb kAccent = QorvLookColour::kAccent;
constexpr QRgb kLine = 0xFFCBD2DC;
constexpr QRgb kChosen = 0xFFDBEAFE;
constexpr QRgb kDimmed = 0xFFF3F4F6;

class CLookStyleTest : public CWindowTest {
 protected:
  CLookStyleTest() { m_Window.resize(400, 300); }

  // The colour at `point` of `widget` as the window shows it.
  QRgb At(const QWidget& widget, QPoint point) {
    return m_Window.grab().toImage().pixel(widget.mapTo(&m_Window, point)) | 0xFF000000;
  }

  QWidget m_Window;
};

struct CStateCase {
  const char* name;
  std::function<void(QWidget&)> set;
  QRgb top;     // the middle of the top edge
  QRgb inside;  // just inside the top edge: the border when it is two pixels wide
  QRgb centre;
};

QPushButton* NewKey(QWidget* parent) {
  auto* key = new QPushButton(parent);
  key->setObjectName(kQorvKeyName);
  key->setGeometry(20, 20, 80, 60);
  return key;
}

}  // namespace

// A key shows its state in its border and its fill, and lets its window show round its corners.
TEST_F(CLookStyleTest, AKeyShowsItsStateInItsBorderAndFill) {
  const CStateCase cases[] = {
      {"plain", [](QWidget&) {}, kLine, kWhite, kWhite},
      {"hovered", [](QWidget& key) { key.setAttribute(Qt::WA_UnderMouse); }, kAccent, kWhite,
       kWhite},
      {"held down", [](QWidget& key) { static_cast<QPushButton&>(key).setDown(true); }, kLine,
       kChosen, kChosen},
      {"focused", [](QWidget& key) { key.setFocus(); }, kAccent, kAccent, kWhite},
      {"disabled",
       [](QWidget& key) {
         key.setAttribute(Qt::WA_UnderMouse);
         static_cast<QPushButton&>(key).setDown(true);
         key.setEnabled(false);
       },
       kLine, kDimmed, kDimmed},
  };
  ShowActive(&m_Window);
  for (const CStateCase& state : cases) {
    const std::unique_ptr<QPushButton> key(NewKey(&m_Window));
    key->show();
    state.set(*key);
    EXPECT_EQ(At(*key, {40, 0}), state.top) << state.name;
    EXPECT_EQ(At(*key, {40, 1}), state.inside) << state.name;
    EXPECT_EQ(At(*key, {40, 30}), state.centre) << state.name;
    EXPECT_EQ(At(*key, {0, 0}), kCanvas) << state.name;
  }
}

TEST_F(CLookStyleTest, AnEditShowsItsFocusAndWhetherItCanBeTypedIn) {
  const CStateCase cases[] = {
      {"plain", [](QWidget&) {}, kLine, kWhite, kWhite},
      {"focused", [](QWidget& edit) { edit.setFocus(); }, kAccent, kAccent, kWhite},
      {"read-only", [](QWidget& edit) { static_cast<QLineEdit&>(edit).setReadOnly(true); }, kLine,
       kDimmed, kDimmed},
  };
  ShowActive(&m_Window);
  for (const CStateCase& state : cases) {
    const auto edit = std::make_unique<QLineEdit>(&m_Window);
    edit->setGeometry(20, 20, 200, 40);
    edit->show();
    state.set(*edit);
    EXPECT_EQ(At(*edit, {100, 0}), state.top) << state.name;
    EXPECT_EQ(At(*edit, {100, 1}), state.inside) << state.name;
    EXPECT_EQ(At(*edit, {150, 20}), state.centre) << state.name;
  }
}

// The text of an edit starts inside its border and side padding, which grows with the focus.
TEST_F(CLookStyleTest, AnEditLeavesItsTextTheRoomInsideItsBorderAndPadding) {
  QLineEdit edit(&m_Window);
  edit.setGeometry(20, 20, 200, 40);
  ShowActive(&m_Window);
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.rect();
  option.state &= ~QStyle::State_HasFocus;
  EXPECT_EQ(edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit),
            QRect(7, 1, 186, 38));
  option.state |= QStyle::State_HasFocus;
  EXPECT_EQ(edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit),
            QRect(8, 2, 184, 36));
}

// A list has a rounded frame; in a menu's frame it has none and the menu's frame is square.
TEST_F(CLookStyleTest, AListIsFramedUnlessAMenuFrameHoldsIt) {
  QListWidget list(&m_Window);
  list.setGeometry(20, 20, 200, 100);
  ShowActive(&m_Window);
  EXPECT_EQ(list.frameWidth(), 1);
  EXPECT_EQ(At(list, {100, 0}), kLine);
  EXPECT_EQ(At(list, {100, 1}), kWhite);
  EXPECT_EQ(At(list, {0, 0}), kCanvas);

  QFrame menu(nullptr, Qt::Popup);
  menu.setObjectName(kQorvMenuFrameName);
  menu.setFrameShape(QFrame::Box);
  auto* held = new QListWidget(&menu);
  held->setGeometry(1, 1, 198, 98);
  menu.resize(200, 100);
  menu.show();
  const QImage picture = menu.grab().toImage();
  EXPECT_EQ(held->frameWidth(), 0);
  EXPECT_EQ(picture.pixel(0, 0) | 0xFF000000, kLine);
  EXPECT_EQ(picture.pixel(100, 1) | 0xFF000000, kWhite);
}

// A table's header sections are filled, with a divider on the right and a line below, and leave
// their titles the room inside their padding.
TEST_F(CLookStyleTest, HeaderSectionsAreFilledAndDivided) {
  QTableWidget table(2, 2, &m_Window);
  table.setHorizontalHeaderLabels({"", ""});
  table.setGeometry(20, 20, 300, 150);
  table.setColumnWidth(0, 100);
  ShowActive(&m_Window);
  const QHeaderView& header = *table.horizontalHeader();
  const int bottom = header.height() - 1;
  EXPECT_EQ(At(header, {50, bottom / 2}), 0xFFEEF2F7);
  EXPECT_EQ(At(header, {99, bottom / 2}), 0xFFD9DEE7);
  EXPECT_EQ(At(header, {50, bottom}), kLine);
  QStyleOptionHeader option;
  option.initFrom(&header);
  option.rect = QRect(0, 0, 100, 30);
  EXPECT_EQ(header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header),
            QRect(4, 0, 91, 29));
}

TEST_F(CLookStyleTest, ABannerIsFilledWithItsButtonColourAndFramedInItsTextColourWhenFocused) {
  QPushButton banner("Banner", &m_Window);
  QorvSetBannerLook(banner);
  QPalette palette = banner.palette();
  palette.setColor(QPalette::Button, QColor(0xE6, 0x51, 0x00));
  palette.setColor(QPalette::ButtonText, Qt::white);
  banner.setPalette(palette);
  banner.setGeometry(20, 20, 120, 26);
  EXPECT_EQ(banner.sizeHint().width(),
            banner.fontMetrics().size(Qt::TextShowMnemonic, "Banner").width() + 20);
  ShowActive(&m_Window);
  banner.clearFocus();
  EXPECT_EQ(At(banner, {60, 1}), 0xFFE65100);
  banner.setFocus();
  EXPECT_EQ(At(banner, {60, 1}), 0xFFFFFFFF);
  EXPECT_EQ(At(banner, {60, 2}), 0xFFE65100);
}

TEST_F(CLookStyleTest, AMemoHasNoFrameAndLetsItsWindowShowThrough) {
  QPlainTextEdit memo(&m_Window);
  memo.setObjectName(kQorvMemoName);
  memo.setGeometry(20, 20, 200, 100);
  ShowActive(&m_Window);
  EXPECT_EQ(memo.frameWidth(), 0);
  EXPECT_EQ(At(memo, {100, 90}), kCanvas);
}

// A caption too long for its key is written smaller, first with narrow side padding; the key's
// own size and padding come back when the key is wide enough again.
TEST_F(CLookStyleTest, ACaptionTooLongForItsKeyIsWrittenSmallerUntilTheKeyGrows) {
  CQorvCornerButton key(&m_Window, true);
  CQorvPushButton& button = *key.GetPushButton();
  key.SetText("Backspace");
  const int own = QFontInfo(button.font()).pixelSize();
  button.setGeometry(20, 20, 70, 60);
  button.show();
  ShowActive(&m_Window);
  // The room of the key without the focus, whose border is wider.
  const auto room = [&button] {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.state &= ~QStyle::State_HasFocus;
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  };
  EXPECT_LT(QFontInfo(button.font()).pixelSize(), own);
  EXPECT_EQ(room(), QRect(3, 3, 64, 54));
  EXPECT_LE(button.fontMetrics().horizontalAdvance(button.text()), room().width());
  button.resize(200, 60);
  EXPECT_EQ(QFontInfo(button.font()).pixelSize(), own);
  EXPECT_EQ(room(), QRect(9, 3, 182, 54));
}
