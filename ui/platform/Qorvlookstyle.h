#pragma once

#include <QColor>
#include <QProxyStyle>

class QPushButton;
class QWidget;

// The till's look, drawn by a style over the one Qt picks for the platform (Fusion): keys,
// edits, lists and tables, header sections, the pop-up menu's frame, the message memo and banners.
// It takes the place of an application-wide style sheet, which matched its rules against every
// widget of a window when the window was first shown: most of the time the till's first window
// took to build. Edits, lists, tables and headers are known by their class, keys, the menu frame
// and the memo by their object name, as the sheet knew them; everything else is the platform
// style's. User-interface thread only.
class CQorvLookStyle final : public QProxyStyle {
 public:
  // Over a new instance of the style Qt chose for the application.
  CQorvLookStyle();

  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
  QRect subElementRect(SubElement element, const QStyleOption* option,
                       const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override;

 private:
  // A list places the widgets of its items inside their side padding, but draws an item's own
  // text where the platform style would: the style sheet did so, its padding unseen by the
  // platform style's drawing.
  mutable int m_DrawingItem = 0;
};

// The palette the skins are drawn with.
namespace QorvLookColour {
inline constexpr QRgb kInk = 0xFF1F2937;
inline constexpr QRgb kCanvas = 0xFFF4F6FA;
inline constexpr QRgb kSurface = 0xFFFFFFFF;
inline constexpr QRgb kAccent = 0xFF2563EB;
}  // namespace QorvLookColour

// A push button of this name is drawn as a key: white with rounded corners.
inline constexpr char kQorvKeyName[] = "QorvCornerButton";
// A frame of this name holds a pop-up menu; a list inside it has no frame of its own.
inline constexpr char kQorvMenuFrameName[] = "QorvPopupMenu";
// A text edit of this name reads as part of its window: no frame and no background.
inline constexpr char kQorvMemoName[] = "MemoMsg";

// Draws `button` as a banner: flat, filled with its palette's button colour; its text, and the
// border it has while it holds the focus, in the palette's button text colour.
void QorvSetBannerLook(QPushButton& button);
// A key whose caption is too long for it: narrow side padding.
void QorvSetNarrowKey(QPushButton& key, bool narrow);
