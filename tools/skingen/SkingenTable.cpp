/*
 * Lists the pictures to generate, each as a file name, a size in points and a function that draws
 * it. Small factories turn a glyph and a colour into such a function, which holds its own copies
 * and so can run once for each scale. Nothing is painted while the list is built; the caller makes
 * an image of the given size and passes a painter on it to the function. The colours and measures
 * the factories share are the constants at the top.
 */
#include "tools/skingen/SkingenTable.h"

#include "tools/skingen/SkingenGlyphs.h"

namespace {

using Drawing = std::function<void(CSkingenPainter&)>;

// QColor::fromRgb ignores the alpha byte, so these six-digit values give opaque colours.
const QColor kInk = QColor::fromRgb(0x1F2937);
const QColor kLine = QColor::fromRgb(0xD9DEE7);
const QColor kSurface = QColor::fromRgb(0xFFFFFF);
const QColor kCanvasTop = QColor::fromRgb(0xEEF2F7);
const QColor kCanvasBottom = QColor::fromRgb(0xE2E8F0);
const QColor kAccent = QColor::fromRgb(0x2563EB);
const QColor kAccentDark = QColor::fromRgb(0x1E3A8A);
const QColor kSuccess = QColor::fromRgb(0x16A34A);
const QColor kWarning = QColor::fromRgb(0xF59E0B);
const QColor kDanger = QColor::fromRgb(0xDC2626);
const QColor kAlipay = QColor::fromRgb(0x1677FF);
const QColor kWeixin = QColor::fromRgb(0x07A35A);
const QColor kUnionpay = QColor::fromRgb(0xD6001C);
const QColor kOnColour = QColor::fromRgb(0xFFFFFF);

const QSize kPage(32, 32);
const QSize kSmall(24, 24);
const QSize kStatus(49, 49);
const QSize kBadge(116, 32);

// In points. A 24 grid on a 24-point picture, or a 32 grid on a 32-point one, is drawn one to one,
// so the stroke is also 2 grid units wide.
constexpr double kStroke = 2;
// A 24 grid on a 49-point disc is enlarged about twice, so 4 points keep roughly the proportions
// that 2 have on a small picture.
constexpr double kStatusStroke = 4;
constexpr double kTileRadius = 8;
// Leaves a 24-point box in a 32-point page button, so a 32 grid shrinks to three quarters while
// the stroke stays 2 wide.
constexpr double kTileInset = 4;
// The application icon's corner and inset as parts of its size; its stroke a sixteenth.
constexpr double kIconRadius = 0.22;
constexpr double kIconInset = 0.14;
// The stroke is 3 points wide at size 48, 8 at 128 and 16 at 256.
constexpr double kIconStrokeDivisor = 16;
constexpr double kPanelRadius = 14;
// Centred across the 200-point wait panel. The ring reaches from 44 - 23.5 = 20.5 down to 67.5 of
// the 120 points, which leaves the lower part empty. It copies kAccent during start-up, so it must
// stay below that constant.
const SSkingenSpinner kSpinner{{100, 44}, 20, 3.5, 12, kAccent, 255, 40};

constexpr double kBadgeRadius = 8;
constexpr double kBadgeBorder = 2;
// 8 + 16 + 8 fills the badge's height of 32, so the dot is centred vertically. The text box then
// starts 6 points right of the dot and ends at 30 + 78 = 108 of 116.
const QRectF kBadgeDot(8, 8, 16, 16);
// Right of the dot, up to the same margin on the right.
const QRectF kBadgeText(30, 0, kBadge.width() - 38, kBadge.height());
const char kFontFamily[] = "Noto Sans CJK SC";
constexpr int kBadgeTextPixels = 14;

// The capture by value copies the glyph and the ink behind the references. The callers pass
// temporaries that are gone by the time the drawing runs, so a capture by reference would dangle.
Drawing Line(const SSkingenGlyph& glyph, const QColor& ink) {
  return [=](CSkingenPainter& painter) { painter.Glyph(glyph, painter.Bounds(), ink, kStroke); };
}

// The highlighted page button: the glyph in white on a rounded square.
Drawing Tile(const SSkingenGlyph& glyph, const QColor& fill) {
  return [=](CSkingenPainter& painter) {
    // A border of 0 means no pen, so the second colour has no effect here.
    painter.Frame(fill, fill, 0, kTileRadius);
    const QRectF box = painter.Bounds().adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset);
    painter.Glyph(glyph, box, kOnColour, kStroke);
  };
}

// The disc touches all four edges of the picture and is drawn first, since the glyph has to lie on
// top of it.
Drawing Disc(const SSkingenGlyph& glyph, const QColor& fill) {
  return [=](CSkingenPainter& painter) {
    painter.Dot(painter.Bounds(), fill);
    painter.Glyph(glyph, painter.Bounds(), kOnColour, kStatusStroke);
  };
}

Drawing Badge(const QString& name, const QColor& colour, bool selected) {
  // Selecting swaps the colours: a selected badge is filled with its colour and carries white ink,
  // an unselected one is white with coloured ink. The border has the badge's colour in both, so it
  // merges into the fill when selected.
  const QColor fill = selected ? colour : kSurface;
  const QColor ink = selected ? kOnColour : colour;
  return [=](CSkingenPainter& painter) {
    painter.Frame(fill, colour, kBadgeBorder, kBadgeRadius);
    painter.Dot(kBadgeDot, ink);
    painter.FittedText(name, SkingenTable::TextFont(), kBadgeText, ink);
  };
}

