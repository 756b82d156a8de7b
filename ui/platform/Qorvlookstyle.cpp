#include "ui/platform/Qorvlookstyle.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTableView>

#include <algorithm>

namespace {

constexpr const char* kBannerProperty = "qorvBanner";
constexpr const char* kNarrowProperty = "qorvNarrowKey";
// A viewport that polish stopped filling, for unpolish to give back.
constexpr const char* kFilledViewportProperty = "qorvViewportFilled";

using QorvLookColour::kAccent;
using QorvLookColour::kInk;
using QorvLookColour::kSurface;
constexpr QRgb kLine = 0xFFCBD2DC;
// A key held down, and what a list or table has chosen.
constexpr QRgb kChosen = 0xFFDBEAFE;
// A disabled key and a read-only edit.
constexpr QRgb kDimmed = 0xFFF3F4F6;
constexpr QRgb kDimmedText = 0xFF9CA3AF;
constexpr QRgb kHeaderFill = 0xFFEEF2F7;
constexpr QRgb kHeaderDivider = 0xFFD9DEE7;

constexpr int kKeyRadius = 8;
constexpr int kBoxRadius = 6;
constexpr QMargins kKeyPadding{8, 2, 8, 2};
constexpr QMargins kNarrowKeyPadding{2, 2, 2, 2};
constexpr QMargins kBannerPadding{10, 0, 10, 0};
constexpr QMargins kEditPadding{6, 0, 6, 0};
constexpr QMargins kHeaderPadding{4, 0, 4, 0};
// A list's items are that much wider than their contents.
constexpr int kListItemPadding = 12;

enum class EKind { None, Key, Banner, Edit, View, MenuList, MenuFrame, Memo };

bool InMenuFrame(const QWidget& widget) {
  for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget())
    if (parent->objectName() == QLatin1String(kQorvMenuFrameName)) return true;
  return false;
}

EKind KindOf(const QWidget* widget) {
  if (!widget) return EKind::None;
  if (qobject_cast<const QPushButton*>(widget)) {
    if (widget->objectName() == QLatin1String(kQorvKeyName)) return EKind::Key;
    return widget->property(kBannerProperty).toBool() ? EKind::Banner : EKind::None;
  }
  if (qobject_cast<const QLineEdit*>(widget)) {
    // The edit of a combo box or spin box is part of it, drawn by the platform style.
    const QWidget* parent = widget->parentWidget();
    const bool part =
        qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent);
    return part ? EKind::None : EKind::Edit;
  }
  if (qobject_cast<const QListWidget*>(widget))
    return InMenuFrame(*widget) ? EKind::MenuList : EKind::View;
  if (qobject_cast<const QTableView*>(widget)) return EKind::View;
  if (qobject_cast<const QAbstractScrollArea*>(widget))
    return widget->objectName() == QLatin1String(kQorvMemoName) ? EKind::Memo : EKind::None;
  if (qobject_cast<const QFrame*>(widget) && widget->isWindow() &&
      widget->objectName() == QLatin1String(kQorvMenuFrameName))
    return EKind::MenuFrame;
  return EKind::None;
}

// What a look draws: a background, a border of one width and colour all round, with rounded
// corners, and padding inside the border.
struct CBox {
  QColor Background;
  int Border = 0;
  QColor BorderColor;
  int Radius = 0;
  QMargins Padding;
  QColor Text;
};

bool Has(const QStyleOption* option, QStyle::StateFlag flag) {
  return option && (option->state & flag);
}

CBox KeyBox(const QStyleOption* option, const QWidget* widget) {
  const bool enabled = Has(option, QStyle::State_Enabled);
  const bool focus = Has(option, QStyle::State_HasFocus);
  const bool hover = enabled && Has(option, QStyle::State_MouseOver);
  CBox box;
  box.Background = QColor::fromRgba(!enabled                            ? kDimmed
                                    : Has(option, QStyle::State_Sunken) ? kChosen
                                                                        : kSurface);
  box.Border = focus ? 2 : 1;
  box.BorderColor = QColor::fromRgba(focus || hover ? kAccent : kLine);
  box.Radius = kKeyRadius;
  box.Padding = widget->property(kNarrowProperty).toBool() ? kNarrowKeyPadding : kKeyPadding;
  box.Text = QColor::fromRgba(enabled ? kInk : kDimmedText);
  return box;
}

