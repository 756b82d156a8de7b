#include "pos/headoffice/TilloraDayReport.h"

#include "foundation/Qorvdatetime.h"
#include "gateways/PayBillItem.h"
#include "gateways/PayStatement.h"
#include "secnet/Qorvjson.h"

#include <cmath>
#include <memory>

std::string TilloraDayReportSql(CQorvTSql& session, bool store, bool training) {
  const std::string refund = session.BitTestSql("attributes", kTradeStateRefund, true);
  const std::string trade =
      session.BitTestSql("attributes", kTradeStatePaid, true) + " AND NOT " + refund;
  std::string sql = "SELECT store_id,terminal_id,gateway_name,count(*) FILTER (WHERE " + trade +
                    "),coalesce(sum(income_fen) FILTER (WHERE " + trade +
                    "),0),count(*) FILTER (WHERE " + refund +
                    "),coalesce(sum(outgo_fen) FILTER (WHERE " + refund +
                    "),0) FROM tillora_bills WHERE trade_time>=:day_from AND trade_time<:day_to";
  if (!training) sql += " AND NOT training";
  if (store) sql += " AND store_id=:store_id";
  return sql + " GROUP BY store_id,terminal_id,gateway_name ORDER BY 1,2,3";
}

bool TilloraReadDayReport(CQorvTSql& session, double day, const std::string& store, bool training,
                          std::vector<CTilloraDayReportLine>& lines, std::string& error) {
  lines.clear();
  const std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  if (!query) return false;
  query->AddSql(TilloraDayReportSql(session, !store.empty(), training));
  const double from = std::floor(day);
  if (!query->SetParamDateTime("day_from", from, error) ||
      !query->SetParamDateTime("day_to", from + 1, error) ||
      (!store.empty() && !query->SetParamText("store_id", store, error)) || !query->Open(error))
    return false;
  while (!query->Eof()) {
    CTilloraDayReportLine line;
    line.StoreId = query->GetTextAt(0);
    line.TerminalId = query->GetTextAt(1);
    line.GatewayName = query->GetTextAt(2);
    line.Trades = query->GetInt64At(3);
    line.IncomeFen = query->GetInt64At(4);
    line.Refunds = query->GetInt64At(5);
    line.OutgoFen = query->GetInt64At(6);
    if (query->TakeFieldError(error) || !query->Next(error)) {
      lines.clear();
      return false;
    }
    lines.push_back(std::move(line));
  }
  return true;
}

std::string TilloraDayReportText(const std::vector<CTilloraDayReportLine>& lines) {
  std::string text = "store\tterminal\tgateway\ttrades\tincome\trefunds\toutgo\n";
  for (const CTilloraDayReportLine& line : lines)
    text += line.StoreId + "\t" + line.TerminalId + "\t" + line.GatewayName + "\t" +
            std::to_string(line.Trades) + "\t" + FenToYuanText(line.IncomeFen) + "\t" +
            std::to_string(line.Refunds) + "\t" + FenToYuanText(line.OutgoFen) + "\n";
  return text;
}

std::string TilloraDayReportJson(double day, const std::vector<CTilloraDayReportLine>& lines) {
  CQorvJsonValue rows = CQorvJsonValue::array();
  for (const CTilloraDayReportLine& line : lines)
    rows.push_back({{"store_id", line.StoreId},
                    {"terminal_id", line.TerminalId},
                    {"gateway", line.GatewayName},
                    {"trades", line.Trades},
                    {"income_fen", line.IncomeFen},
                    {"refunds", line.Refunds},
                    {"outgo_fen", line.OutgoFen}});
  CQorvJsonValue report = {{"day", CQorvAppUtil::FormatDateTime("yyyy-mm-dd", day)},
                           {"lines", rows}};
  return report.dump(-1, ' ', false, CQorvJsonValue::error_handler_t::replace) + "\n";
}
