// Bill store benchmarks on real SQLite files in a temporary folder (WAL, synchronous=FULL, as
// the till opens them): recording one bill, and fetching one day of one gateway from a table
// of 1,000,000 bills spread over three years; each beside the engine's own interface doing the
// same work on the same kind of file.
#include "bench/BenchSupport.h"
#include "data/Qorvinidb.h"
#include "data/Qorvsqlvalue.h"
#include "foundation/Qorvdatetime.h"
#include "pos/bills/TilloraDatabase.h"

#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

constexpr int kMillion = 1000000;
constexpr double kThreeYears = 1096;  // days, 2022-01-01 to 2024-12-31
constexpr const char* kGateways[] = {"Alipay", "Weixin", "Unionpay"};

double FirstDay() {
  double day = 0;
  CQorvAppUtil::EncodeDate(2022, 1, 1, day);
  return day;
}

bool OpenTill(CQorvIniDb& store, const std::string& path, std::string& error) {
  return store.Open(path, kTilloraDatabaseVersion, error,
                    [](void*, CQorvTSql& session, int32_t& version, std::string& e) {
                      return CTilloraDatabase::UpgradeSchema(session, version, e);
                    });
}

CPayBillItem MakeBill(int64_t number, double tradeTime) {
  CPayBillItem bill;
  bill.GatewayName = kGateways[number % 3];
  bill.MerchantStringId = std::string("m-") + bill.GatewayName;
  bill.Subject = "Goods of the shop";
  bill.CustomerName = "cus***@example.com";
  bill.SheetNo =
      CQorvAppUtil::FormatDateTime("yyyymmddhhnnsszzz", tradeTime) + std::to_string(number % 1000);
  bill.OnlineTradeNo = "2024" + std::to_string(1000000000 + number);
  bill.Total = 0.01 * static_cast<double>(number % 100000);
  bill.Payment = bill.Total;
  bill.Income = bill.Total;
  bill.TradeTime = tradeTime;
  bill.Username = "user";
  bill.Realname = "OP-1";
  bill.TerminalStringId = "T-01";
  bill.StoreStringId = "S-01";
  bill.Attributes = 17;
  return bill;
}