CBox BannerBox(const QStyleOption* option) {
  const QPalette palette = option ? option->palette : QApplication::palette();
  CBox box;
  box.Background = palette.color(QPalette::Button);
  box.Border = Has(option, QStyle::State_HasFocus) ? 2 : 0;
  box.BorderColor = palette.color(QPalette::ButtonText);
  box.Padding = kBannerPadding;
  box.Text = box.BorderColor;
  return box;
}

CBox EditBox(const QStyleOption* option) {
  const bool focus = Has(option, QStyle::State_HasFocus);
  CBox box;
  box.Background = QColor::fromRgba(Has(option, QStyle::State_ReadOnly) ? kDimmed : kSurface);
  box.Border = focus ? 2 : 1;
  box.BorderColor = QColor::fromRgba(focus ? kAccent : kLine);
  box.Radius = kBoxRadius;
  box.Padding = kEditPadding;
  return box;
}

CBox BoxOf(EKind kind, const QStyleOption* option, const QWidget* widget) {
  CBox box;
  switch (kind) {
    case EKind::Key:
      return KeyBox(option, widget);
    case EKind::Banner:
      return BannerBox(option);
    case EKind::Edit:
      return EditBox(option);
    case EKind::View:
      box.Radius = kBoxRadius;
      [[fallthrough]];
    case EKind::MenuFrame:
      box.Border = 1;
      box.BorderColor = QColor::fromRgba(kLine);
      [[fallthrough]];
    case EKind::MenuList:
      box.Background = QColor::fromRgba(kSurface);
      break;
    case EKind::Memo:
    case EKind::None:
      break;
  }
  return box;
}

QRect ContentsRect(const QRect& rect, const CBox& box) {
  const QMargins border(box.Border, box.Border, box.Border, box.Border);
  return rect.marginsRemoved(border).marginsRemoved(box.Padding);
}

// Corners round only where both of a side's corners fit on it.
int FittedRadius(const QRect& rect, int radius) {
  return 2 * radius > rect.width() || 2 * radius > rect.height() ? 0 : radius;
}

// The outline of a rounded background, along the middle of its border.
QPainterPath RoundedOutline(const QRectF& rect, qreal border, qreal radius) {
  const qreal half = border / 2;
  const qreal arc = 2 * radius - border;
  QPainterPath path;
  qreal y = rect.top() + half;
  path.moveTo(rect.left() + radius, y);
  path.lineTo(rect.right() - radius, y);
  qreal x = rect.right() - half;
  path.arcTo(x - 2 * radius + border, y, arc, arc, 90, -90);
  path.lineTo(x, rect.bottom() - radius);
  y = rect.bottom() - half;
  path.arcTo(x - 2 * radius + border, y - 2 * radius + border, arc, arc, 0, -90);
  path.lineTo(rect.left() + radius, y);
  x = rect.left() + half;
  path.arcTo(x, rect.bottom() - 2 * radius + half, arc, arc, 270, -90);
  path.lineTo(x, rect.top() + radius);
  path.arcTo(x, rect.top() + half, arc, arc, 180, -90);
  path.closeSubpath();
  return path;
}

void FillBackground(QPainter& painter, const QRect& rect, const CBox& box) {
  if (!box.Background.isValid()) return;
  const int radius = FittedRadius(rect, box.Radius);
  if (radius == 0) {
    painter.fillRect(rect, box.Background);
    return;
  }
  // Filled rather than clipped to: a clip path has no smooth edge.
  const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(RoundedOutline(rect, box.Border, radius), box.Background);
  painter.setRenderHint(QPainter::Antialiasing, smooth);
}

