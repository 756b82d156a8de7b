#pragma once

#include "ui/export/Qorvsheetwriter.h"

#include <string>

class CQorvGrid;
class TQorvFormBase;

// A grid as a sheet: the row-number column when the grid shows it (numbered from 1), then the
// data columns; widths are the columns' pixel widths in widths of "0" of the grid's font.
CQorvSheet QorvSheetOfGrid(const CQorvGrid& grid);

// The export of a grid over `owner`: the user picks the file (proposed: `proposedPath`),
// confirms overwriting an existing one, the workbook is written off the user-interface thread,
// and the user may open it with the desktop's program for it. Failures are shown in boxes.
void QorvExportGrid(TQorvFormBase& owner, const CQorvGrid& grid, const std::string& proposedPath);
// The same for a sheet made otherwise.
void QorvExportSheet(TQorvFormBase& owner, CQorvSheet sheet, const std::string& proposedPath);
