/*
 * Turns the ZIP archive of a day's Alipay statement into bill rows, a fee sum and control totals.
 * ReadArchive takes the detail and summary texts out of the archive, reads the detail first and
 * then the summary if there is one, and empties the statement again on any failure. Both texts go
 * through CCsvFile, where Open has to succeed before Next is called because it learns where each
 * column stands. Fees and totals are summed as integers in millifen, 100000 to the yuan, and only
 * the amounts of a row become floating-point yuan.
 */
#include "gateways/AliPayBillFile.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlinereader.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"
#include "foundation/Qorvziplib.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kGbkCodePage = 936;
constexpr std::string_view kSummaryMark = "汇总";
constexpr std::string_view kListEndMark = "结束";
constexpr std::string_view kPayment = "交易";
constexpr std::string_view kRefund = "退款";
constexpr std::string_view kTotalRow = "合计";

// An enumerator is the index of its text in kDetailHeadings, so both lists have to keep the same
// order. The file may order its columns differently, since they are found by heading.
// kDetailColumns stays last because it sizes the array.
enum EDetailColumn : size_t {
  kTradeNo,
  kOutTradeNo,
  kBusinessType,
  kGoodsName,
  kFinished,
  kStoreId,
  kTerminalId,
  kOtherAccount,
  kOrderAmount,
  kReceived,
  kRefundRequestNo,
  kServiceFee,
  kDetailColumns,
};
constexpr std::array<std::string_view, kDetailColumns> kDetailHeadings = {
    "支付宝交易号",      "商户订单号",  "业务类型", "商品名称",       "完成时间",
    "门店编号",          "终端号",      "对方账户", "订单金额（元）", "商家实收（元）",
    "退款批次号/请求号", "服务费（元）"};

enum ESummaryColumn : size_t {
  kStore,
  kTradeCount,
  kRefundCount,
  kNetReceived,
  kTotalServiceFee,
  kSummaryColumns,
};
constexpr std::array<std::string_view, kSummaryColumns> kSummaryHeadings = {
    "门店编号", "交易订单总笔数", "退款订单总笔数", "商家实收（元）", "服务费（元）"};

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

// Splits at every "," and trims each field, which drops the tab a text field ends in.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t comma = line.find(',', start);
    // For the last field `comma` is npos, and npos - start is never less than what remains, so
    // substr takes the rest of the line. "a,,b" gives "a", an empty field and "b", and an empty
    // line gives one empty field.
    fields.push_back(CQorvStrings::TrimView(line.substr(start, comma - start)));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// A CSV file of the archive: "#" lines, the heading, rows, and the "#" lines that close it.
template <size_t N>
class CCsvFile {
 public:
  CCsvFile(std::string_view name, std::string_view text,
           const std::array<std::string_view, N>& headings)
      : m_Name(name), m_Lines(text), m_Headings(headings) {}

  // Finds the heading line and the column of every heading.
  bool Open(std::string& error) {
    std::string_view line;
    while (m_Lines.Next(line)) {
      ++m_LineNumber;
      // The first line that is neither a comment nor blank has to be the heading; no later line is
      // tried if a column is missing from it.
      if (IsComment(line) || CQorvStrings::TrimView(line).empty()) continue;
      const std::vector<std::string_view> fields = Fields(line);
      for (size_t column = 0; column < N; ++column) {
        size_t found = 0;
        while (found < fields.size() && fields[found] != m_Headings[column]) ++found;
        if (found == fields.size())
          return Fail(error, TranslateFormat("Tillora->The statement file \"%s\" has no heading "
                                             "\"%s\".",
                                             m_Name, m_Headings[column]));
        m_Columns[column] = found;
        // The width reaches to the rightmost column in use: with columns 0, 3 and 7 it is 8. Next
        // refuses rows with fewer fields, which keeps its indexing in range, and ignores fields
        // beyond the known columns.
        m_Width = std::max(m_Width, found + 1);
      }
      return true;
    }
    return Fail(error, TranslateFormat("Tillora->The statement file \"%s\" has no heading \"%s\".",
                                       m_Name, m_Headings[0]));
  }

