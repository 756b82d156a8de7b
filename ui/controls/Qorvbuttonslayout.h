#pragma once

#include <QRect>

#include <vector>

// Mode flags of a button bar. Own size and own place keep each button's size (own place also
// its position); the grid has rows × columns uniform cells; one row and one column hold every
// button in uniform cells.
enum EQorvButtonsMode : int {
  kQorvButtonsOwnSize = 0x01,
  kQorvButtonsOwnPlace = 0x02,
  kQorvButtonsGrid = 0x04,
  kQorvButtonsOneRow = 0x08,
  kQorvButtonsOneColumn = 0x10,
};

struct CQorvButtonsGeometry {
  QRect Area;
  int Margin = 5;
  int Spacing = 3;
  int Mode = 0;
  int Rows = 1;
  int Columns = 1;
};

struct CQorvButtonPlace {
  QRect Rect;
  int Page = 0;
};

// Places buttons left to right, top to bottom in the area shrunk by the margin: a button that
// would pass the right edge starts a new line below the tallest of the line, one that would
// pass the bottom edge starts a new page at the top left. `own` holds each button's own
// rectangle. `pageCount` gets the number of pages (1 for no buttons).
std::vector<CQorvButtonPlace> QorvArrangeButtons(const CQorvButtonsGeometry& geometry,
                                                 const std::vector<QRect>& own, int& pageCount);