// The application's icon at any size: the card of the payment page, white on the accent.
Drawing AppIcon() {
  return [](CSkingenPainter& painter) {
    // The width alone sets every measure, so the picture must be square. At 48 points the corner
    // is 10.56 and the inset 6.72.
    const double size = painter.Bounds().width();
    painter.Frame(kAccent, kAccent, 0, size * kIconRadius);
    const double inset = size * kIconInset;
    painter.Glyph(SkingenGlyphs::PayCard(), painter.Bounds().adjusted(inset, inset, -inset, -inset),
                  kOnColour, size / kIconStrokeDivisor);
  };
}

Drawing WaitPanel() {
  return [](CSkingenPainter& painter) {
    painter.Frame(kSurface, kLine, 1, kPanelRadius);
    painter.Spinner(kSpinner);
  };
}

}  // namespace

namespace SkingenTable {

// Needs a running QGuiApplication, as any QFont does. The size is set in pixels because FittedText
// shrinks by pixel size.
QFont TextFont() {
  QFont font(kFontFamily);
  font.setPixelSize(kBadgeTextPixels);
  font.setBold(true);
  return font;
}

std::vector<SSkingenPicture> Pictures() {
  using namespace SkingenGlyphs;
  return {
      {"bg.png", {780, 563}, [](auto& p) { p.VerticalGradient(kCanvasTop, kCanvasBottom); }},
      {"pays_bg.png", {780, 60}, [](auto& p) { p.BottomRule(kSurface, kLine); }},
      {"dialog_status_bg.png",
       {618, 40},
       [](auto& p) { p.HorizontalGradient(kAccentDark, kAccent); }},
      {"wait_cursor.png", {200, 120}, WaitPanel()},

      {"pay.png", kPage, Line(PayCard(), kInk)},
      {"online_bill.png", kPage, Line(CloudList(), kInk)},
      {"local_bill.png", kPage, Line(Receipt(), kInk)},
      {"settings.png", kPage, Line(Gear(), kInk)},
      {"languages.png", kPage, Line(Globe(), kInk)},
      {"liveupdate.png", kPage, Line(LiveUpdate(), kInk)},
      {"about.png", kPage, Line(Info(), kInk)},
      {"exit.png", kPage, Line(Power(), kInk)},
      {"pay_active.png", kPage, Tile(PayCard(), kAccent)},
      {"online_bill_active.png", kPage, Tile(CloudList(), kAccent)},
      {"local_bill_active.png", kPage, Tile(Receipt(), kAccent)},
      {"discard_payment.png", kPage, Line(Trash(), kDanger)},

      {"refresh.png", kSmall, Line(Refresh(), kInk)},
      {"first.png", kSmall, Line(First(), kInk)},
      {"prior.png", kSmall, Line(Prior(), kInk)},
      {"next.png", kSmall, Line(Next(), kInk)},
      {"last.png", kSmall, Line(Last(), kInk)},
      {"yesterday_bill.png", kSmall, Line(CalendarBack(), kInk)},
      {"today_bill.png", kSmall, Line(CalendarToday(), kInk)},
      {"refund.png", kSmall, Line(Refund(), kInk)},
      {"print.png", kSmall, Line(Printer(), kInk)},
      {"reconcile.png", kSmall, Line(Reconcile(), kInk)},
      {"close_day.png", kSmall, Line(CloseDay(), kInk)},

      {"pay_success.png", kStatus, Disc(Check(), kSuccess)},
      {"pay_pending.png", kStatus, Disc(Clock(), kWarning)},
      {"pay_stoped.png", kStatus, Disc(Cross(), kDanger)},

      {"options_root_node.png", kSmall, Line(Sliders(), kInk)},
      {"options_base_info_node.png", kSmall, Line(IdCard(), kInk)},
      {"options_operators_node.png", kSmall, Line(People(), kInk)},
      {"options_operator_node.png", kSmall, Line(Person(), kInk)},
      {"options_pay_gateways_node.png", kSmall, Line(Cards(), kInk)},
      {"options_pay_gateway_node.png", kSmall, Line(Card(), kInk)},
      {"options_printer_node.png", kSmall, Line(Printer(), kInk)},
      {"tree_leaf.png", kSmall, Line(Dot(), kInk)},
      {"tillora_48.png", {48, 48}, AppIcon()},
      {"tillora_128.png", {128, 128}, AppIcon()},
      {"tillora_256.png", {256, 256}, AppIcon()},
      {"tree_collapsed.png", kSmall, Line(Next(), kInk)},
      {"tree_expanded.png", kSmall, Line(Down(), kInk)},

      {"alipay.png", kBadge, Badge("Alipay", kAlipay, false)},
      {"weixin.png", kBadge, Badge("WeChat Pay", kWeixin, false)},
      {"unionpay.png", kBadge, Badge("UnionPay", kUnionpay, false)},
      {"alipay_actived.png", kBadge, Badge("Alipay", kAlipay, true)},
      {"weixin_actived.png", kBadge, Badge("WeChat Pay", kWeixin, true)},
      {"unionpay_actived.png", kBadge, Badge("UnionPay", kUnionpay, true)},
  };
}

}  // namespace SkingenTable
