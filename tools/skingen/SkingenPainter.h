#pragma once

#include "tools/skingen/SkingenGlyphs.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

class QImage;

// A ring of dots fading from the first alpha to the last anticlockwise from twelve o'clock, so
// that it reads as turning clockwise.
struct SSkingenSpinner {
  QPointF Centre;
  double Radius = 0;
  double DotRadius = 0;
  int Dots = 0;
  QColor Colour;
  int FirstAlpha = 255;
  int LastAlpha = 255;
};

// Draws the pieces of one picture onto a transparent image, anti-aliased. Every colour and size
// comes from the caller.
class CSkingenPainter {
 public:
  explicit CSkingenPainter(QImage& image);

  void VerticalGradient(const QColor& top, const QColor& bottom);
  void HorizontalGradient(const QColor& left, const QColor& right);
  // A fill with a one-pixel rule along the bottom edge.
  void BottomRule(const QColor& fill, const QColor& rule);
  // A rounded rectangle filling the picture; the border lies inside it, 0 wide for none.
  void Frame(const QColor& fill, const QColor& border, double borderWidth, double radius);
  void Dot(const QRectF& box, const QColor& colour);
  void Spinner(const SSkingenSpinner& spinner);
  // The glyph's grid scaled onto `box`; strokes keep `width` pixels, rounded caps and joins.
  void Glyph(const SSkingenGlyph& glyph, const QRectF& box, const QColor& ink, double width);
  // One line left-aligned in `box`, capitals centred vertically, shrunk until it fits.
  void FittedText(const QString& text, const QFont& font, const QRectF& box, const QColor& ink);

  QRectF Bounds() const;

 private:
  QPainter m_Painter;
};
