#include "ui/export/Qorvsheetwriter.h"

#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvstrings.h"
#include "ui/export/Qorvxlsxapi.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string FolderOf(const std::string& path) {
  const std::string folder = CQorvFileLib::ExtractFilePathNoDelimiter(path);
  return folder.empty() ? "." : folder;
}

// A new empty file beside `path` whose name nobody else uses; empty with the reason on failure.
std::string MakeTemporaryFile(const std::string& path, std::string& error) {
  std::string name =
      CQorvFileLib::JoinPath(FolderOf(path), "." + CQorvFileLib::ExtractFileName(path) + ".XXXXXX");
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return {};
  }
  ::close(fd);
  return name;
}

lxw_error WriteSheet(const SQorvXlsxApi& xlsx, lxw_workbook* workbook, const CQorvSheet& sheet) {
  lxw_worksheet* worksheet = xlsx.workbook_add_worksheet(workbook, nullptr);
  lxw_format* text = xlsx.workbook_add_format(workbook);
  if (!worksheet || !text) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  xlsx.format_set_num_format(text, "@");
  for (size_t column = 0; column < sheet.Headers.size(); ++column) {
    const auto index = static_cast<lxw_col_t>(column);
    const double width = column < sheet.Widths.size() ? sheet.Widths[column] : 8;
    if (lxw_error error = xlsx.worksheet_set_column(worksheet, index, index, width, nullptr))
      return error;
    if (lxw_error error = xlsx.worksheet_write_string(worksheet, 0, index,
                                                      sheet.Headers[column].c_str(), nullptr))
      return error;
  }
  for (size_t row = 0; row < sheet.Rows.size(); ++row) {
    const auto line = static_cast<lxw_row_t>(row + 1);
    for (size_t column = 0; column < sheet.Rows[row].size(); ++column) {
      const std::string& value = sheet.Rows[row][column];
      const auto index = static_cast<lxw_col_t>(column);
      const lxw_error error =
          value.empty() ? xlsx.worksheet_write_blank(worksheet, line, index, text)
                        : xlsx.worksheet_write_string(worksheet, line, index, value.c_str(), text);
      if (error) return error;
    }
  }
  return LXW_NO_ERROR;
}

}  // namespace

std::string QorvWorkbookPath(const std::string& chosen) {
  const std::string extension = CQorvStrings::LowerAscii(CQorvFileLib::ExtractFileExt(chosen));
  if (extension.empty()) return chosen + ".xlsx";
  if (extension == ".xls") return chosen + "x";
  return chosen;
}

bool QorvWriteWorkbook(const CQorvSheet& sheet, const std::string& path, std::string& error) {
  const SQorvXlsxApi* xlsx = QorvXlsxApi(error);
  if (!xlsx) return false;
  const std::string temporary = MakeTemporaryFile(path, error);
  if (temporary.empty()) return false;
  lxw_error failure = LXW_ERROR_MEMORY_MALLOC_FAILED;
  // The library's own scratch files go there too: a full or closed folder fails the export.
  std::string folder = FolderOf(path);
  lxw_workbook_options options{};
  options.tmpdir = folder.data();
  if (lxw_workbook* workbook = xlsx->workbook_new_opt(temporary.c_str(), &options)) {
    failure = WriteSheet(*xlsx, workbook, sheet);
    // Closing writes the file; it also frees the workbook after a failed step.
    const lxw_error closed = xlsx->workbook_close(workbook);
    if (!failure) failure = closed;
  }
  if (!failure && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  error = failure ? xlsx->lxw_strerror(failure) : std::strerror(errno);
  std::remove(temporary.c_str());
  return false;
}
