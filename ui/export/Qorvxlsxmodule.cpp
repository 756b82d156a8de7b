// The module libtillora_xlsx.so (foundation/Qorvmodule.h): libxlsxwriter's functions, for the
// exports of a till that seldom writes a spreadsheet.
#include "foundation/Qorvmodule.h"
#include "ui/export/Qorvxlsxapi.h"

const void* QorvModuleEntry() {
  static const SQorvXlsxApi api{
      .Size = sizeof(SQorvXlsxApi),
      .format_set_num_format = &format_set_num_format,
      .lxw_strerror = &lxw_strerror,
      .workbook_add_format = &workbook_add_format,
      .workbook_add_worksheet = &workbook_add_worksheet,
      .workbook_close = &workbook_close,
      .workbook_new_opt = &workbook_new_opt,
      .worksheet_set_column = &worksheet_set_column,
      .worksheet_write_blank = &worksheet_write_blank,
      .worksheet_write_string = &worksheet_write_string,
  };
  return &api;
}
