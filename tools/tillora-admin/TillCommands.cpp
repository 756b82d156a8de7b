/*
 * Runs the reconcile, close and reports commands of the admin tool against a till opened for that
 * one command. Each Run function checks the number of words before it opens the till, does its
 * work through the till's own classes, and returns the exit code or kAdminUsage. Results go to the
 * standard output and errors to the standard error, so output can be piped. The till is owned by
 * the Run function and closes over everything the command borrowed from it, so helpers take it by
 * reference.
 */
#include "tools/tillora-admin/TillCommands.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "gateways/PayStatement.h"
#include "pos/bills/TilloraReceipts.h"
#include "pos/closeday/TilloraDayClose.h"
#include "pos/reconcile/TilloraReconcileDay.h"
#include "pos/till/TilloraTill.h"
#include "secnet/Qorvjson.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Reconcile has exit codes of its own: 0 for a day that agrees, 1 for one with mismatches and 2
// for a run that failed. The other commands report failure with kAdminFailed, which is also 1.
constexpr int kReconcileMismatches = 1;
constexpr int kReconcileError = 2;
constexpr const char* kDateFormat = "yyyy-mm-dd";
constexpr const char* kTimeFormat = "yyyy-mm-dd hh:nn:ss";

// Hands the code back so that a caller can report and leave in one return statement.
int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "tillora-admin: %s\n", message.c_str());
  return code;
}

// Writes by length and not as a format, so percent signs in the text come out unchanged. No line
// end is added; the text must bring its own.
void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

bool ParseDay(const std::string& text, double& day) {
  int year = 0, month = 0, date = 0;
  char rest = 0;
  // The last %c matches only if something follows the date, so "2024-05-01x" converts four items
  // and is refused, while "2024-05" converts two. The widths are upper limits, so "2024-5-1"
  // passes. EncodeDate runs only after three numbers were read.
  return std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &date, &rest) == 3 &&
         CQorvAppUtil::EncodeDate(year, month, date, day);
}

// The till as the program opens it: its database file, the training one with --training
// (whose simulator then runs in-process, as in the till), and its gateways.
std::unique_ptr<CTilloraTill> OpenTill(const SAdminArguments& arguments, std::string& error) {
  CTilloraTillSettings settings;
  settings.DatabaseFile =
      arguments.Database.empty() ? GetAppDataDir() + "/tillora.inidb" : arguments.Database;
  settings.Training = arguments.Training;
  auto till = std::make_unique<CTilloraTill>(settings);
  // Open must come before LoadGateways, which reports failure by returning a text and success by
  // returning an empty one. Callers see either failure as a null till and print the error.
  if (!till->Open(error)) return nullptr;
  // A training till's merchants were stored by Open; the gateways take them up here.
  error = till->Gateways().LoadGateways();
  return error.empty() ? std::move(till) : nullptr;
}

// Null keeps an amount that is absent apart from an amount of zero.
CQorvJsonValue FenOrNull(const std::optional<int64_t>& fen) {
  return fen ? CQorvJsonValue(*fen) : CQorvJsonValue(nullptr);
}

std::string ReconcileJson(const std::string& gateway, double day,
                          const STilloraReconcileResult& result) {
  // Made an array explicitly, so that a day without mismatches gives [] and not null.
  CQorvJsonValue mismatches = CQorvJsonValue::array();
  for (const STilloraReconcileRow& row : result.Mismatches)
    mismatches.push_back({{"category", ReconcileCategoryName(row.Category)},
                          {"sheet_no", row.SheetNo},
                          {"online_trade_no", row.OnlineTradeNo},
                          {"local_fen", FenOrNull(row.LocalFen)},
                          {"statement_fen", FenOrNull(row.StatementFen)}});
  const CQorvJsonValue json = {{"gateway", gateway},
                               {"day", CQorvAppUtil::FormatDateTime(kDateFormat, day)},
                               {"statement_rows", result.StatementRows},
                               {"local_rows", result.LocalRows},
                               {"matched", result.Matched},
                               {"fees_fen", result.FeesFen},
                               {"mismatches", mismatches}};
  // The -1 keeps the output on one line, and false leaves non-ASCII text unescaped. With replace,
  // invalid UTF-8 in a stored number becomes the replacement character; the default handler would
  // throw.
  return json.dump(-1, ' ', false, CQorvJsonValue::error_handler_t::replace) + "\n";
}

std::string YuanOrDash(const std::optional<int64_t>& fen) {
  return fen ? FenToYuanText(*fen) : "-";
}

std::string ReconcileText(const std::string& gateway, double day,
                          const STilloraReconcileResult& result) {
  std::string text = gateway + " " + CQorvAppUtil::FormatDateTime(kDateFormat, day) + ": " +
                     std::to_string(result.StatementRows) + " statement rows, " +
                     std::to_string(result.LocalRows) + " local rows, " +
                     std::to_string(result.Matched) + " matched, fees " +
                     FenToYuanText(result.FeesFen) + "\n";
  // One line for each mismatch with five tab-separated columns: category, sheet number, online
  // trade number, local amount and statement amount. A dash marks an absent amount, so the columns
  // never shift.
  for (const STilloraReconcileRow& row : result.Mismatches)
    text += std::string(ReconcileCategoryName(row.Category)) + "\t" + row.SheetNo + "\t" +
            row.OnlineTradeNo + "\t" + YuanOrDash(row.LocalFen) + "\t" +
            YuanOrDash(row.StatementFen) + "\n";
  return text;
}

