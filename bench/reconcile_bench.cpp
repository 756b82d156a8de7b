// Reconciling a gateway's day of 100,000 statement rows against 100,000 of the till's bills,
// both already in memory, beside the engine's shell joining the same two lists as indexed
// tables of one SQLite file.
#include "bench/BenchSupport.h"
#include "foundation/Qorvdatetime.h"
#include "pos/reconcile/TilloraBookingWindow.h"
#include "pos/reconcile/TilloraReconciliation.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
// One shell runs the join this often; each run counts a share of the whole, its start included.
constexpr int kShellRuns = 5;

double Day() {
  double day = 0;
  CQorvAppUtil::EncodeDate(2024, 3, 5, day);
  return day;
}

std::string SheetNo(int number) {
  return "2024030510" + std::to_string(1000000 + number);
}

// A day of trades as a busy chain's gateway might see it: one in a hundred refunded in part,
// one in a thousand at another amount here, and the statement in another order than the till.
struct SBenchDay {
  CQorvOwningArray<CPayBillItem> Local;
  CPayStatement Statement;

  SBenchDay() {
    std::vector<std::unique_ptr<CPayBillItem>> rows;
    for (int number = 0; number < kRows; ++number) {
      const bool refund = number % 100 == 99;
      const double time = Day() + static_cast<double>(number) / (kRows + 1);
      const int64_t fen = 100 + number % 10000;
      auto bill = std::make_unique<CPayBillItem>();
      bill->SheetNo = SheetNo(refund ? number + 5000000 : number);
      bill->OnlineTradeNo = "4200" + std::to_string(2000000000 + number);
      bill->TradeTime = time;
      bill->SetAttribute(refund ? kTradeStateRefund : kTradeStatePaid, true);
      (refund ? bill->Outgo : bill->Income) =
          static_cast<double>(fen + (number % 1000 == 7 ? 1 : 0)) / 100;
      auto row = std::make_unique<CPayBillItem>();
      row->SheetNo = bill->SheetNo;
      row->OnlineTradeNo = bill->OnlineTradeNo;
      row->TradeTime = time;
      (refund ? row->Outgo : row->Income) = static_cast<double>(fen) / 100;
      Local.Add(bill.release());
      rows.push_back(std::move(row));
    }
    std::shuffle(rows.begin(), rows.end(), std::mt19937(5));
    for (auto& row : rows) Statement.Rows.Add(row.release());
  }
};

SBenchDay& BenchDay() {
  static SBenchDay day;
  return day;
}

void BM_ReconcileDay(benchmark::State& state) {
  const SBenchDay& day = BenchDay();
  STilloraReconcileInput input;
  input.Day = Day();
  input.BookingWindow = BookingWindowOf("Weixin");
  input.Local = &day.Local;
  input.Statement = &day.Statement;
  size_t mismatches = 0;
  for (auto _ : state) {
    const STilloraReconcileResult result = ReconcileDay(input);
    mismatches = result.Mismatches.size();
    benchmark::DoNotOptimize(result.Matched);
  }
  state.counters["mismatches"] = static_cast<double>(mismatches);
  state.SetItemsProcessed(state.iterations() * 2 * kRows);
}
BENCHMARK(BM_ReconcileDay)->Unit(benchmark::kMillisecond);

// The two lists as tables indexed on the sheet number, written once.
bool WriteTables(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  const auto fail = [&]() {
    error = db ? sqlite3_errmsg(db) : "sqlite3_open_v2";
    sqlite3_close(db);
    return false;
  };
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(db,
                   "CREATE TABLE bills(sheet_no TEXT,online_trade_no TEXT,fen INTEGER,refund "
                   "INTEGER);CREATE TABLE statement(sheet_no TEXT,online_trade_no TEXT,fen "
                   "INTEGER,refund INTEGER);BEGIN",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail();
  const SBenchDay& day = BenchDay();
  for (const char* table : {"bills", "statement"}) {
    sqlite3_stmt* insert = nullptr;
    const std::string sql = std::string("INSERT INTO ") + table + " VALUES(?,?,?,?)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) return fail();
    const CQorvArray<CPayBillItem>& rows =
        std::string(table) == "bills" ? day.Local : day.Statement.Rows;
    for (const CPayBillItem* row : rows) {
      const bool refund = row->Outgo != 0;
      sqlite3_bind_text(insert, 1, row->SheetNo.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, row->OnlineTradeNo.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 3, MoneyToFen(refund ? row->Outgo : row->Income));
      sqlite3_bind_int(insert, 4, refund ? 1 : 0);
      if (sqlite3_step(insert) != SQLITE_DONE) {
        sqlite3_finalize(insert);
        return fail();
      }
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
  }
  if (sqlite3_exec(db,
                   "COMMIT;CREATE INDEX idx_bills_sheet_no ON bills(sheet_no);CREATE INDEX "
                   "idx_statement_sheet_no ON statement(sheet_no);ANALYZE",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail();
  sqlite3_close(db);
  return true;
}

// The yardstick: the sqlite3 shell's full join of the two tables on the sheet number, every
// pair and every row without one written out (to /dev/null).
void BM_Sqlite3ShellFullJoin(benchmark::State& state) {
  CBenchDir dir;
  const std::string file = dir.File("reconcile.sqlite");
  std::string error;
  if (!WriteTables(file, error)) return state.SkipWithError(error.c_str());
  const std::string script = dir.File("join.sql");
  if (FILE* out = std::fopen(script.c_str(), "w")) {
    std::fputs(".output /dev/null\n", out);
    for (int run = 0; run < kShellRuns; ++run)
      std::fputs(
          "SELECT b.sheet_no,b.online_trade_no,b.fen,s.sheet_no,s.online_trade_no,s.fen FROM "
          "bills b FULL JOIN statement s ON s.sheet_no=b.sheet_no AND s.refund=b.refund;\n",
          out);
    std::fclose(out);
  }
  const std::string command = "sqlite3 -batch '" + file + "' < '" + script + "'";
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("sqlite3 failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() /
        kShellRuns);
  }
  state.SetItemsProcessed(state.iterations() * 2 * kRows);
}
BENCHMARK(BM_Sqlite3ShellFullJoin)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv);
}
