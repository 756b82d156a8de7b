// Statement benchmarks: reading a day's statement text into bill rows, in bytes of input per
// second. The WeChat Pay statement is comma-separated UTF-8 text; the UnionPay settlement file
// is fixed-width lines in the ANSI code page (GBK), written here by the gateway simulator.
#include "bench/BenchSupport.h"
#include "foundation/Qorvarray.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvstrings.h"
#include "gateways/UnionPay.h"
#include "gateways/WeixinPay.h"
#include "gatewaysim/GatewaysimUnionpay.h"

#include <string>

namespace {

constexpr int kRows = 20000;

const char kWeixinHeading[] =
    "交易时间,公众账号ID,商户号,特约商户号,设备号,微信订单号,商户订单号,用户标识,交易类型,交易状态,"
    "付款银行,货币种类,应结订单金额,代金券金额,微信退款单号,商户退款单号,退款金额,充值券退款金额,"
    "退款类型,退款状态,商品名称,商户数据包,手续费,费率\r\n";

std::string Cents(int64_t cents) {
  return std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) +
         std::to_string(cents % 10);
}

// A day of payments, every tenth refunded, as the gateway writes them, with the summary lines.
std::string WeixinStatement() {
  std::string text = kWeixinHeading;
  for (int row = 0; row < kRows; ++row) {
    const bool refund = row % 10 == 9;
    const int64_t cents = 100 + row * 37 % 100000;
    const std::string number = std::to_string(4200000000LL + row);
    const std::string fields[] = {"2024-03-05 " + std::to_string(10 + row % 12) + ":" +
                                      std::to_string(10 + row % 50) + ":" +
                                      std::to_string(10 + row % 49),
                                  "wx2421b1c4370ec43b",
                                  "10000100",
                                  "0",
                                  "T01",
                                  number,
                                  "S" + number,
                                  "oUpF8uMuAJO6F3yJXyeUj_N2t0Kw",
                                  "MICROPAY",
                                  refund ? "REFUND" : "SUCCESS",
                                  "CMB_CREDIT",
                                  "CNY",
                                  Cents(cents),
                                  "0.00",
                                  refund ? "5" + number : "0",
                                  refund ? "R" + number : "0",
                                  refund ? Cents(cents) : "0.00",
                                  "0.00",
                                  refund ? "ORIGINAL" : "",
                                  refund ? "SUCCESS" : "",
                                  row % 2 ? "拿铁咖啡" : "Latte",
                                  "",
                                  "0.00600",
                                  "0.60%"};
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "`" : ",`") + field;
    text += line + "\r\n";
  }
  return text +
         "总交易单数,应结订单总金额,退款总金额,充值券退款总金额,手续费总金额\r\n`20000,`1000.00,`"
         "10.00,`0.00,`6.00000\r\n";
}

// The same day as settlement lines; every fourth row's reserved field holds GBK text instead of
// the till's marked Base64.
std::string UnionpaySettlement() {
  std::string gbk;
  CQorvStrings::ToCodePage(936, "拿铁咖啡", gbk);
  double day = 0;
  CQorvAppUtil::EncodeDate(2024, 3, 5, day);
  std::string text;
  for (int row = 0; row < kRows; ++row) {
    CGatewaysimUnionpay::SSettlementLine line;
    const bool refund = row % 10 == 9;
    line.TradeCode = refund ? "S30" : "S22";
    line.TxnType = refund ? "04" : "01";
    line.TxnSubType = refund ? "00" : "06";
    line.Time = day + 0.4 + row * 0.00001;
    line.Account = "6216****1234";
    line.Cents = (refund ? -1 : 1) * (100 + row * 37 % 100000);
    line.QueryId = std::to_string(202403051011120000LL + row);
    line.OrderId = "2024030510110" + std::to_string(10000 + row);
    line.MerId = "777290058110048";
    line.TermId = "00000123";
    line.Reserved = row % 4 == 3 ? gbk : CUnionPay::ReservedField("Latte");
    line.TraceNo = std::to_string(100000 + row);
    text += CGatewaysimUnionpay::SettlementLine(line);
  }
  return text;
}

void BM_WeixinStatement(benchmark::State& state) {
  const std::string text = WeixinStatement();
  std::string error;
  for (auto _ : state) {
    CQorvOwningArray<CPayBillItem> bills;
    if (!CWeixinPay::ParseBillText(text, bills, error) || bills.GetCount() != kRows)
      return state.SkipWithError(error.empty() ? "wrong rows" : error.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WeixinStatement)->Unit(benchmark::kMillisecond);

void BM_UnionpaySettlement(benchmark::State& state) {
  const std::string text = UnionpaySettlement();
  std::string error;
  for (auto _ : state) {
    CQorvOwningArray<CPayBillItem> bills;
    if (!CUnionPay::ReadSettlementLines(text, 2024, bills, error) || bills.GetCount() != kRows)
      return state.SkipWithError(error.empty() ? "wrong rows" : error.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UnionpaySettlement)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv);
}
