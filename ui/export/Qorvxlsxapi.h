#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <string>

// The functions of libxlsxwriter the sheet writer calls, from the module that links the library
// (foundation/Qorvmodule.h). Named as the library names them.
struct SQorvXlsxApi {
  std::size_t Size;
  decltype(&::format_set_num_format) format_set_num_format;
  decltype(&::lxw_strerror) lxw_strerror;
  decltype(&::workbook_add_format) workbook_add_format;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet;
  decltype(&::workbook_close) workbook_close;
  decltype(&::workbook_new_opt) workbook_new_opt;
  decltype(&::worksheet_set_column) worksheet_set_column;
  decltype(&::worksheet_write_blank) worksheet_write_blank;
  decltype(&::worksheet_write_string) worksheet_write_string;
};

// The module's file beside the executable.
inline constexpr const char* kQorvXlsxModule = "libtillora_xlsx.so";

// libxlsxwriter's functions; null with the reason when the module cannot be loaded.
const SQorvXlsxApi* QorvXlsxApi(std::string& error);
