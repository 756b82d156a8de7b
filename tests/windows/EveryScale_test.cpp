// Run by ctest at several QT_SCALE_FACTOR values: the layout is in pixels at scale 1, and fonts
// round differently at each scale.
#include "tests/windows/WindowWalkFixture.h"
#include "ui/controls/Qorvfitlabel.h"
#include "ui/controls/Qorvimage.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kSmallestFitPixels = 9;

int Pixels(const QFont& font) {
  return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The width a label's text is drawn at: a fit label writes a long text smaller, to a floor.
int LabelTextWidth(const QLabel& label) {
  const int needed = label.fontMetrics().horizontalAdvance(label.text());
  const int room = label.contentsRect().width();
  if (!qobject_cast<const CQorvFitLabel*>(&label) || needed <= room || room <= 0) return needed;
  QFont smaller = label.font();
  smaller.setPixelSize(std::max(kSmallestFitPixels, Pixels(smaller) * room / needed));
  return QFontMetrics(smaller).horizontalAdvance(label.text());
}

void CheckLabel(const QLabel& label, std::vector<std::string>& cut) {
  if (label.wordWrap() || label.textFormat() == Qt::RichText || label.text().isEmpty() ||
      label.text().contains('\n'))
    return;
  const int needed = LabelTextWidth(label);
  if (needed > label.contentsRect().width())
    cut.push_back("label " + label.objectName().toStdString() + " \"" + label.text().toStdString() +
                  "\": " + std::to_string(needed) + " > " +
                  std::to_string(label.contentsRect().width()));
}

void CheckButton(const QPushButton& button, std::vector<std::string>& cut) {
  if (button.text().isEmpty()) return;
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const int room =
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
  const int needed = button.fontMetrics().horizontalAdvance(button.text());
  if (needed > room)
    cut.push_back("button \"" + button.text().toStdString() + "\": " + std::to_string(needed) +
                  " > " + std::to_string(room));
}

void CheckColumnTitles(const QTableView& grid, std::vector<std::string>& cut) {
  const QHeaderView& header = *grid.horizontalHeader();
  const int margins = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section)) continue;
    const QString title = grid.model()->headerData(section, Qt::Horizontal).toString();
    const int needed = header.fontMetrics().horizontalAdvance(title) + margins;
    if (needed > header.sectionSize(section))
      cut.push_back("column \"" + title.toStdString() + "\": " + std::to_string(needed) + " > " +
                    std::to_string(header.sectionSize(section)));
  }
}

// Every caption, button text and column title shown in `window` that is wider than its room.
std::vector<std::string> CutTexts(const QWidget& window) {
  std::vector<std::string> cut;
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || widget->width() <= 0) continue;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) CheckLabel(*label, cut);
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) CheckButton(*button, cut);
    if (const auto* grid = qobject_cast<const QTableView*>(widget)) CheckColumnTitles(*grid, cut);
  }
  return cut;
}

// Pictures shown in `window` at one pixel a point on a screen of more: they would blur.
std::vector<std::string> BlurredPictures(const QWidget& window) {
  std::vector<std::string> blurred;
  if (window.devicePixelRatioF() <= 1.0) return blurred;
  for (const CQorvImage* image : window.findChildren<CQorvImage*>()) {
    if (image->isVisibleTo(&window) && !image->GetPicture().isNull() &&
        image->GetPicture().devicePixelRatio() < 2)
      blurred.push_back("picture " + image->objectName().toStdString() + " in " +
                        image->parentWidget()->objectName().toStdString());
  }
  return blurred;
}

class CEveryScaleTest : public CWindowWalkTest {};

}  // namespace

// No caption, button text or column title is cut, and no picture blurs.
TEST_F(CEveryScaleTest, NothingIsCutOrBlurred) {
  WalkTheWindows([](QWidget& window, const char* what) {
    const std::vector<std::string> cut = CutTexts(window);
    EXPECT_TRUE(cut.empty()) << what << " at scale " << window.devicePixelRatio() << ":\n"
                             << Joined(cut);
    const std::vector<std::string> blurred = BlurredPictures(window);
    EXPECT_TRUE(blurred.empty()) << what << " at scale " << window.devicePixelRatio() << ":\n"
                                 << Joined(blurred);
  });
}
