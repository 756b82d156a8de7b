/*
 * Draws the icons of the skin as vector paths, each on a square grid of 32 or 24 units. Every
 * public function starts from an empty glyph, or from the shared calendar, and adds lines to
 * Strokes and small solid dots to Fills. The helpers above them turn circles, arcs and arrow heads
 * into path commands. No state is kept between calls, but order within a path matters: lineTo,
 * arcTo and closeSubpath go on from the last point added. Angles run counter-clockwise while y
 * grows downwards.
 */
#include "tools/skingen/SkingenGlyphs.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

constexpr double kPageGrid = 32;
constexpr double kSmallGrid = 24;

// Degrees count counter-clockwise from three o'clock, as QPainterPath's arcs do.
QPointF OnCircle(const QPointF& centre, double radius, double degrees) {
  const double radians = degrees * std::numbers::pi / 180;
  // The sine is subtracted because y grows downwards: 90 degrees on a circle of radius 12 round
  // (16, 16) gives (16, 4), the top.
  return centre + QPointF(radius * std::cos(radians), -radius * std::sin(radians));
}

// The box round a circle, the form in which QPainterPath takes its arcs.
QRectF Square(const QPointF& centre, double radius) {
  return {centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius};
}

void AddPolyline(QPainterPath& path, std::initializer_list<QPointF> points) {
  bool first = true;
  for (const QPointF& point : points) {
    if (first) {
      // Moving to the first point starts a new subpath, so the line is not joined to whatever was
      // drawn before. The last point stays current, and a following closeSubpath closes this line
      // alone.
      path.moveTo(point);
    } else {
      path.lineTo(point);
    }
    first = false;
  }
}

void AddCircle(QPainterPath& path, const QPointF& centre, double radius) {
  path.addEllipse(centre, radius, radius);
}

void AddArc(QPainterPath& path, const QPointF& centre, double radius, double start, double sweep) {
  const QRectF box = Square(centre, radius);
  // Without this move, arcTo would draw a straight line from the current point to the start of the
  // arc. A negative sweep runs clockwise.
  path.arcMoveTo(box, start);
  path.arcTo(box, start, sweep);
}

// Two wings behind `tip` for an arrow heading `direction` degrees.
void AddArrowHead(QPainterPath& path, const QPointF& tip, double direction, double length) {
  AddPolyline(
      path, {OnCircle(tip, length, direction + 135), tip, OnCircle(tip, length, direction - 135)});
}

// The head sits on the end of the arc. It follows the chord under it rather than the tangent at
// the tip, which looks bent on a tight arc.
void AddArcArrow(QPainterPath& path, const QPointF& centre, double radius, double start,
                 double sweep, double head) {
  AddArc(path, centre, radius, start, sweep);
  const double end = start + sweep;
  // The angle of arc the head covers. For head 4 on radius 12 it is about 19.1 degrees. An arc
  // ending at 20 degrees clockwise then heads for 20 - (90 - 9.55), about -60.5, where the tangent
  // would give -70.
  const double headDegrees = head / radius * 180 / std::numbers::pi;
  const double direction = end + (sweep > 0 ? 1 : -1) * (90 - headDegrees / 2);
  AddArrowHead(path, OnCircle(centre, radius, end), direction, head);
}

void AddCard(QPainterPath& path, const QRectF& card, double stripeY) {
  path.addRoundedRect(card, 2, 2);
  AddPolyline(path, {{card.left(), stripeY}, {card.right(), stripeY}});
}

SSkingenGlyph Empty(double grid) {
  SSkingenGlyph glyph;
  glyph.Grid = grid;
  return glyph;
}

