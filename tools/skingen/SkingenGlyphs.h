#pragma once

#include <QPainterPath>

// A line drawing in a square grid of its own: the outlines to stroke and the shapes to fill.
// The painter scales the grid to the box it is given, so strokes keep their pixel width.
struct SSkingenGlyph {
  double Grid = 24;
  QPainterPath Strokes;
  QPainterPath Fills;
};

// The glyphs of the pictures. Page glyphs use a 32 grid; the rest a 24 grid.
namespace SkingenGlyphs {

SSkingenGlyph PayCard();
SSkingenGlyph CloudList();
SSkingenGlyph Receipt();
SSkingenGlyph Gear();
SSkingenGlyph Globe();
SSkingenGlyph LiveUpdate();
SSkingenGlyph Info();
SSkingenGlyph Power();
SSkingenGlyph Trash();

SSkingenGlyph Refresh();
SSkingenGlyph First();
SSkingenGlyph Prior();
SSkingenGlyph Next();
SSkingenGlyph Down();
SSkingenGlyph Dot();
SSkingenGlyph Last();
SSkingenGlyph CalendarBack();
SSkingenGlyph CalendarToday();
SSkingenGlyph Refund();
SSkingenGlyph Printer();
SSkingenGlyph Reconcile();
SSkingenGlyph CloseDay();

SSkingenGlyph Sliders();
SSkingenGlyph IdCard();
SSkingenGlyph People();
SSkingenGlyph Person();
SSkingenGlyph Cards();
SSkingenGlyph Card();

SSkingenGlyph Check();
SSkingenGlyph Clock();
SSkingenGlyph Cross();

}  // namespace SkingenGlyphs
