#pragma once

#include "pos/closeday/TilloraDayReports.h"
#include "pos/till/TilloraTill.h"

#include <string>

// Closing the day: the day report ("Z report") composed from the till's bills, its journal and
// each configured gateway's reconciliation, then stored once under the till's next report number.
// Per gateway: payments and refunds (count and money), cancelled trades, the net, the statement's
// fees, the reconciliation's state and every trade still unresolved; then the trades of closed
// days recorded after their report ("late trades"). The lines are composed in the language of
// the moment and never again: a reprint prints them as stored. Blocks on the database and the
// gateways' statements; belongs on a worker thread. Qt-free.
class CTilloraDayClose {
 public:
  explicit CTilloraDayClose(CTilloraTill& till) : m_Till(till) {}

  // Closes the day that contains `day` and stores its report. Refused when that day or a later
  // one is closed already.
  bool Close(double day, STilloraDayReport& report, std::string& error);

 private:
  void AddHeader(STilloraDayReport& report);
  bool AddGateway(COnlinePay& gateway, STilloraDayReport& report, std::string& error);
  void AddReconciliation(COnlinePay& gateway, STilloraDayReport& report);
  // The trades of closed days recorded after the last report (null when there is none).
  bool AddLateTrades(const STilloraDayReport* last, STilloraDayReport& report, std::string& error);

  CTilloraTill& m_Till;
};

// The report as a spreadsheet: a first row of its title, its lines in the first column, then
// the reconciliation's rows under their own heading row.
std::vector<std::vector<std::string>> DayReportCells(const STilloraDayReport& report);
// "Day report No. N", translated.
std::string DayReportTitle(const STilloraDayReport& report);
// {"number":N,"day":"yyyy-mm-dd","closed":"yyyy-mm-dd hh:nn:ss","lines":[...],"mismatches":
// [{"gateway":..,"category":..,"sheet_no":..,"online_trade_no":..,"local":..,"statement":..}]},
// the money as yuan text, null where a side has none.
std::string DayReportJson(const STilloraDayReport& report);
