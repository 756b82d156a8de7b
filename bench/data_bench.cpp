// Data layer benchmarks on real SQLite files in a temporary folder (WAL, synchronous=FULL).
#include "bench/BenchSupport.h"
#include "data/Qorvtsqlsqlite.h"

#include <memory>
#include <string>

namespace {

// Also the highest id and the total the pager must report. Pages of 20 make 50,000 of them.
constexpr int kMillion = 1000000;
constexpr int kPageSize = 20;

const char* const kCreateBills =
    "CREATE TABLE bills(id INTEGER PRIMARY KEY NOT NULL,sheet_no NVARCHAR(255),total MONEY)";
const char* const kInsertBill = "INSERT INTO bills(id,sheet_no,total) VALUES(:id,:sheet_no,:total)";

// Takes a query the caller keeps between rows, so the old text is cleared first; the transaction
// is the caller's too. The first failing step ends the chain and leaves its reason in error.
// Totals repeat every 10,000 ids: id 12345 gives 2345, so 23.45.
bool InsertBill(CQorvTSqlQuery& query, int64_t id, std::string& error) {
  query.ClearSql();
  query.AddSql(kInsertBill);
  return query.SetParamInt64("id", id, error) &&
         query.SetParamText("sheet_no", "2024010112000" + std::to_string(id), error) &&
         query.SetParamValue("total", 0.01 * static_cast<double>(id % 10000), error) &&
         query.ExecSql(error);
}

// One id from the counter and one row, committed together: what recording a bill costs.
void BM_NextIdAndInsertInOneTransaction(benchmark::State& state) {
  CBenchDir dir;
  CQorvTSqlSqlite session;
  session.SetDatabase(dir.File("ids.inidb"));
  std::string error;
  auto query = session.CreateQuery(error);
  if (!query || !session.OpenWithVersion(nullptr, 1, error) ||
      !query->ExecDirect(kCreateBills, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    int64_t id = 0;
    if (!session.BeginTransaction(error) || !session.NextId(query.get(), "bills", id, error) ||
        !InsertBill(*query, id, error) || !session.Commit(error)) {
      // Whichever step failed, the rollback keeps a counter step from staying without its row.
      session.Rollback();
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextIdAndInsertInOneTransaction)->Unit(benchmark::kMicrosecond);

// The shared file with a million rows, made once.
class CMillionRows {
 public:
  // The rows share a single transaction, because with synchronous=FULL a commit per row would wait
  // for the disk a million times. m_Ready turns true only if that commit succeeds; on an earlier
  // return it stays false.
  CMillionRows() {
    m_Session.SetDatabase(m_Dir.File("million.inidb"));
    auto query = m_Session.CreateQuery(m_Error);
    if (!query || !m_Session.OpenWithVersion(nullptr, 1, m_Error) ||
        !query->ExecDirect(kCreateBills, m_Error) || !m_Session.BeginTransaction(m_Error))
      return;
    for (int64_t id = 1; id <= kMillion; ++id) {
      if (!InsertBill(*query, id, m_Error)) {
        m_Session.Rollback();
        return;
      }
    }
    m_Ready = m_Session.Commit(m_Error);
  }

  CQorvTSql& Session() { return m_Session; }
  bool IsReady() const { return m_Ready; }
  const std::string& Error() const { return m_Error; }

 private:
  // Declared before the session so that it is destroyed after it: the session lets go of the file
  // before its folder goes.
  CBenchDir m_Dir;
  CQorvTSqlSqlite m_Session;
  std::string m_Error;
  bool m_Ready = false;
};

// Built inside the first call, before the timing loop starts, then shared by the three page
// arguments.
CMillionRows& MillionRows() {
  static CMillionRows rows;
  return rows;
}

// Counting the statement's rows and fetching one page of 20 of them.
void BM_PagedQueryOverMillionRows(benchmark::State& state) {
  CMillionRows& rows = MillionRows();
  if (!rows.IsReady()) {
    state.SkipWithError(rows.Error().c_str());
    return;
  }
  CQorvPager pager;
  pager.SetPageSize(kPageSize);
  pager.SetPage(static_cast<int32_t>(state.range(0)));
  std::string error;
  for (auto _ : state) {
    auto query = rows.Session().CreatePagerQuery(&pager, error);
    if (!query) {
      state.SkipWithError(error.c_str());
      break;
    }
    // Totals run from 0.00 to 99.99, so the condition keeps every row and the count must be
    // kMillion. No index covers total, so counting has to look at the rows themselves.
    query->AddSql("SELECT id,sheet_no,total FROM bills WHERE total>=:min");
    query->SetOrderClause("ORDER BY id");
    if (!query->SetParamValue("min", 0.0, error) || !query->Open(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    int fetched = 0;
    for (; !query->Eof(); query->Next(error)) {
      benchmark::DoNotOptimize(query->GetInt64("id"));
      benchmark::DoNotOptimize(query->GetText("sheet_no"));
      ++fetched;
    }
    // Even the last page asked for, 49,999, is full: it starts after 49,999 * 20 = 999,980 rows
    // and holds the remaining 20.
    if (fetched != kPageSize || pager.Total() != kMillion) {
      state.SkipWithError("wrong page");
      break;
    }
  }
}
// The first, middle and last pages, 0, 25,000 and 49,999, show how the cost grows with the rows
// passed over.
BENCHMARK(BM_PagedQueryOverMillionRows)
    ->Arg(0)
    ->Arg(kMillion / kPageSize / 2)
    ->Arg(kMillion / kPageSize - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv);
}
