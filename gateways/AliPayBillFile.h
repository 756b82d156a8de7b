#pragma once

#include "gateways/PayStatement.h"

#include <string>
#include <string_view>

// Alipay's statement file of the open platform: a ZIP archive of two GBK CSV files, the detail
// ("..._业务明细.csv") and the summary ("..._业务明细(汇总).csv"). Each opens with "#" comment
// lines, then its heading line, then rows whose text fields end in a tab, and closes with "#"
// lines, the first of them marking the list's end ("...列表结束..."). A detail row is a payment
// ("交易") or a refund ("退款", its amounts negative and its refund request number in
// "退款批次号/请求号"); the summary's "合计" row is the totals line. Columns are found by their
// headings. The archive is read in memory: no name in it ever becomes a path.
class CAliPayBillFile {
 public:
  // The rows, fees and totals of the archive's files; false with a message naming the file
  // when the archive or a file cannot be read, lacks a heading or is cut short.
  static bool ReadArchive(std::string_view zipBytes, CPayStatement& statement, std::string& error);
  // The detail file, `text` decoded to UTF-8; `name` names it in messages.
  static bool ReadDetail(std::string_view name, std::string_view text, CPayStatement& statement,
                         std::string& error);
  // The totals line of the summary file, `text` decoded to UTF-8.
  static bool ReadSummary(std::string_view name, std::string_view text, CPayStatement& statement,
                          std::string& error);
};
