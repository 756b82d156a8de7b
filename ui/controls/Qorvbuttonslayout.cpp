#include "ui/controls/Qorvbuttonslayout.h"

#include <algorithm>

namespace {

struct CCells {
  int rows = 1;
  int columns = 1;
  QSize cell;
  QPoint offset;
};

CCells UniformCells(const CQorvButtonsGeometry& geometry, const QRect& inner, int count) {
  CCells cells;
  if (geometry.Mode & kQorvButtonsOneRow) {
    cells.columns = count;
  } else if (geometry.Mode & kQorvButtonsOneColumn) {
    cells.rows = count;
  } else {
    cells.rows = std::max(geometry.Rows, 1);
    cells.columns = std::max(geometry.Columns, 1);
  }
  const int spacing = geometry.Spacing;
  cells.cell = QSize((inner.width() - (cells.columns - 1) * spacing) / cells.columns,
                     (inner.height() - (cells.rows - 1) * spacing) / cells.rows);
  if (!(geometry.Mode & (kQorvButtonsOwnSize | kQorvButtonsOwnPlace))) {
    const int usedWidth = cells.columns * cells.cell.width() + (cells.columns - 1) * spacing;
    const int usedHeight = cells.rows * cells.cell.height() + (cells.rows - 1) * spacing;
    cells.offset = QPoint((inner.width() - usedWidth) / 2, (inner.height() - usedHeight) / 2);
  }
  return cells;
}

QSize ButtonSize(const CQorvButtonsGeometry& geometry, const CCells& cells, const QRect& own) {
  if (!(geometry.Mode & (kQorvButtonsOwnSize | kQorvButtonsOwnPlace))) return cells.cell;
  return QSize(geometry.Mode & kQorvButtonsOneColumn ? cells.cell.width() : own.width(),
               geometry.Mode & kQorvButtonsOneRow ? cells.cell.height() : own.height());
}

}  // namespace

std::vector<CQorvButtonPlace> QorvArrangeButtons(const CQorvButtonsGeometry& geometry,
                                                 const std::vector<QRect>& own, int& pageCount) {
  std::vector<CQorvButtonPlace> places;
  pageCount = 1;
  if (own.empty()) return places;
  const int margin = geometry.Margin;
  const QRect inner = geometry.Area.adjusted(margin, margin, -margin, -margin);
  const CCells cells = UniformCells(geometry, inner, static_cast<int>(own.size()));
  const QPoint start = inner.topLeft() + cells.offset;
  const int right = inner.x() + inner.width();
  const int bottom = inner.y() + inner.height();
  QPoint at = start;
  int lineHeight = 0;
  int page = 0;
  bool lineEmpty = true;
  for (const QRect& ownRect : own) {
    const QSize size = ButtonSize(geometry, cells, ownRect);
    if (geometry.Mode & kQorvButtonsOwnPlace) {
      places.push_back({QRect(ownRect.topLeft(), size), page});
      continue;
    }
    const bool newLine = (geometry.Mode & kQorvButtonsOneColumn) || at.x() + size.width() > right;
    if (!lineEmpty && newLine) {
      at = QPoint(start.x(), at.y() + lineHeight + geometry.Spacing);
      lineHeight = 0;
      lineEmpty = true;
    }
    // A button taller than the area stays on its page rather than paging for ever.
    if (at.y() + size.height() > bottom && at != start) {
      at = start;
      lineHeight = 0;
      ++page;
    }
    places.push_back({QRect(at, size), page});
    at.rx() += size.width() + geometry.Spacing;
    lineHeight = std::max(lineHeight, size.height());
    lineEmpty = false;
  }
  pageCount = page + 1;
  return places;
}