  // The next row; false at the closing "#" lines, or with `error` set when the file ends
  // before them or a row is too short.
  bool Next(std::vector<std::string_view>& row, std::string& error) {
    std::string_view line;
    while (m_Lines.Next(line)) {
      ++m_LineNumber;
      if (CQorvStrings::TrimView(line).empty()) continue;
      if (IsComment(line)) {
        // A "#" line after the heading closes the rows. With the end mark the list is complete and
        // `error` stays untouched; without it the file counts as cut short.
        if (line.find(kListEndMark) == std::string_view::npos) break;
        return false;
      }
      const std::vector<std::string_view> fields = Fields(line);
      if (fields.size() < m_Width) break;
      row.clear();
      for (size_t column = 0; column < N; ++column) row.push_back(fields[m_Columns[column]]);
      return true;
    }
    return Fail(error,
                TranslateFormat("Tillora->The statement file \"%s\" is cut short at line %d.",
                                m_Name, m_LineNumber));
  }

 private:
  static bool IsComment(std::string_view line) { return !line.empty() && line.front() == '#'; }

  const std::string m_Name;
  CQorvLineReader m_Lines;
  // Held by reference, so the array has to outlive the reader; both heading lists are namespace
  // constants.
  const std::array<std::string_view, N>& m_Headings;
  std::array<size_t, N> m_Columns{};
  size_t m_Width = 0;
  int m_LineNumber = 0;
};

// An empty amount is valid and counts as 0: the comma expression sets it and yields true. Other
// text has to pass ParseMillifen.
bool Money(std::string_view text, int64_t& millifen) {
  return text.empty() ? (millifen = 0, true) : ParseMillifen(text, millifen);
}

// 1234000 millifen become 12.34; parts below a cent are rounded.
double Yuan(int64_t millifen) {
  return CQorvMath::RoundTo(2, static_cast<double>(millifen) / 100000);
}

std::unique_ptr<CPayBillItem> DetailRow(const std::vector<std::string_view>& row, int64_t received,
                                        int64_t ordered) {
  auto bill = std::make_unique<CPayBillItem>();
  const bool refund = row[kBusinessType] == kRefund;
  bill->OnlineTradeNo = row[kTradeNo];
  bill->SheetNo = refund ? row[kRefundRequestNo] : row[kOutTradeNo];
  // A refund's remark names the refunded order, as the till's own refund bills name it.
  if (refund) bill->Remark = row[kOutTradeNo];
  bill->Subject = row[kGoodsName];
  bill->TradeTime = CQorvAppUtil::ParseDateTime(row[kFinished]);
  bill->StoreStringId = row[kStoreId];
  bill->TerminalStringId = row[kTerminalId];
  bill->CustomerName = row[kOtherAccount];
  // A refund's amounts are negated, so one written as -5.00 becomes a Payment and an Outgo of
  // 5.00.
  bill->Total = Yuan(refund ? -ordered : ordered);
  bill->Payment = Yuan(refund ? -received : received);
  (refund ? bill->Outgo : bill->Income) = bill->Payment;
  bill->SetAttribute(refund ? kTradeStateRefund : kTradeStatePaid, true);
  return bill;
}

bool IsSummaryName(std::string_view name) {
  return name.find(kSummaryMark) != std::string_view::npos;
}

// The archive's entries by name (decoded from GBK, as the gateway writes them): the detail and
// the summary file's bytes.
struct SArchiveFiles {
  std::string DetailName;
  std::string Detail;
  std::string SummaryName;
  std::string Summary;
  bool HasDetail = false;
  bool HasSummary = false;
};

