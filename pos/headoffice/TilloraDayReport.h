#pragma once

#include "data/Qorvtsql.h"

#include <cstdint>
#include <string>
#include <vector>

// One day of a chain's trades as the head office holds them, per store, terminal and gateway:
// the paid trades and their income, the refunds and their outgo, in fen. Training rows count
// only when asked for. Read with a login that sees every till (the owner or the reporting
// group); a till's login sees only its own rows.
struct CTilloraDayReportLine {
  std::string StoreId;
  std::string TerminalId;
  std::string GatewayName;
  int64_t Trades = 0;
  int64_t IncomeFen = 0;
  int64_t Refunds = 0;
  int64_t OutgoFen = 0;
};

// The statement, for comparing with the server's own client: parameters :day_from, :day_to
// and, when `store` is set, :store_id.
std::string TilloraDayReportSql(CQorvTSql& session, bool store, bool training);
// `day` is any time of the day wanted; `store` empty for all stores.
bool TilloraReadDayReport(CQorvTSql& session, double day, const std::string& store, bool training,
                          std::vector<CTilloraDayReportLine>& lines, std::string& error);
// A table with a header line, columns separated by tabs, money as yuan with two decimals.
std::string TilloraDayReportText(const std::vector<CTilloraDayReportLine>& lines);
// {"day":"yyyy-mm-dd","lines":[{"store_id":..,"terminal_id":..,"gateway":..,"trades":..,
// "income_fen":..,"refunds":..,"outgo_fen":..}]}
std::string TilloraDayReportJson(double day, const std::vector<CTilloraDayReportLine>& lines);