// The base of CalendarBack, CalendarToday and CloseDay, which put their marks in the free space
// between the rule at y = 10 and the bottom edge at y = 20.
SSkingenGlyph Calendar() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  glyph.Strokes.addRoundedRect(QRectF(4, 5, 16, 15), 2, 2);
  AddPolyline(glyph.Strokes, {{4, 10}, {20, 10}});
  AddPolyline(glyph.Strokes, {{8, 3}, {8, 7}});
  AddPolyline(glyph.Strokes, {{16, 3}, {16, 7}});
  return glyph;
}

}  // namespace

namespace SkingenGlyphs {

SSkingenGlyph PayCard() {
  SSkingenGlyph glyph = Empty(kPageGrid);
  // Drawn without AddCard, whose corner radius is fixed at 2; this larger card uses 3.
  glyph.Strokes.addRoundedRect(QRectF(4, 8, 24, 16), 3, 3);
  AddPolyline(glyph.Strokes, {{4, 13}, {28, 13}});
  AddPolyline(glyph.Strokes, {{8, 19}, {13, 19}});
  return glyph;
}

SSkingenGlyph CloudList() {
  QPainterPath left;
  AddCircle(left, {9.5, 19.5}, 5.5);
  QPainterPath top;
  AddCircle(top, {15.5, 13.5}, 7.5);
  QPainterPath right;
  AddCircle(right, {22, 19}, 6);
  QPainterPath base;
  // Both lower circles reach down to y = 25, as 19.5 + 5.5 and 19 + 6 do. This box runs between
  // their centres down to the same line and gives the cloud a flat base.
  base.addRect(QRectF(9.5, 19, 12.5, 6));
  SSkingenGlyph glyph = Empty(kPageGrid);
  // Uniting removes the outlines inside the cloud and leaves its contour. It works on filled
  // areas, so the open list lines are added only afterwards.
  glyph.Strokes = left.united(top).united(right).united(base);
  AddPolyline(glyph.Strokes, {{12, 17}, {20, 17}});
  AddPolyline(glyph.Strokes, {{12, 21}, {17, 21}});
  return glyph;
}

SSkingenGlyph Receipt() {
  SSkingenGlyph glyph = Empty(kPageGrid);
  AddPolyline(glyph.Strokes, {{7, 28},
                              {7, 4},
                              {25, 4},
                              {25, 28},
                              {22, 25},
                              {19, 28},
                              {16, 25},
                              {13, 28},
                              {10, 25},
                              {7, 28}});
  // The line is already back at its first point; closing turns the two loose ends into a proper
  // corner. It must come before the text lines, since it acts on the current subpath.
  glyph.Strokes.closeSubpath();
  AddPolyline(glyph.Strokes, {{12, 10}, {20, 10}});
  AddPolyline(glyph.Strokes, {{12, 15}, {20, 15}});
  AddPolyline(glyph.Strokes, {{12, 20}, {17, 20}});
  return glyph;
}

SSkingenGlyph Gear() {
  constexpr int kTeeth = 8;
  constexpr double kStep = 360.0 / kTeeth;
  constexpr double kOuter = 12.5;
  constexpr double kInner = 9.5;
  constexpr double kTipHalf = 8;
  constexpr double kRootHalf = 13;
  const QPointF centre(16, 16);
  SSkingenGlyph glyph = Empty(kPageGrid);
  QPainterPath& path = glyph.Strokes;
  // Starts at the foot of tooth 0, 13 degrees before its middle.
  path.moveTo(OnCircle(centre, kInner, -kRootHalf));
  for (int tooth = 0; tooth < kTeeth; ++tooth) {
    const double angle = tooth * kStep;
    path.lineTo(OnCircle(centre, kOuter, angle - kTipHalf));
    path.arcTo(Square(centre, kOuter), angle - kTipHalf, 2 * kTipHalf);
    path.lineTo(OnCircle(centre, kInner, angle + kRootHalf));
    // The root arc spans 45 - 26 = 19 degrees, from 13 to 32 degrees past this tooth, which is 13
    // before the next one. Twice kRootHalf must stay below kStep, or the roots would run
    // backwards.
    path.arcTo(Square(centre, kInner), angle + kRootHalf, kStep - 2 * kRootHalf);
  }
  path.closeSubpath();
  AddCircle(path, centre, 4);
  return glyph;
}

SSkingenGlyph Globe() {
  const QPointF centre(16, 16);
  constexpr double kRadius = 12;
  SSkingenGlyph glyph = Empty(kPageGrid);
  AddCircle(glyph.Strokes, centre, kRadius);
  glyph.Strokes.addEllipse(centre, 5, kRadius);
  for (const double y : {10.0, 16.0, 22.0}) {
    // Half the chord at height y, so that the parallels end on the circle: at y = 10 it is the
    // root of 144 - 36, about 10.4, and at the middle the full 12.
    const double half = std::sqrt(kRadius * kRadius - (y - 16) * (y - 16));
    AddPolyline(glyph.Strokes, {{16 - half, y}, {16 + half, y}});
  }
  return glyph;
}

SSkingenGlyph LiveUpdate() {
  const QPointF centre(16, 16);
  SSkingenGlyph glyph = Empty(kPageGrid);
  // The two clockwise arcs run from 160 to 20 and from -20 to -160 degrees, half a turn apart,
  // with gaps of 40 degrees at the sides.
  AddArcArrow(glyph.Strokes, centre, 12, 160, -140, 4);
  AddArcArrow(glyph.Strokes, centre, 12, -20, -140, 4);
  AddPolyline(glyph.Strokes, {{16, 10}, {16, 21}});
  AddArrowHead(glyph.Strokes, {16, 21}, -90, 5);
  return glyph;
}

SSkingenGlyph Info() {
  SSkingenGlyph glyph = Empty(kPageGrid);
  AddCircle(glyph.Strokes, {16, 16}, 12);
  AddPolyline(glyph.Strokes, {{16, 15}, {16, 22}});
  AddCircle(glyph.Fills, {16, 10.5}, 1.75);
  return glyph;
}

SSkingenGlyph Power() {
  SSkingenGlyph glyph = Empty(kPageGrid);
  // Clockwise from 55 degrees through 290 ends at 125, which leaves a gap of 70 degrees centred on
  // the top for the upright bar.
  AddArc(glyph.Strokes, {16, 17}, 10.5, 55, -290);
  AddPolyline(glyph.Strokes, {{16, 4}, {16, 15}});
  return glyph;
}

SSkingenGlyph Trash() {
  SSkingenGlyph glyph = Empty(kPageGrid);
  QPainterPath& path = glyph.Strokes;
  AddPolyline(path, {{6, 9}, {26, 9}});
  AddPolyline(path, {{13, 9}, {13, 5}, {19, 5}, {19, 9}});
  // The bin tapers downwards and is left open at the top, where the lid line at y = 9 already
  // closes it. Its sides mirror each other about x = 16.
  path.moveTo(8, 9);
  path.lineTo(9.5, 25);
  path.quadTo(9.7, 27, 11.7, 27);
  path.lineTo(20.3, 27);
  path.quadTo(22.3, 27, 22.5, 25);
  path.lineTo(24, 9);
  AddPolyline(path, {{13, 13}, {13, 23}});
  AddPolyline(path, {{19, 13}, {19, 23}});
  return glyph;
}

SSkingenGlyph Refresh() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  // The arc ends at -270 degrees, the top of the circle, so the head sits at (12, 4) and points
  // right. A gap of 60 degrees remains before the start.
  AddArcArrow(glyph.Strokes, {12, 12}, 8, 30, -300, 4);
  return glyph;
}

