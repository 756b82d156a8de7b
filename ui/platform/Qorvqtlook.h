#pragma once

// Gives the application the till's one look: the font (a CJK font, so Chinese texts render),
// the palette, and the style that draws keys, edits and lists (CQorvLookStyle), sized for touch
// screens at a counter. Call it once, after the QApplication exists.
void QorvApplyLook();

class QFont;
class QPainter;
class QRect;
class QWidget;

// Font sizes are device-independent pixels (1/96 inch), as the window layouts give them.
void QorvSetFontSize(QFont& font, double size);
void QorvSetFontSize(QWidget& widget, double size);
double QorvFontSize(const QFont& font);

// Draws the ring of a control with the keyboard's focus around `area`, as the style draws it
// around text buttons and edits.
void QorvDrawFocusRing(QPainter& painter, const QRect& area);
