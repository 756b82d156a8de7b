#pragma once

#include "tools/skingen/SkingenPainter.h"

#include <QFont>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

struct SSkingenPicture {
  QString File;
  QSize Size;
  std::function<void(CSkingenPainter&)> Draw;
};

// Every picture of skins/ with its size and drawing; the palette and sizes live here only.
namespace SkingenTable {

std::vector<SSkingenPicture> Pictures();
// The font of the texts drawn, so that a missing font fails loudly instead of substituting.
QFont TextFont();

}  // namespace SkingenTable