// The mirror image of Last about x = 12; a change to one needs the same change in the other. Prior
// and Next are paired in the same way.
SSkingenGlyph First() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddPolyline(glyph.Strokes, {{5, 7}, {5, 17}});
  AddPolyline(glyph.Strokes, {{14, 7}, {9, 12}, {14, 17}});
  AddPolyline(glyph.Strokes, {{19, 7}, {14, 12}, {19, 17}});
  return glyph;
}

SSkingenGlyph Prior() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddPolyline(glyph.Strokes, {{15, 6}, {9, 12}, {15, 18}});
  return glyph;
}

SSkingenGlyph Next() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddPolyline(glyph.Strokes, {{9, 6}, {15, 12}, {9, 18}});
  return glyph;
}

SSkingenGlyph Down() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddPolyline(glyph.Strokes, {{6, 9}, {12, 15}, {18, 9}});
  return glyph;
}

SSkingenGlyph Dot() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddCircle(glyph.Fills, {12, 12}, 3);
  return glyph;
}

SSkingenGlyph Last() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddPolyline(glyph.Strokes, {{5, 7}, {10, 12}, {5, 17}});
  AddPolyline(glyph.Strokes, {{10, 7}, {15, 12}, {10, 17}});
  AddPolyline(glyph.Strokes, {{19, 7}, {19, 17}});
  return glyph;
}