// Recording a bill as a payment does: the next id and the row, committed to disk.
void BM_InsertBill(benchmark::State& state) {
  CBenchDir dir;
  CQorvIniDb store;
  std::string error;
  if (!OpenTill(store, dir.File("insert.inidb"), error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  int64_t number = 0;
  for (auto _ : state) {
    CPayBillItem bill = MakeBill(number, FirstDay() + 0.001 * static_cast<double>(number));
    ++number;
    CTilloraDatabase database(store.GetSession());
    if (!database.InsertBill(bill, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertBill)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The yardstick of recording a bill: the statements the till runs, as the engine's shell runs
// a script of them (each statement text compiled, run and finalized), on a file of the same
// schema with the same pragmas.
std::string RawInsertScript(const CPayBillItem& bill, int64_t id) {
  const auto text = [](const std::string& value) {
    const std::unique_ptr<char, decltype(&sqlite3_free)> quoted(
        sqlite3_mprintf("%Q", value.c_str()), &sqlite3_free);
    return std::string(quoted.get());
  };
  const auto number = [](double value) {
    const std::unique_ptr<char, decltype(&sqlite3_free)> printed(sqlite3_mprintf("%!.15g", value),
                                                                 &sqlite3_free);
    return std::string(printed.get());
  };
  const std::string next = std::to_string(id + 1);
  return "BEGIN IMMEDIATE;SELECT nextid FROM tbl_ids WHERE name='tbl_trade_bills';" +
         std::string(
             id == 1 ? "INSERT INTO tbl_ids(name,nextid) VALUES('tbl_trade_bills'," + next + ");"
                     : "UPDATE tbl_ids SET nextid=" + next + " WHERE name='tbl_trade_bills';") +
         "INSERT INTO tbl_trade_bills(id,gateway_name,subject,customer_name,sheet_no,"
         "online_trade_no,total,discount,income,outgo,remain,trade_time,created,user_name,"
         "user_real_name,terminal_id,store_id,attributes,remark,payment,open_id,merchant_id) "
         "VALUES(" +
         std::to_string(id) + "," + text(bill.GatewayName) + "," + text(bill.Subject) + "," +
         text(bill.CustomerName) + "," + text(bill.SheetNo) + "," + text(bill.OnlineTradeNo) + "," +
         number(bill.Total) + "," + number(bill.Discount) + "," + number(bill.Income) + "," +
         number(bill.Outgo) + "," + number(bill.Remain) + "," +
         text(QorvSqlDateTimeText(bill.TradeTime)) + "," +
         text(QorvSqlDateTimeText(bill.TradeTime)) + "," + text(bill.Username) + "," +
         text(bill.Realname) + "," + text(bill.TerminalStringId) + "," + text(bill.StoreStringId) +
         "," + std::to_string(bill.Attributes) + "," + text(bill.Remark) + "," +
         number(bill.Payment) + "," + text(bill.OpenStringId) + "," + text(bill.MerchantStringId) +
         ");COMMIT;";
}

void BM_RawSqliteInsert(benchmark::State& state) {
  CBenchDir dir;
  const std::string path = dir.File("raw-insert.inidb");
  std::string error;
  {
    CQorvIniDb store;
    if (!OpenTill(store, path, error)) return state.SkipWithError(error.c_str());
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  int64_t number = 0;
  for (auto _ : state) {
    const CPayBillItem bill = MakeBill(number, FirstDay() + 0.001 * static_cast<double>(number));
    ++number;
    if (sqlite3_exec(db, RawInsertScript(bill, number).c_str(), nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteInsert)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The million bills, made once through InsertBill with the file's commits not waited for.
class CMillionBills {
 public:
  CMillionBills() {
    if (!OpenTill(m_Store, m_Dir.File("million.inidb"), m_Error)) return;
    CQorvTSql& session = *m_Store.GetSession();
    auto pragma = session.CreateQuery(m_Error);
    if (!pragma || !pragma->ExecDirect("PRAGMA synchronous=OFF", m_Error)) return;
    {
      CTilloraDatabase database(&session);
      for (int64_t number = 0; number < kMillion; ++number) {
        CPayBillItem bill =
            MakeBill(number, FirstDay() + kThreeYears * static_cast<double>(number) / kMillion);
        if (!database.InsertBill(bill, m_Error)) return;
      }
    }
    m_Ready = pragma->ExecDirect("PRAGMA synchronous=FULL", m_Error);
  }

  CQorvTSql* Session() { return m_Store.GetSession(); }
  std::string Path() const { return m_Dir.File("million.inidb"); }
  bool IsReady() const { return m_Ready; }
  const std::string& Error() const { return m_Error; }

 private:
  CBenchDir m_Dir;
  CQorvIniDb m_Store;
  std::string m_Error;
  bool m_Ready = false;
};

CMillionBills& MillionBills() {
  static CMillionBills bills;
  return bills;
}

// The engine's plan of the day's statement, one step per line.
std::string QueryPlan(CQorvTSql& session, double start, double end) {
  std::string error, plan;
  auto query = session.CreateQuery(error);
  if (!query) return error;
  query->AddSql(std::string("EXPLAIN QUERY PLAN SELECT id FROM tbl_trade_bills WHERE ") +
                TilloraBillsOfDayCondition(session) + " ORDER BY id");
  if (!query->SetParamText("merchant_id", "m-Alipay", error) ||
      !query->SetParamText("gateway_name", "Alipay", error) ||
      !query->SetParamDateTime("date_from", start, error) ||
      !query->SetParamDateTime("date_to", end, error) || !query->Open(error))
    return error;
  for (; !query->Eof(); query->Next(error))
    plan += (plan.empty() ? "" : "; ") + query->GetText("detail");
  return plan;
}

// One day of one gateway (about 304 bills), all rows (page size 0), as the local bill page asks.
void GetBillsOfOneDay(benchmark::State& state, CMillionBills& bills) {
  const double start = FirstDay() + static_cast<double>(state.range(0));
  const double end = start + 1;
  state.SetLabel(QueryPlan(*bills.Session(), start, end));
  std::string error;
  int64_t rows = 0;
  for (auto _ : state) {
    CTilloraDatabase database(bills.Session());
    CQorvOwningArray<CPayBillItem> day;
    CQorvPager pager;
    if (!database.GetBills("Alipay", "m-Alipay", day, pager, start, end, error) ||
        day.GetCount() == 0) {
      state.SkipWithError(error.empty() ? "no bills" : error.c_str());
      break;
    }
    rows = day.GetCount();
  }
  state.counters["bills"] = static_cast<double>(rows);
}

// The file as the till leaves it: the engine knows nothing of how the values spread.
void BM_GetBillsOfOneDay(benchmark::State& state) {
  CMillionBills& bills = MillionBills();
  if (!bills.IsReady()) {
    state.SkipWithError(bills.Error().c_str());
    return;
  }
  GetBillsOfOneDay(state, bills);
}
BENCHMARK(BM_GetBillsOfOneDay)->Arg(0)->Arg(548)->Arg(1095)->Unit(benchmark::kMillisecond);

// The yardstick: the same day read with the engine's own interface on the same file, every
// column of every row stepped through, by the trade time index named outright.
void BM_RawSqliteDay(benchmark::State& state) {
  CMillionBills& bills = MillionBills();
  sqlite3* db = nullptr;
  if (!bills.IsReady() ||
      sqlite3_open_v2(bills.Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError(bills.IsReady() ? sqlite3_errmsg(db) : bills.Error().c_str());
    sqlite3_close(db);
    return;
  }
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT * FROM tbl_trade_bills INDEXED BY idx_trade_bills_trade_time WHERE "
                     "merchant_id=?1 AND gateway_name=?2 AND trade_time>=?3 AND trade_time<?4 "
                     "ORDER BY id",
                     -1, &statement, nullptr);
  const double start = FirstDay() + static_cast<double>(state.range(0));
  const std::string from = QorvSqlDateTimeText(start), to = QorvSqlDateTimeText(start + 1);
  int64_t rows = 0;
  for (auto _ : state) {
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, "m-Alipay", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, "Alipay", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 3, from.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 4, to.c_str(), -1, SQLITE_STATIC);
    rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int column = 0; column < sqlite3_column_count(statement); ++column)
        benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
      ++rows;
    }
  }
  state.counters["bills"] = static_cast<double>(rows);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteDay)->Arg(0)->Arg(548)->Arg(1095)->Unit(benchmark::kMillisecond);

// The same after ANALYZE has recorded how the values spread (sqlite_stat1): the plan does not
// depend on it.
void BM_GetBillsOfOneDayAnalyzed(benchmark::State& state) {
  CMillionBills& bills = MillionBills();
  std::string error;
  auto query = bills.IsReady() ? bills.Session()->CreateQuery(error) : nullptr;
  if (!query || !query->ExecDirect("ANALYZE", error)) {
    state.SkipWithError(bills.IsReady() ? error.c_str() : bills.Error().c_str());
    return;
  }
  query.reset();
  GetBillsOfOneDay(state, bills);
}
BENCHMARK(BM_GetBillsOfOneDayAnalyzed)->Arg(0)->Arg(548)->Arg(1095)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv);
}