void FillSide(QPainter& painter, const QRectF& side, const QColor& colour) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRect(side);
  painter.restore();
}

// Two eighths of a circle: where a side turns into its neighbours. Angles in degrees.
void DrawCorners(QPainter& painter, const QColor& colour, qreal width, const QRectF& first,
                 int firstStart, int firstSpan, const QRectF& second, int secondStart,
                 int secondSpan) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  // Square ends close the seam between the two halves of a corner.
  painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap));
  painter.drawArc(first, firstStart * 16, firstSpan * 16);
  painter.drawArc(second, secondStart * 16, secondSpan * 16);
  painter.restore();
}

// The border as a style sheet draws one: each side a band, bottom, right, left and top in turn,
// each with its half of the two corners it ends in.
void DrawBorder(QPainter& painter, const QRect& frame, const CBox& box) {
  if (box.Border <= 0) return;
  const qreal r = FittedRadius(frame, box.Radius);
  const qreal b = box.Border;
  const QRectF rect(frame);
  const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  const qreal arc = 2 * r - b;
  const qreal half = b / 2;
  const QColor& colour = box.BorderColor;
  const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::Antialiasing);
  FillSide(painter, QRectF(x + r, y + h - b, w - 2 * r, b), colour);
  if (r > 0)
    DrawCorners(painter, colour, b, QRectF(x + half, y + h - 2 * r + half, arc, arc), -90, -45,
                QRectF(x + w - 2 * r + half, y + h - 2 * r + half, arc, arc), -90, 45);
  FillSide(painter, QRectF(x + w - b, y + r, b, h - 2 * r), colour);
  if (r > 0)
    DrawCorners(painter, colour, b, QRectF(x + w - 2 * r + half, y + half, arc, arc), 45, -45,
                QRectF(x + w - 2 * r + half, y + h - 2 * r + half, arc, arc), 315, 45);
  FillSide(painter, QRectF(x, y + r, b, h - 2 * r), colour);
  if (r > 0)
    DrawCorners(painter, colour, b, QRectF(x + half, y + half, arc, arc), 135, 45,
                QRectF(x + half, y + h - 2 * r + half, arc, arc), 180, 45);
  FillSide(painter, QRectF(x + r, y, w - 2 * r, b), colour);
  if (r > 0)
    DrawCorners(painter, colour, b, QRectF(x + half, y + half, arc, arc), 135, -45,
                QRectF(x + w - 2 * r + half, y + half, arc, arc), 45, 45);
  painter.setRenderHint(QPainter::Antialiasing, smooth);
}

void DrawBox(QPainter& painter, const QRect& rect, const CBox& box) {
  FillBackground(painter, rect, box);
  DrawBorder(painter, rect, box);
}

// A header section: filled, with a divider on its right and a line below.
void DrawHeaderSection(QPainter& painter, const QRect& rect) {
  painter.fillRect(rect, QColor::fromRgba(kHeaderFill));
  const QRectF section(rect);
  const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::Antialiasing);
  FillSide(painter, QRectF(section.x(), section.bottom() - 1, section.width(), 1),
           QColor::fromRgba(kLine));
  FillSide(painter, QRectF(section.right() - 1, section.y(), 1, section.height()),
           QColor::fromRgba(kHeaderDivider));
  painter.setRenderHint(QPainter::Antialiasing, smooth);
}

QRect HeaderContents(const QRect& rect) {
  return rect.marginsRemoved(QMargins(0, 0, 1, 1)).marginsRemoved(kHeaderPadding);
}

// The colours a caption is written with over `background`, as the platform style reads them.
void SetTextColours(QPalette& palette, const QColor& background, const QColor& text) {
  palette.setColor(QPalette::Button, background);
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::Light, background.lighter(115));
  palette.setColor(QPalette::Midlight, background.lighter(107));
  palette.setColor(QPalette::Dark, background.darker(150));
  palette.setColor(QPalette::Shadow, background.darker(300));
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
}