SSkingenGlyph CalendarBack() {
  SSkingenGlyph glyph = Calendar();
  AddPolyline(glyph.Strokes, {{9, 15}, {15, 15}});
  AddArrowHead(glyph.Strokes, {9, 15}, 180, 3.5);
  return glyph;
}

SSkingenGlyph CalendarToday() {
  SSkingenGlyph glyph = Calendar();
  AddCircle(glyph.Fills, {12, 15}, 2.5);
  return glyph;
}

SSkingenGlyph Refund() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  QPainterPath& path = glyph.Strokes;
  path.moveTo(5, 9);
  path.lineTo(14.5, 9);
  // A half circle, clockwise from the top at (14.5, 9) to the bottom at (14.5, 18), so it joins
  // both straight lines without a step.
  path.arcTo(Square({14.5, 13.5}, 4.5), 90, -180);
  path.lineTo(9, 18);
  // Added last although it sits at the start of the line: it begins a new subpath, and the lines
  // above must run on unbroken.
  AddArrowHead(path, {5, 9}, 180, 4);
  return glyph;
}

SSkingenGlyph Printer() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  QPainterPath& path = glyph.Strokes;
  // The body is left open along the bottom between x = 7 and x = 17, where the printed sheet comes
  // out.
  path.moveTo(7, 17);
  path.lineTo(5, 17);
  path.quadTo(3, 17, 3, 15);
  path.lineTo(3, 11);
  path.quadTo(3, 9, 5, 9);
  path.lineTo(19, 9);
  path.quadTo(21, 9, 21, 11);
  path.lineTo(21, 15);
  path.quadTo(21, 17, 19, 17);
  path.lineTo(17, 17);
  AddPolyline(path, {{7, 9}, {7, 3}, {17, 3}, {17, 9}});
  AddPolyline(path, {{7, 14}, {17, 14}, {17, 21}, {7, 21}});
  path.closeSubpath();
  AddCircle(glyph.Fills, {18, 12}, 1);
  return glyph;
}

// Two lists side by side, and a check under them.
SSkingenGlyph Reconcile() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  QPainterPath& path = glyph.Strokes;
  path.addRoundedRect(QRectF(3, 3, 7, 11), 1.5, 1.5);
  path.addRoundedRect(QRectF(14, 3, 7, 11), 1.5, 1.5);
  for (const double y : {7.0, 10.5}) {
    AddPolyline(path, {{5.5, y}, {7.5, y}});
    AddPolyline(path, {{16.5, y}, {18.5, y}});
  }
  AddPolyline(path, {{8, 18}, {11, 21}, {16.5, 15.5}});
  return glyph;
}

// A calendar page ticked off.
SSkingenGlyph CloseDay() {
  SSkingenGlyph glyph = Calendar();
  AddPolyline(glyph.Strokes, {{8.5, 15}, {11, 17.5}, {15.5, 12.5}});
  return glyph;
}

