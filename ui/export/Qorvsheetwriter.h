#pragma once

#include <string>
#include <vector>

// One worksheet as text: a header row, the columns' widths in characters and the rows below.
struct CQorvSheet {
  std::vector<std::string> Headers;
  std::vector<int> Widths;
  std::vector<std::vector<std::string>> Rows;
};

// The path a workbook is written to: ".xlsx" added to a name without an extension, and in place
// of ".xls", which spreadsheet programs refuse for this format.
std::string QorvWorkbookPath(const std::string& chosen);

// Writes `sheet` as the first worksheet of a new .xlsx workbook: the headers in row 1, every
// cell below as text (the text number format), so that numbers keep leading zeros. The file is
// written beside `path` and renamed over it, so a failure leaves an existing file as it was.
bool QorvWriteWorkbook(const CQorvSheet& sheet, const std::string& path, std::string& error);
