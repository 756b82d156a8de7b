#pragma once

#include "data/Qorvconnectionuse.h"
#include "data/Qorvtsql.h"
#include "foundation/Qorvarray.h"
#include "gateways/PayBillItem.h"

#include <cstdint>
#include <string>
#include <vector>

// One closed day as it was reported: its lines as printed (without the title and the reprint
// marks) and the reconciliation's rows for the spreadsheet, each row its cells.
struct STilloraDayReport {
  int64_t Number = 0;
  double Day = 0;     // the day's start
  double Closed = 0;  // the time of closing
  std::vector<std::string> Lines;
  std::vector<std::vector<std::string>> Rows;
};

// The till's day reports, tbl_day_reports in its database file: numbered by the file's own
// counter, written once and never changed (there is no update). A stateless handle over a
// session like CTilloraDatabase; any thread.
//
// Every operation that can fail returns false with the session's message or one of its own.
class CTilloraDayReports {
 public:
  explicit CTilloraDayReports(CQorvTSql* session);

  // The upgrade step to version 6: the table.
  static bool CreateTable(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error);

  // Stores `report` under the next number and sets its Number. Refused when a report of its
  // day or a later one is stored: a day is closed once, in order.
  bool Add(STilloraDayReport& report, std::string& error);
  // False with "Report N does not exist." for an unknown number.
  bool Get(int64_t number, STilloraDayReport& report, std::string& error);
  // Every report, oldest first.
  bool List(std::vector<STilloraDayReport>& reports, std::string& error);
  // The last report; `found` false when none is stored.
  bool Last(STilloraDayReport& report, bool& found, std::string& error);
  // The bills recorded after `closed` whose trade time lies before `dayEnd`: trades of closed
  // days that came after their report. In id order.
  bool GetLateBills(double closed, double dayEnd, CQorvArray<CPayBillItem>& bills,
                    std::string& error);

 private:
  bool Read(const std::string& condition, int64_t number, std::vector<STilloraDayReport>& reports,
            std::string& error);

  const CQorvConnectionUse m_Connection;
  CQorvTSql* const m_Session;
};