SSkingenGlyph Sliders() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  // The rows are 6 apart and a knob is 5.5 high, so neighbouring knobs just clear each other.
  for (const QPointF knob : {QPointF(15, 6), QPointF(9, 12), QPointF(13, 18)}) {
    AddPolyline(glyph.Strokes, {{4, knob.y()}, {20, knob.y()}});
    AddCircle(glyph.Fills, knob, 2.75);
  }
  return glyph;
}

SSkingenGlyph IdCard() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  glyph.Strokes.addRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
  AddCircle(glyph.Fills, {8, 9.5}, 2);
  // From 180 degrees clockwise by 180 gives the upper half circle: shoulders from (4.5, 17) over
  // (8, 13.5) to (11.5, 17).
  AddArc(glyph.Strokes, {8, 17}, 3.5, 180, -180);
  AddPolyline(glyph.Strokes, {{14, 10}, {18, 10}});
  AddPolyline(glyph.Strokes, {{14, 14}, {18, 14}});
  return glyph;
}

SSkingenGlyph People() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddCircle(glyph.Strokes, {8.5, 8}, 3);
  // The shoulders are half ellipses, 13 wide and 12 high as a full box, so AddArc, which draws
  // circles, does not fit.
  glyph.Strokes.arcMoveTo(QRectF(2, 14, 13, 12), 180);
  glyph.Strokes.arcTo(QRectF(2, 14, 13, 12), 180, -180);
  AddCircle(glyph.Strokes, {17, 8}, 2.75);
  // Only the right part of the second person's shoulders is drawn, from 70 degrees down to 0, so
  // that they seem to stand behind the first.
  glyph.Strokes.arcMoveTo(QRectF(12.5, 14, 10, 12), 70);
  glyph.Strokes.arcTo(QRectF(12.5, 14, 10, 12), 70, -70);
  return glyph;
}

SSkingenGlyph Person() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddCircle(glyph.Strokes, {12, 7.5}, 3.5);
  AddArc(glyph.Strokes, {12, 21}, 7, 180, -180);
  return glyph;
}

SSkingenGlyph Cards() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  QPainterPath& path = glyph.Strokes;
  AddCard(path, QRectF(2, 9, 16, 11), 13);
  // Just the visible part of the rear card, from the top edge of the front card at (6, 9) round to
  // its right edge at (18, 16).
  path.moveTo(6, 9);
  path.lineTo(6, 6);
  path.quadTo(6, 4, 8, 4);
  path.lineTo(20, 4);
  path.quadTo(22, 4, 22, 6);
  path.lineTo(22, 14);
  path.quadTo(22, 16, 20, 16);
  path.lineTo(18, 16);
  return glyph;
}

SSkingenGlyph Card() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddCard(glyph.Strokes, QRectF(3, 6, 18, 12), 10);
  AddPolyline(glyph.Strokes, {{6, 14}, {10, 14}});
  return glyph;
}

SSkingenGlyph Check() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddPolyline(glyph.Strokes, {{7, 12.5}, {10.5, 16}, {17, 8.5}});
  return glyph;
}

SSkingenGlyph Clock() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddCircle(glyph.Strokes, {12, 12}, 8);
  // Both hands are one line bent at the centre, so they meet in a join and not in two separate
  // ends.
  AddPolyline(glyph.Strokes, {{12, 7.5}, {12, 12}, {15.5, 14}});
  return glyph;
}

SSkingenGlyph Cross() {
  SSkingenGlyph glyph = Empty(kSmallGrid);
  AddPolyline(glyph.Strokes, {{8.5, 8.5}, {15.5, 15.5}});
  AddPolyline(glyph.Strokes, {{15.5, 8.5}, {8.5, 15.5}});
  return glyph;
}

}  // namespace SkingenGlyphs