// The report as the printer shows it, for a till without one.
std::string ReportText(const STilloraDayReport& report, bool reprint) {
  // A reprint carries the mark under the title and again at the end; for a first print the mark is
  // empty and adds no line.
  const std::string mark =
      reprint ? "*** " + Translate("Tillora.DayReport->REPRINT") + " ***\n" : "";
  std::string text = DayReportTitle(report) + "\n" + mark;
  // An empty report line stands for a rule and is shown as eight dashes.
  for (const std::string& line : report.Lines) text += (line.empty() ? "--------" : line) + "\n";
  return text + mark;
}

int ListReports(CTilloraTill& till) {
  std::vector<STilloraDayReport> reports;
  std::string error;
  if (!CTilloraDayReports(till.IniDb().GetSession()).List(reports, error))
    return Fail(error, kAdminFailed);
  // Tab-separated: number, business day, and the date and time of closing. With no reports nothing
  // is printed and the command still succeeds.
  for (const STilloraDayReport& report : reports)
    Write(std::to_string(report.Number) + "\t" +
          CQorvAppUtil::FormatDateTime(kDateFormat, report.Day) + "\t" +
          CQorvAppUtil::FormatDateTime(kTimeFormat, report.Closed) + "\n");
  return 0;
}

// A reprint goes to the till's receipt printer; without one, to the standard output.
int PrintReport(CTilloraTill& till, const std::string& number) {
  char* end = nullptr;
  const long long value = std::strtoll(number.c_str(), &end, 10);
  // The end pointer stops at the first character that is not part of the number, so "12a" is
  // refused. An empty text also leaves it at the terminator and needs the separate test.
  if (number.empty() || *end != '\0') return kAdminUsage;
  STilloraDayReport report;
  std::string error;
  if (!CTilloraDayReports(till.IniDb().GetSession()).Get(value, report, error))
    return Fail(error, kAdminFailed);
  if (!HasTilloraPrinter(till.Options())) {
    Write(ReportText(report, true));
    return 0;
  }
  return PrintDayReport(till.Gateways(), report, true, error, till.Clock())
             ? 0
             : Fail(error, kAdminFailed);
}

}  // namespace

int RunReconcile(const SAdminArguments& arguments) {
  double day = 0;
  // Both the gateway and the day must be given here; unlike close, reconcile has no default day.
  if (arguments.Words.size() != 1 || arguments.Gateway.empty() || !ParseDay(arguments.Day, day))
    return kAdminUsage;
  std::string error;
  const std::unique_ptr<CTilloraTill> till = OpenTill(arguments, error);
  if (!till) return Fail(error, kReconcileError);
  // The gateway is borrowed from the till, so the till has to outlive it and the reconcile object
  // below.
  COnlinePay* const gateway = till->Gateways().FindGateway(arguments.Gateway);
  if (!gateway || !gateway->IsConfigured())
    return Fail("the till has no configured gateway \"" + arguments.Gateway + "\"",
                kReconcileError);
  CTilloraReconcileDay reconcile(*till, *gateway);
  if (!reconcile.Run(day, error)) return Fail(error, kReconcileError);
  const STilloraReconcileResult& result = reconcile.Result();
  Write(arguments.Json ? ReconcileJson(gateway->Name, day, result)
                       : ReconcileText(gateway->Name, day, result));
  // Mismatches are a result and not an error: the full listing has been written by now, and only
  // the exit code tells the two outcomes apart.
  return result.Reconciled() ? 0 : kReconcileMismatches;
}

int RunClose(const SAdminArguments& arguments) {
  double day = 0;
  // The day may be left out, but one that is given must parse; a mistyped day never falls back to
  // today.
  if (arguments.Words.size() != 1 || (!arguments.Day.empty() && !ParseDay(arguments.Day, day)))
    return kAdminUsage;
  std::string error;
  const std::unique_ptr<CTilloraTill> till = OpenTill(arguments, error);
  if (!till) return Fail(error, kAdminFailed);
  // Times are day counts with the time of day as the fraction, so floor gives the day itself:
  // 45000.75 becomes 45000. The till's own clock is asked, which is why this waits until the till
  // is open.
  if (arguments.Day.empty()) day = std::floor(till->Clock().Now());
  STilloraDayReport report;
  if (!CTilloraDayClose(*till).Close(day, report, error)) return Fail(error, kAdminFailed);
  Write(arguments.Json ? DayReportJson(report) : ReportText(report, false));
  return 0;
}

int RunReports(const SAdminArguments& arguments) {
  const std::vector<std::string>& words = arguments.Words;
  // The size is tested before words[1] is read, so a short command line is never indexed past its
  // end. After the usage check, not being a list means there are three words, which makes words[2]
  // valid below.
  const bool list = words.size() == 2 && words[1] == "list";
  const bool print = words.size() == 3 && words[1] == "print";
  if (!list && !print) return kAdminUsage;
  std::string error;
  const std::unique_ptr<CTilloraTill> till = OpenTill(arguments, error);
  if (!till) return Fail(error, kAdminFailed);
  return list ? ListReports(*till) : PrintReport(*till, words[2]);
}