bool ReadEntries(std::string_view zipBytes, SArchiveFiles& files, std::string& error) {
  auto stream = std::make_unique<CQorvStream>();
  std::string detail;
  CQorvZipLib zip;
  if (!stream->WriteBytes(zipBytes) || !zip.Open(std::move(stream), CQorvZipLib::kModeRead, detail))
    return Fail(error, TranslateFormat("Tillora->Open check bill zip stream failed,%s", detail));
  for (int64_t index = 0; index < zip.EntryCount(); ++index) {
    std::string name;
    if (!CQorvStrings::FromCodePage(kGbkCodePage, zip.RawEntryName(index), name))
      name = zip.RawEntryName(index);
    const bool summary = IsSummaryName(name);
    // The first entry of each kind counts and later ones are skipped unread. A name without the
    // summary mark is taken for the detail file.
    if ((summary ? files.HasSummary : files.HasDetail)) continue;
    CQorvStream entry;
    std::string text;
    if (!zip.ReadEntryAt(index, entry, detail))
      return Fail(error,
                  TranslateFormat("Tillora->Read check bill file \"%s\" failed,%s", name, detail));
    if (!CQorvStrings::FromCodePage(kGbkCodePage, entry.View(), text))
      return Fail(error,
                  TranslateFormat("Tillora->Read check bill file \"%s\" failed,%s", name, "GBK"));
    (summary ? files.SummaryName : files.DetailName) = name;
    (summary ? files.Summary : files.Detail) = std::move(text);
    (summary ? files.HasSummary : files.HasDetail) = true;
  }
  if (!files.HasDetail)
    return Fail(error, Translate("Tillora->The statement archive holds no detail file."));
  return true;
}

}  // namespace

bool CAliPayBillFile::ReadArchive(std::string_view zipBytes, CPayStatement& statement,
                                  std::string& error) {
  statement.Clear();
  // HasTotals is set only when ReadSummary finds the total row, so this flag without that one
  // marks an archive whose totals are missing.
  statement.TotalsExpected = true;
  SArchiveFiles files;
  if (!ReadEntries(zipBytes, files, error) ||
      !ReadDetail(files.DetailName, files.Detail, statement, error) ||
      (files.HasSummary && !ReadSummary(files.SummaryName, files.Summary, statement, error))) {
    statement.Clear();
    return false;
  }
  return true;
}

bool CAliPayBillFile::ReadDetail(std::string_view name, std::string_view text,
                                 CPayStatement& statement, std::string& error) {
  CCsvFile file(name, text, kDetailHeadings);
  if (!file.Open(error)) return false;
  std::vector<std::string_view> row;
  // Next returns false both at the proper end and on a fault, and writes `error` only for a fault.
  // An old message left here would make the last line report a complete file as failed.
  error.clear();
  while (file.Next(row, error)) {
    const std::string_view type = row[kBusinessType];
    // Rows of other business types are passed over before their amounts are parsed, so they add
    // neither a bill nor a fee.
    if (type != kPayment && type != kRefund) continue;
    int64_t received = 0, ordered = 0, fee = 0;
    if (!Money(row[kReceived], received) || !Money(row[kOrderAmount], ordered) ||
        !Money(row[kServiceFee], fee))
      return Fail(error, TranslateFormat("Tillora->The statement file \"%s\" has an amount that is "
                                         "no number.",
                                         name));
    // The file writes a fee charged as money out (negative), one given back as money in.
    statement.FeesMillifen -= fee;
    if (!statement.AddRow(DetailRow(row, received, ordered), error)) return false;
  }
  return error.empty();
}

bool CAliPayBillFile::ReadSummary(std::string_view name, std::string_view text,
                                  CPayStatement& statement, std::string& error) {
  CCsvFile file(name, text, kSummaryHeadings);
  if (!file.Open(error)) return false;
  std::vector<std::string_view> row;
  error.clear();
  while (file.Next(row, error)) {
    // Rows of single stores are skipped, as the total row already covers the day. If none is
    // found, HasTotals keeps its value and the read still succeeds.
    if (row[kStore] != kTotalRow) continue;
    int64_t trades = 0, refunds = 0, net = 0, fees = 0;
    if (!CQorvStrings::TryParseInt64(row[kTradeCount], trades) ||
        !CQorvStrings::TryParseInt64(row[kRefundCount], refunds) ||
        !Money(row[kNetReceived], net) || !Money(row[kTotalServiceFee], fees))
      return Fail(error, TranslateFormat("Tillora->The statement file \"%s\" has an amount that is "
                                         "no number.",
                                         name));
    statement.HasTotals = true;
    // Refunds are rows of their own in the detail, so the count adds both kinds. The net amount
    // goes from millifen to fen, 1234000 to 1234, while the fee stays in millifen and changes its
    // sign as in ReadDetail: -0.06 yuan becomes 6000.
    statement.Totals = {trades + refunds, net / 1000, -fees};
  }
  return error.empty();
}
