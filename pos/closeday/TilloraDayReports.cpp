#include "pos/closeday/TilloraDayReports.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlocale.h"
#include "pos/bills/TilloraDatabase.h"

#include <memory>

namespace {

constexpr const char* kTable = "tbl_day_reports";
constexpr const char* kColumns = "number,day,closed,lines,cells";

// Lines and cells are stored as text: a line per LF, cells apart by tabs.
std::string Flat(const std::string& text) {
  std::string flat = text;
  for (char& c : flat)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return flat;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + Flat(line);
  return text;
}

std::string JoinRows(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (size_t row = 0; row < rows.size(); ++row) {
    if (row) text += "\n";
    for (size_t cell = 0; cell < rows[row].size(); ++cell)
      text += (cell ? "\t" : "") + Flat(rows[row][cell]);
  }
  return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t from = 0;
  for (size_t at = text.find(separator); at != std::string::npos;
       from = at + 1, at = text.find(separator, from))
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

std::unique_ptr<CQorvTSqlQuery> Statement(CQorvTSql& session, const std::string& sql,
                                          std::string& error) {
  std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  if (query) query->AddSql(sql);
  return query;
}

// Refused when a report of `day` or a later day is stored.
bool DayIsOpen(CQorvTSql& session, double day, std::string& error) {
  const auto query = Statement(
      session, "SELECT number,day FROM tbl_day_reports WHERE day>=:day ORDER BY number", error);
  if (!query || !query->SetParamDateTime("day", day, error) || !query->Open(error)) return false;
  if (query->Eof()) return true;
  error = TranslateFormat("Tillora.DayReport->The day %s is closed already (report %s).",
                          CQorvAppUtil::FormatDateTime("yyyy-mm-dd", query->GetDateTimeAt(1)),
                          std::to_string(query->GetInt64At(0)));
  return false;
}

bool Insert(CQorvTSql& session, STilloraDayReport& report, std::string& error) {
  const std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  int64_t number = 0;
  if (!query || !session.NextId(query.get(), kTable, number, error)) return false;
  query->ClearSql();
  query->ClearParams();
  query->AddSql(std::string("INSERT INTO tbl_day_reports(") + kColumns +
                ") VALUES(:number,:day,:closed,:lines,:cells)");
  if (!query->SetParamInt64("number", number, error) ||
      !query->SetParamDateTime("day", report.Day, error) ||
      !query->SetParamDateTime("closed", report.Closed, error) ||
      !query->SetParamMemo("lines", JoinLines(report.Lines), error) ||
      !query->SetParamMemo("cells", JoinRows(report.Rows), error) || !query->ExecSql(error))
    return false;
  report.Number = number;
  return true;
}

}  // namespace

CTilloraDayReports::CTilloraDayReports(CQorvTSql* session)
    : m_Connection(session), m_Session(session) {}

bool CTilloraDayReports::CreateTable(CQorvTSql& session, CQorvTSqlQuery& query,
                                     std::string& error) {
  const std::string text = session.LongTextTypeName();
  return query.ExecDirect(
      std::string("CREATE TABLE ") + kTable + " (number " + session.BigIntTypeName() +
          " PRIMARY KEY NOT NULL,day " + session.DateTimeTypeName() + " NOT NULL,closed " +
          session.DateTimeTypeName() + " NOT NULL,lines " + text + ",cells " + text + ")",
      error);
}

bool CTilloraDayReports::Add(STilloraDayReport& report, std::string& error) {
  if (!m_Connection.HasSession(error) || !m_Session->BeginTransaction(error)) return false;
  const int64_t number = report.Number;
  if (!DayIsOpen(*m_Session, report.Day, error) || !Insert(*m_Session, report, error)) {
    m_Session->Rollback();
    report.Number = number;
    return false;
  }
  if (m_Session->Commit(error)) return true;
  report.Number = number;
  return false;
}

bool CTilloraDayReports::Get(int64_t number, STilloraDayReport& report, std::string& error) {
  std::vector<STilloraDayReport> found;
  if (!Read(" WHERE number=:number", number, found, error)) return false;
  if (found.empty()) {
    error = TranslateFormat("Tillora.DayReport->Report %s does not exist.", std::to_string(number));
    return false;
  }
  report = std::move(found.front());
  return true;
}

bool CTilloraDayReports::List(std::vector<STilloraDayReport>& reports, std::string& error) {
  return Read("", 0, reports, error);
}

bool CTilloraDayReports::Last(STilloraDayReport& report, bool& found, std::string& error) {
  std::vector<STilloraDayReport> last;
  found = false;
  if (!Read(" WHERE number=(SELECT max(number) FROM tbl_day_reports)", 0, last, error))
    return false;
  found = !last.empty();
  if (found) report = std::move(last.front());
  return true;
}

bool CTilloraDayReports::Read(const std::string& condition, int64_t number,
                              std::vector<STilloraDayReport>& reports, std::string& error) {
  reports.clear();
  if (!m_Connection.HasSession(error)) return false;
  const auto query = Statement(
      *m_Session,
      std::string("SELECT ") + kColumns + " FROM tbl_day_reports" + condition + " ORDER BY number",
      error);
  if (!query ||
      (condition.find(":number") != std::string::npos &&
       !query->SetParamInt64("number", number, error)) ||
      !query->Open(error))
    return false;
  while (!query->Eof()) {
    STilloraDayReport report;
    report.Number = query->GetInt64At(0);
    report.Day = query->GetDateTimeAt(1);
    report.Closed = query->GetDateTimeAt(2);
    report.Lines = Split(query->GetTextAt(3), '\n');
    for (const std::string& row : Split(query->GetTextAt(4), '\n'))
      report.Rows.push_back(Split(row, '\t'));
    if (query->TakeFieldError(error) || !query->Next(error)) {
      reports.clear();
      return false;
    }
    reports.push_back(std::move(report));
  }
  return true;
}

bool CTilloraDayReports::GetLateBills(double closed, double dayEnd, CQorvArray<CPayBillItem>& bills,
                                      std::string& error) {
  bills.FreeAll();
  if (!m_Connection.HasSession(error)) return false;
  const auto query = Statement(*m_Session,
                               "SELECT " + TilloraBillColumnsSql() +
                                   " FROM tbl_trade_bills WHERE created>:closed AND "
                                   "trade_time<:day_end ORDER BY id",
                               error);
  if (!query || !query->SetParamDateTime("closed", closed, error) ||
      !query->SetParamDateTime("day_end", dayEnd, error) || !query->Open(error))
    return false;
  while (!query->Eof()) {
    auto bill = std::make_unique<CPayBillItem>();
    TilloraReadBillColumns(*query, *bill);
    const bool added = !query->TakeFieldError(error) && bills.Add(bill.get());
    if (added) bill.release();
    if (!added || !query->Next(error)) {
      if (error.empty()) error = Translate("Memory not enough.");
      bills.FreeAll();
      return false;
    }
  }
  return true;
}