QWidget* ViewportOf(QWidget& widget) {
  auto* area = qobject_cast<QAbstractScrollArea*>(&widget);
  return area ? area->viewport() : nullptr;
}

// The widget draws its background and border round its viewport, which lets them show.
void PolishBox(QWidget& widget) {
  widget.setAttribute(Qt::WA_StyledBackground);
  QWidget* viewport = ViewportOf(widget);
  if (!viewport || !viewport->autoFillBackground()) return;
  viewport->setAutoFillBackground(false);
  widget.setProperty(kFilledViewportProperty, true);
}

void UnpolishBox(QWidget& widget) {
  widget.setAttribute(Qt::WA_StyledBackground, false);
  QWidget* viewport = ViewportOf(widget);
  if (!viewport || !widget.property(kFilledViewportProperty).toBool()) return;
  viewport->setAutoFillBackground(true);
  widget.setProperty(kFilledViewportProperty, QVariant());
}

// The colours a list or table draws its items with; the widgets it holds keep their own.
void SetViewColours(QPalette& palette) {
  const QColor surface = QColor::fromRgba(kSurface);
  palette.setColor(QPalette::Base, surface);
  palette.setColor(QPalette::Button, surface);
  palette.setColor(QPalette::Window, surface);
  palette.setColor(QPalette::Highlight, QColor::fromRgba(kChosen));
  palette.setColor(QPalette::HighlightedText, QColor::fromRgba(kInk));
}

// The parts of an item the padding of a list's items moves: its text, and its picture and check
// box when it has them.
bool ItemPartShown(QStyle::SubElement element, const QStyleOptionViewItem& item) {
  if (element == QStyle::SE_ItemViewItemDecoration)
    return item.features & QStyleOptionViewItem::HasDecoration;
  if (element == QStyle::SE_ItemViewItemCheckIndicator)
    return item.features & QStyleOptionViewItem::HasCheckIndicator;
  return true;
}

bool IsView(EKind kind) {
  return kind == EKind::View || kind == EKind::MenuList;
}

bool IsBox(EKind kind) {
  return kind == EKind::View || kind == EKind::MenuList || kind == EKind::MenuFrame ||
         kind == EKind::Memo;
}

bool IsButton(EKind kind) {
  return kind == EKind::Key || kind == EKind::Banner;
}

}  // namespace

CQorvLookStyle::CQorvLookStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

void CQorvLookStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  const EKind kind = KindOf(widget);
  if (kind == EKind::Key) widget->setAttribute(Qt::WA_Hover);
  if (IsBox(kind)) PolishBox(*widget);
}

void CQorvLookStyle::unpolish(QWidget* widget) {
  if (widget && IsBox(KindOf(widget))) UnpolishBox(*widget);
  QProxyStyle::unpolish(widget);
}

void CQorvLookStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
  const EKind kind = KindOf(widget);
  if (element == PE_PanelLineEdit && kind == EKind::Edit) {
    DrawBox(*painter, option->rect, EditBox(option));
    return;
  }
  if ((element == PE_PanelItemViewItem || element == PE_PanelItemViewRow) && IsView(kind)) {
    if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
      QStyleOptionViewItem coloured(*item);
      SetViewColours(coloured.palette);
      QProxyStyle::drawPrimitive(element, &coloured, painter, widget);
      return;
    }
  }
  if (element == PE_PanelScrollAreaCorner && IsView(kind)) {
    QStyleOption coloured(*option);
    SetViewColours(coloured.palette);
    QProxyStyle::drawPrimitive(element, &coloured, painter, widget);
    return;
  }
  if (element == PE_Widget && IsBox(kind)) {
    const CBox box = BoxOf(kind, option, widget);
    FillBackground(*painter, option->rect, box);
    DrawBorder(*painter, option->rect, box);
    // A menu frame is the whole of its window.
    if (kind == EKind::MenuFrame) return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CQorvLookStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
  const EKind kind = KindOf(widget);
  switch (element) {
    case CE_PushButton:
      if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
          button && IsButton(kind)) {
        const CBox box = BoxOf(kind, option, widget);
        DrawBox(*painter, option->rect, box);
        QStyleOptionButton label(*button);
        label.rect = ContentsRect(option->rect, box);
        SetTextColours(label.palette, box.Background, box.Text);
        baseStyle()->drawControl(CE_PushButtonLabel, &label, painter, widget);
        if (option->state & State_HasFocus) {
          QStyleOptionFocusRect focus;
          focus.QStyleOption::operator=(*option);
          focus.rect = label.rect;
          proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
        }
        return;
      }
      break;
    case CE_ItemViewItem:
      if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
          item && IsView(kind)) {
        QStyleOptionViewItem coloured(*item);
        SetViewColours(coloured.palette);
        ++m_DrawingItem;
        QProxyStyle::drawControl(element, &coloured, painter, widget);
        --m_DrawingItem;
        return;
      }
      break;
    case CE_ShapedFrame:
      // Box looks draw their border with their background.
      if (IsBox(kind)) return;
      break;
    case CE_Header:
      if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
          header && qobject_cast<const QHeaderView*>(widget)) {
        const QRegion clip = painter->clipRegion();
        painter->setClipRect(option->rect);
        proxy()->drawControl(CE_HeaderSection, header, painter, widget);
        QStyleOptionHeaderV2 part;
        QStyleOptionHeader& first = part;
        if (const auto* second = qstyleoption_cast<const QStyleOptionHeaderV2*>(option))
          part = *second;
        else
          first = *header;
        part.rect = subElementRect(SE_HeaderLabel, header, widget);
        if (part.rect.isValid()) proxy()->drawControl(CE_HeaderLabel, &part, painter, widget);
        if (header->sortIndicator != QStyleOptionHeader::None) {
          part.rect = subElementRect(SE_HeaderArrow, option, widget);
          proxy()->drawPrimitive(PE_IndicatorHeaderArrow, &part, painter, widget);
        }
        painter->setClipRegion(clip);
        return;
      }
      break;
    case CE_HeaderSection:
      if (qobject_cast<const QHeaderView*>(widget)) {
        DrawHeaderSection(*painter, option->rect);
        return;
      }
      break;
    case CE_HeaderLabel:
      if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
          header && qobject_cast<const QHeaderView*>(widget)) {
        QStyleOptionHeaderV2 label;
        QStyleOptionHeader& first = label;
        if (const auto* second = qstyleoption_cast<const QStyleOptionHeaderV2*>(option))
          label = *second;
        else
          first = *header;
        SetTextColours(label.palette, QColor::fromRgba(kHeaderFill), QColor::fromRgba(kInk));
        baseStyle()->drawControl(CE_HeaderLabel, &label, painter, widget);
        return;
      }
      break;
    default:
      break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

int CQorvLookStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
  const EKind kind = KindOf(widget);
  switch (metric) {
    case PM_DefaultFrameWidth:
      if (kind != EKind::None) return BoxOf(kind, option, widget).Border;
      break;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
    case PM_ButtonMargin:
    case PM_ButtonDefaultIndicator:
      if (IsButton(kind)) return 0;
      break;
    case PM_ScrollView_ScrollBarSpacing:
      if (IsBox(kind)) return 0;
      break;
    default:
      break;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect CQorvLookStyle::subElementRect(SubElement element, const QStyleOption* option,
                                     const QWidget* widget) const {
  const EKind kind = KindOf(widget);
  switch (element) {
    case SE_PushButtonContents:
    case SE_PushButtonFocusRect:
      if (IsButton(kind)) return ContentsRect(option->rect, BoxOf(kind, option, widget));
      break;
    case SE_PushButtonBevel:
      if (IsButton(kind)) return option->rect;
      break;
    case SE_LineEditContents:
    case SE_FrameContents:
    case SE_ShapedFrameContents:
      if (kind == EKind::Edit || IsBox(kind))
        return ContentsRect(option->rect, BoxOf(kind, option, widget));
      break;
    case SE_PushButtonLayoutItem:
      if (IsButton(kind)) return option->rect;
      break;
    case SE_FrameLayoutItem:
      if (IsBox(kind)) return option->rect;
      break;
    case SE_ItemViewItemText:
    case SE_ItemViewItemFocusRect:
    case SE_ItemViewItemDecoration:
    case SE_ItemViewItemCheckIndicator:
      if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
          item && m_DrawingItem == 0 && qobject_cast<const QListWidget*>(widget) &&
          ItemPartShown(element, *item)) {
        QStyleOptionViewItem padded(*item);
        padded.rect.adjust(kListItemPadding / 2, 0, -kListItemPadding / 2, 0);
        return QProxyStyle::subElementRect(element, &padded, widget);
      }
      break;
    case SE_HeaderLabel:
      if (qobject_cast<const QHeaderView*>(widget)) {
        QRect label = HeaderContents(option->rect);
        const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
        if (header && header->sortIndicator != QStyleOptionHeader::None) {
          const QRect arrow = subElementRect(SE_HeaderArrow, option, widget);
          if (arrow.isValid()) {
            if (option->state & State_Horizontal)
              label.setWidth(label.width() - arrow.width());
            else
              label.setHeight(label.height() - arrow.height());
          }
        }
        return label;
      }
      break;
    default:
      break;
  }
  return QProxyStyle::subElementRect(element, option, widget);
}

QSize CQorvLookStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                       const QSize& size, const QWidget* widget) const {
  const EKind kind = KindOf(widget);
  switch (type) {
    case CT_PushButton:
    case CT_LineEdit:
      if ((type == CT_PushButton && IsButton(kind)) ||
          (type == CT_LineEdit && kind == EKind::Edit)) {
        const CBox box = BoxOf(kind, option, widget);
        return size.grownBy(box.Padding)
            .grownBy(QMargins(box.Border, box.Border, box.Border, box.Border));
      }
      break;
    case CT_ItemViewItem:
      if (qobject_cast<const QListWidget*>(widget))
        return QProxyStyle::sizeFromContents(type, option, size, widget) +
               QSize(kListItemPadding, 0);
      break;
    case CT_HeaderSection:
      if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
          header && qobject_cast<const QHeaderView*>(widget)) {
        QSize section = size;
        if (!section.isValid()) {
          const QSize own = QProxyStyle::sizeFromContents(type, option, section, widget);
          if (section.width() < 0) section.setWidth(own.width());
          if (section.height() < 0) section.setHeight(own.height());
        }
        const int margin = proxy()->pixelMetric(PM_HeaderMargin, header, widget);
        const bool noIcon = header->icon.isNull();
        const int icon = noIcon ? 0 : proxy()->pixelMetric(PM_SmallIconSize, header, widget);
        const QSize text = header->fontMetrics.size(0, header->text);
        const QSize contents((noIcon ? 0 : margin) + icon + (header->text.isNull() ? 0 : margin) +
                                 text.width() + margin,
                             margin + std::max(icon, text.height()) + margin);
        return section.expandedTo(contents).grownBy(kHeaderPadding) + QSize(1, 1);
      }
      break;
    default:
      break;
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int CQorvLookStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* answer) const {
  if (hint == SH_Table_GridLineColor && option && IsView(KindOf(widget))) {
    QStyleOption coloured(*option);
    SetViewColours(coloured.palette);
    return QProxyStyle::styleHint(hint, &coloured, widget, answer);
  }
  return QProxyStyle::styleHint(hint, option, widget, answer);
}

void QorvSetBannerLook(QPushButton& button) {
  button.setFlat(true);
  button.setProperty(kBannerProperty, true);
}

void QorvSetNarrowKey(QPushButton& key, bool narrow) {
  if (key.property(kNarrowProperty).toBool() == narrow) return;
  key.setProperty(kNarrowProperty, narrow);
  key.updateGeometry();
  key.update();
}
