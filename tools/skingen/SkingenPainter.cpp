/*
 * Draws backgrounds, frames, dots, glyphs and text through one QPainter that stays open on the
 * caller's image. Measures are in points, so a drawing fills the image at any device pixel ratio.
 * Pen, brush and font persist between calls, so each method sets those it needs, and later calls
 * paint over earlier ones.
 */
#include "tools/skingen/SkingenPainter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QTransform>

#include <cmath>
#include <numbers>

CSkingenPainter::CSkingenPainter(QImage& image) : m_Painter(&image) {
  m_Painter.setRenderHint(QPainter::Antialiasing);
  m_Painter.setRenderHint(QPainter::TextAntialiasing);
}

QRectF CSkingenPainter::Bounds() const {
  const QPaintDevice& device = *m_Painter.device();
  // In points: a picture drawn at twice the size keeps its layout.
  const qreal ratio = device.devicePixelRatio();
  return QRectF(0, 0, device.width() / ratio, device.height() / ratio);
}

void CSkingenPainter::VerticalGradient(const QColor& top, const QColor& bottom) {
  const QRectF bounds = Bounds();
  QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  m_Painter.fillRect(bounds, gradient);
}

void CSkingenPainter::HorizontalGradient(const QColor& left, const QColor& right) {
  const QRectF bounds = Bounds();
  QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
  gradient.setColorAt(0, left);
  gradient.setColorAt(1, right);
  m_Painter.fillRect(bounds, gradient);
}

void CSkingenPainter::BottomRule(const QColor& fill, const QColor& rule) {
  const QRectF bounds = Bounds();
  m_Painter.fillRect(bounds, fill);
  m_Painter.fillRect(QRectF(0, bounds.height() - 1, bounds.width(), 1), rule);
}

void CSkingenPainter::Frame(const QColor& fill, const QColor& border, double borderWidth,
                            double radius) {
  // The pen straddles the path, so moving the path in by half the border keeps the stroke inside
  // the picture. Border 2 with radius 8 gives a path 1 in with radius 7, whose outer edge still
  // curves at 8.
  const double inset = borderWidth / 2;
  m_Painter.setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
  m_Painter.setBrush(fill);
  m_Painter.drawRoundedRect(Bounds().adjusted(inset, inset, -inset, -inset), radius - inset,
                            radius - inset);
}

void CSkingenPainter::Dot(const QRectF& box, const QColor& colour) {
  m_Painter.setPen(Qt::NoPen);
  m_Painter.setBrush(colour);
  m_Painter.drawEllipse(box);
}

void CSkingenPainter::Spinner(const SSkingenSpinner& spinner) {
  const QPointF reach(spinner.DotRadius, spinner.DotRadius);
  for (int i = 0; i < spinner.Dots; ++i) {
    const double turn = 2 * std::numbers::pi * i / spinner.Dots;
    // The y axis points down, so minus the cosine starts at the top and minus the sine goes left
    // first: dot 3 of 12 lies at nine o'clock.
    const QPointF centre =
        spinner.Centre + spinner.Radius * QPointF(-std::sin(turn), -std::cos(turn));
    QColor colour = spinner.Colour;
    // From 255 to 40 over 12 dots, dot 1 gets 255 - 19 = 236 and dot 11 exactly 40. The divisor
    // calls for two dots or more.
    colour.setAlpha(spinner.FirstAlpha +
                    (spinner.LastAlpha - spinner.FirstAlpha) * i / (spinner.Dots - 1));
    Dot(QRectF(centre - reach, centre + reach), colour);
  }
}

void CSkingenPainter::Glyph(const SSkingenGlyph& glyph, const QRectF& box, const QColor& ink,
                            double width) {
  // Mapping the paths instead of the painter leaves the pen unscaled. Points are scaled, then
  // moved: 16 on a 32 grid lands at 4 + 16 * 0.75 = 16 in a 24-point box starting at 4.
  const QTransform toBox = QTransform::fromTranslate(box.left(), box.top())
                               .scale(box.width() / glyph.Grid, box.height() / glyph.Grid);
  m_Painter.strokePath(toBox.map(glyph.Strokes),
                       QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  m_Painter.fillPath(toBox.map(glyph.Fills), ink);
}

void CSkingenPainter::FittedText(const QString& text, const QFont& font, const QRectF& box,
                                 const QColor& ink) {
  QFont fitted = font;
  // The font needs a pixel size: one set in points reports -1 and is never shrunk. At 1 pixel the
  // loop stops, even if the text is still too wide.
  while (fitted.pixelSize() > 1 && QFontMetricsF(fitted).horizontalAdvance(text) > box.width())
    fitted.setPixelSize(fitted.pixelSize() - 1);
  const double baseline = box.center().y() + QFontMetricsF(fitted).capHeight() / 2;
  m_Painter.setFont(fitted);
  m_Painter.setPen(ink);
  m_Painter.drawText(QPointF(box.left(), baseline), text);
}
