// The bill store's statements on a PostgreSQL server, a throw-away cluster in a temporary
// folder with its commits waiting for the disk: recording one bill through the session beside
// the same statements through libpq alone, and fetching one day of one gateway from 1,000,000
// bills spread over three years through the session beside psql running the same statement.
// The table mirrors the till's bill table with the dialect's types.
#include "bench/BenchSupport.h"
#include "data/Qorvsqlvalue.h"
#include "data/Qorvtsqlpostgres.h"
#include "foundation/Qorvdatetime.h"
#include "tests/support/PgTestServer.h"

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMillion = 1000000;
// 365 + 365 + 366 days. Spread over a million bills this is 94.6944 seconds between two bills, so
// about 912 a day and a third of them for each gateway.
constexpr double kThreeYears = 1096;  // days, 2022-01-01 to 2024-12-31
// The order counts: BillValues picks by number % 3, and the array in the statement of
// CMillionBills repeats the same names in the same order.
constexpr const char* kGateways[] = {"Alipay", "Weixin", "Unionpay"};
constexpr int kPsqlRuns = 20;

// A column's kind decides two things: the SQL type TypeName gives it in the table, and the setter
// BindBill uses for its value.
enum class EKind { ShortText, LongText, Money, DateTime, BigInt };
// The name serves as the column in CREATE TABLE and as the parameter in the insert, so it must
// match the spelling in kRowColumns.
struct CColumn {
  const char* name;
  EKind kind;
};
// The till's bill columns after "id", in its order.
constexpr CColumn kColumns[] = {
    {"gateway_name", EKind::ShortText},
    {"subject", EKind::LongText},
    {"customer_name", EKind::LongText},
    {"sheet_no", EKind::ShortText},
    {"online_trade_no", EKind::ShortText},
    {"total", EKind::Money},
    {"discount", EKind::Money},
    {"income", EKind::Money},
    {"outgo", EKind::Money},
    {"remain", EKind::Money},
    {"trade_time", EKind::DateTime},
    {"created", EKind::DateTime},
    {"user_name", EKind::ShortText},
    {"user_real_name", EKind::ShortText},
    {"terminal_id", EKind::ShortText},
    {"store_id", EKind::ShortText},
    {"attributes", EKind::BigInt},
    {"remark", EKind::LongText},
    {"payment", EKind::Money},
    {"open_id", EKind::ShortText},
    {"score_payment", EKind::Money},
    {"voucher_payment", EKind::Money},
    {"merchant_id", EKind::ShortText},
};
// The till's indexes: name, column, long text.
constexpr std::tuple<const char*, const char*, bool> kIndexes[] = {
    {"idx_trade_bills_gateway_name", "gateway_name", false},
    {"idx_trade_bills_subject", "subject", true},
    {"idx_trade_bills_customer_name", "customer_name", true},
    {"idx_trade_bills_sheet_no", "sheet_no", false},
    {"idx_trade_bills_online_trade_no", "online_trade_no", false},
    {"idx_trade_bills_attributes", "attributes", false},
    {"idx_trade_bills_trade_time", "trade_time", false},
    {"idx_trade_bills_stort_id", "store_id", false},
    {"idx_trade_bills_terminal_id", "terminal_id", false},
    {"idx_trade_bills_user_name", "user_name", false},
    {"idx_trade_bills_user_real_name", "user_real_name", false},
    {"idx_trade_bills_merchant_id", "merchant_id", false},
};
// The columns a bill is inserted with and read back by (the score and voucher payments are
// written by state updates only).
constexpr const char* kRowColumns =
    "id,gateway_name,subject,customer_name,sheet_no,online_trade_no,total,discount,income,outgo,"
    "remain,trade_time,created,user_name,user_real_name,terminal_id,store_id,attributes,remark,"
    "payment,open_id,merchant_id";
// The upper end is left out, so a bill at midnight belongs to the day it starts and not to the day
// before as well.
constexpr const char* kDayCondition =
    "merchant_id=:merchant_id AND gateway_name=:gateway_name AND trade_time>=:date_from AND "
    "trade_time<:date_to";

using CConn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using CResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

double FirstDay() {
  double day = 0;
  CQorvAppUtil::EncodeDate(2022, 1, 1, day);
  return day;
}

// The names come from the session, so the table follows its dialect. The switch has no default,
// which lets a compiler warn when a new kind is added without a type here.
std::string TypeName(CQorvTSql& session, EKind kind) {
  switch (kind) {
    case EKind::ShortText:
      return session.ShortTextTypeName();
    case EKind::LongText:
      return session.LongTextTypeName();
    case EKind::Money:
      return session.MoneyTypeName();
    case EKind::DateTime:
      return session.DateTimeTypeName();
    case EKind::BigInt:
      return session.BigIntTypeName();
  }
  return {};
}

// A bill's values in kRowColumns order after the id, as texts; "" for the empty ones.
std::vector<std::string> BillValues(int64_t number, double tradeTime) {
  const std::string gateway = kGateways[number % 3];
  // Amounts repeat every 100,000 bills and stay between 0 and 999.99; number 12345 becomes
  // "123.450000", since std::to_string writes six decimals.
  const std::string money = std::to_string(0.01 * static_cast<double>(number % 100000));
  const std::string when = QorvSqlDateTimeText(tradeTime);
  // The order is that of kColumns without the score and voucher payments, because BindBill and the
  // raw insert match values by position alone. A new column needs its value at the same place
  // here.
  return {
      gateway,
      "Goods of the shop",
      "cus***@example.com",
      CQorvAppUtil::FormatDateTime("yyyymmddhhnnsszzz", tradeTime) + std::to_string(number % 1000),
      "2024" + std::to_string(1000000000 + number),
      money,
      "0",
      money,
      "0",
      "0",
      when,
      when,
      "user",
      "OP-1",
      "T-01",
      "S-01",
      "17",
      "",
      money,
      "",
      "m-" + gateway};
}

// The server and one database with the system tables and the bill table.
class CBenchServer {
 public:
  // Each step needs the one before it, and the first failure leaves m_Ready false with the reason
  // in m_Error. The indexes are made at once, so both insert benchmarks pay for keeping all twelve
  // up to date.
  CBenchServer() : m_Server(true) {
    if (!m_Server.Start(m_Error) || !m_Server.CreateDatabase("bills", m_Error)) return;
    // The query is declared after the session, so it is destroyed first on every way out.
    auto session = Session();
    std::unique_ptr<CQorvTSqlQuery> query;
    if (!session->OpenWithVersion(nullptr, 1, m_Error) || !(query = session->CreateQuery(m_Error)))
      return;
    std::string sql = "CREATE TABLE tbl_trade_bills (id BIGINT PRIMARY KEY NOT NULL";
    for (const CColumn& column : kColumns)
      sql += std::string(",") + column.name + " " + TypeName(*session, column.kind);
    m_Ready = query->ExecDirect(sql + ")", m_Error) && CreateIndexes(*session, *query, m_Error);
  }

  // A session on the bill database over the server's Unix socket.
  std::unique_ptr<CQorvTSqlPostgres> Session() {
    auto session = std::make_unique<CQorvTSqlPostgres>();
    session->SetHost(m_Server.SocketDir());
    session->SetPort(m_Server.Port());
    session->SetDatabase("bills");
    session->SetUserName(CPgTestServer::kUser);
    return session;
  }
  // PQconnectdb hands back a connection object even when connecting fails, and PQfinish must free
  // that too. Callers learn of such a failure from the status of a statement they run on it.
  CConn Raw() { return CConn(PQconnectdb(m_Server.LocalConninfo("bills").c_str()), &PQfinish); }
  CPgTestServer& Server() { return m_Server; }
  bool IsReady() const { return m_Ready; }
  const std::string& Error() const { return m_Error; }

  // Used for the new table and again by CMillionBills after its fill, so both get the same
  // indexes. It stops at the first one that fails; those already made stay.
  bool CreateIndexes(CQorvTSql& session, CQorvTSqlQuery& query, std::string& error) {
    for (const auto& [name, column, longText] : kIndexes) {
      const std::string sql = longText
                                  ? session.CreateFulltextIndexSql(name, "tbl_trade_bills", column)
                                  : session.CreateIndexSql(name, "tbl_trade_bills", column);
      if (!query.ExecDirect(sql, error)) return false;
    }
    return true;
  }

 private:
  CPgTestServer m_Server;
  std::string m_Error;
  bool m_Ready = false;
};

// One cluster and one bill table serve all benchmarks of the process. Inserted rows are not
// removed between them, which is why the raw insert and the million bills take their ids from
// ranges of their own.
CBenchServer& BenchServer() {
  static CBenchServer server;
  return server;
}

std::string InsertSql() {
  std::string columns = kRowColumns, values = ":" + columns;
  // Puts a colon after each comma: ":id,total" has its comma at 3, gets the colon at 4 and the
  // search goes on at 5, giving ":id,:total". It relies on kRowColumns having no space after a
  // comma.
  for (size_t at = values.find(','); at != std::string::npos; at = values.find(',', at + 2))
    values.insert(at + 1, ":");
  return "INSERT INTO tbl_trade_bills(" + columns + ") VALUES(" + values + ")";
}

// Binds a bill as the till does: texts, numbers and date-times by their columns' kinds.
bool BindBill(CQorvTSqlQuery& query, int64_t id, const std::vector<std::string>& values,
              std::string& error) {
  if (!query.SetParamInt64("id", id, error)) return false;
  // Moves on only for columns that are bound. The two skipped below have no entry in values, so
  // counting them would shift every later value by one column.
  size_t at = 0;
  for (const CColumn& column : kColumns) {
    if (std::string_view(column.name) == "score_payment" ||
        std::string_view(column.name) == "voucher_payment")
      continue;
    const std::string& value = values[at++];
    bool bound = true;
    double parsed = 0;
    switch (column.kind) {
      case EKind::Money:
        // std::stod and std::stoll throw on an empty text, so amounts and attributes must always
        // hold a number; BillValues writes "0" for an amount of nothing.
        bound = query.SetParamValue(column.name, std::stod(value), error);
        break;
      case EKind::DateTime:
        QorvParseSqlDateTime(value, parsed);
        bound = query.SetParamDateTime(column.name, parsed, error);
        break;
      case EKind::BigInt:
        bound = query.SetParamInt64(column.name, std::stoll(value), error);
        break;
      // Both text kinds land here, and an empty value is bound as an empty text.
      default:
        bound = query.SetParamText(column.name, value, error);
    }
    if (!bound) return false;
  }
  return true;
}

// Recording a bill as a payment does: in one transaction the next id and the row, committed.
void BM_PgInsertBill(benchmark::State& state) {
  CBenchServer& server = BenchServer();
  if (!server.IsReady()) return state.SkipWithError(server.Error().c_str());
  auto session = server.Session();
  std::string error;
  const std::string insert = InsertSql();
  // The benchmark library may call this function several times with different iteration counts.
  // The number then starts at 0 again and the same bills come back, but under new ids, since the
  // counter on the server goes on.
  int64_t number = 0;
  for (auto _ : state) {
    // 0.001 of a day puts the bills 86.4 seconds apart. Making the values is timed, here and in
    // the raw insert alike.
    const auto values = BillValues(number, FirstDay() + 0.001 * static_cast<double>(number));
    ++number;
    auto query = session->CreateQuery(error);
    int64_t id = 0;
    bool written = query && session->BeginTransaction(error) &&
                   session->NextId(query.get(), "tbl_trade_bills", id, error);
    if (written) {
      // NextId was given this same query, so its text and parameters are cleared before the insert
      // is put in.
      query->ClearSql();
      query->ClearParams();
      query->AddSql(insert);
      written = BindBill(*query, id, values, error) && query->ExecSql(error);
    }
    // The query goes before the transaction ends and the connection is released, so it never
    // outlives either.
    query.reset();
    // After a failed step Commit is not tried; the rollback takes back the id's step and the row
    // together.
    if (!written || !session->Commit(error)) {
      session->Rollback();
      state.SkipWithError(error.c_str());
      break;
    }
    session->ReleaseConnection();
  }
  state.SetItemsProcessed(state.iterations());
}
// Wall-clock time, because most of the work is done by the server and its disk, and this process's
// CPU time would leave that out.
BENCHMARK(BM_PgInsertBill)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The yardstick: the same statements through libpq alone, each prepared once, with the same
// transaction and commit per bill.
void BM_RawLibpqInsert(benchmark::State& state) {
  CBenchServer& server = BenchServer();
  if (!server.IsReady()) return state.SkipWithError(server.Error().c_str());
  const CConn conn = server.Raw();
  const auto run = [&](const char* sql) { return CResult(PQexec(conn.get(), sql), &PQclear); };
  std::string values = "$1";
  // 22 is the id and the 21 texts of BillValues. A column added to kRowColumns changes this bound
  // and the counts given to PQprepare and PQexecPrepared for the insert.
  for (int i = 2; i <= 22; ++i) values += ",$" + std::to_string(i);
  // Takes and advances the counter in one statement: from 1000000000 it stores 1000000001 and
  // returns 1000000000. The row stays locked until the commit, so another transaction cannot take
  // the same id.
  CResult prepared(PQprepare(conn.get(), "next",
                             "UPDATE tbl_ids SET nextid=nextid+1 WHERE lower(name)=lower($1) "
                             "RETURNING nextid-1",
                             1, nullptr),
                   &PQclear);
  CResult preparedInsert(PQprepare(conn.get(), "insert",
                                   ("INSERT INTO tbl_trade_bills(" + std::string(kRowColumns) +
                                    ") VALUES(" + values + ")")
                                       .c_str(),
                                   22, nullptr),
                         &PQclear);
  // A counter of its own, starting well below the 2000000000 of the million bills. When an earlier
  // call has left the row, skipping the insert keeps its advanced value, so no id is given twice.
  CResult seed =
      run("INSERT INTO tbl_ids(name,nextid) VALUES('raw_bills',1000000000) "
          "ON CONFLICT DO NOTHING");
  int64_t number = 0;
  for (auto _ : state) {
    const auto bill = BillValues(number, FirstDay() + 0.001 * static_cast<double>(number));
    ++number;
    CResult begun = run("BEGIN");
    const char* name = "raw_bills";
    CResult next(PQexecPrepared(conn.get(), "next", 1, &name, nullptr, nullptr, 0), &PQclear);
    // An UPDATE that matches no counter row still reports PGRES_TUPLES_OK, so the number of rows
    // has to be checked as well.
    if (PQresultStatus(next.get()) != PGRES_TUPLES_OK || PQntuples(next.get()) != 1) {
      state.SkipWithError(PQerrorMessage(conn.get()));
      break;
    }
    // The first parameter points into the result of "next" and the others into bill, so both must
    // live until the insert has run.
    std::vector<const char*> params = {PQgetvalue(next.get(), 0, 0)};
    // The pointer is never null, because libpq would send a null pointer as SQL NULL instead of an
    // empty text.
    for (const std::string& value : bill) params.push_back(value.empty() ? "" : value.c_str());
    CResult inserted(PQexecPrepared(conn.get(), "insert", 22, params.data(), nullptr, nullptr, 0),
                     &PQclear);
    CResult committed = run("COMMIT");
    // The insert's own status is needed: after a failed statement COMMIT rolls the transaction
    // back and still reports PGRES_COMMAND_OK.
    if (PQresultStatus(inserted.get()) != PGRES_COMMAND_OK ||
        PQresultStatus(committed.get()) != PGRES_COMMAND_OK) {
      state.SkipWithError(PQerrorMessage(conn.get()));
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawLibpqInsert)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The million bills, made by the server itself in one statement with the indexes built after
// it, then analyzed.
class CMillionBills {
 public:
  // The order is drop the indexes, fill, build them again, analyze. Filling with the indexes in
  // place would update each of them a million times; the primary key stays throughout.
  CMillionBills() {
    CBenchServer& server = BenchServer();
    if (!server.IsReady()) {
      m_Error = server.Error();
      return;
    }
    const CConn conn = server.Raw();
    for (const auto& index : kIndexes)
      CResult(PQexec(conn.get(), ("DROP INDEX " + std::string(std::get<0>(index))).c_str()),
              &PQclear);
    // Gives the same kind of bill as BillValues. SQL arrays count from 1, hence n%3+1: n = 4 takes
    // the second name, Weixin, as kGateways[1] does, with id 2000000004 and a trade time 378.7776
    // seconds into 2022-01-01.
    const std::string sql =
        "INSERT INTO tbl_trade_bills(" + std::string(kRowColumns) +
        ") SELECT 2000000000+n,g,'Goods of the shop','cus***@example.com',"
        "to_char(t,'YYYYMMDDHH24MISSMS')||(n%1000),'2024'||(1000000000+n),m,0,m,0,0,t,t,"
        "'user','OP-1','T-01','S-01',17,'',m,'','m-'||g FROM (SELECT n,"
        "(ARRAY['Alipay','Weixin','Unionpay'])[n%3+1] AS g,0.01*(n%100000) AS m,"
        "TIMESTAMP '2022-01-01'+make_interval(secs=>n*" +
        std::to_string(kThreeYears * 86400.0 / kMillion) + ") AS t FROM generate_series(0," +
        std::to_string(kMillion - 1) + ") n) s";
    const CResult filled(PQexec(conn.get(), sql.c_str()), &PQclear);
    if (PQresultStatus(filled.get()) != PGRES_COMMAND_OK) {
      m_Error = PQerrorMessage(conn.get());
      return;
    }
    auto session = server.Session();
    auto query = session->CreateQuery(m_Error);
    if (!query || !server.CreateIndexes(*session, *query, m_Error)) return;
    // Fresh statistics let the planner judge how few rows one day holds, so the day queries are
    // measured with a plan that fits the filled table.
    const CResult analyzed(PQexec(conn.get(), "ANALYZE tbl_trade_bills"), &PQclear);
    m_Ready = PQresultStatus(analyzed.get()) == PGRES_COMMAND_OK;
    if (!m_Ready) m_Error = PQerrorMessage(conn.get());
  }
  bool IsReady() const { return m_Ready; }
  const std::string& Error() const { return m_Error; }

 private:
  std::string m_Error;
  bool m_Ready = false;
};

// Filled on the first call, which also starts the server if nothing has yet. In the order of
// registration the insert benchmarks come earlier and so work on a table without these rows.
CMillionBills& MillionBills() {
  static CMillionBills bills;
  return bills;
}

// One day of one gateway (about 304 bills), all rows, as the bill page asks: counted as they
// are read, every column of every row read by its position.
void BM_PgGetBillsOfOneDay(benchmark::State& state) {
  CMillionBills& bills = MillionBills();
  if (!bills.IsReady()) return state.SkipWithError(bills.Error().c_str());
  auto session = BenchServer().Session();
  // The argument is a day's distance from 2022-01-01: 0 is that day, 548 is 2023-07-03 and 1095 is
  // 2024-12-31, the last one with bills.
  const double start = FirstDay() + static_cast<double>(state.range(0));
  std::string error;
  int64_t rows = 0;
  for (auto _ : state) {
    CQorvPager pager;
    auto query = session->CreatePagerQuery(&pager, error);
    if (!query) return state.SkipWithError(error.c_str());
    query->AddSql("SELECT " + std::string(kRowColumns) + " FROM tbl_trade_bills WHERE " +
                  kDayCondition);
    query->SetOrderClause("ORDER BY id");
    if (!query->SetParamText("merchant_id", "m-Alipay", error) ||
        !query->SetParamText("gateway_name", "Alipay", error) ||
        !query->SetParamDateTime("date_from", start, error) ||
        !query->SetParamDateTime("date_to", start + 1, error) || !query->Open(error))
      return state.SkipWithError(error.c_str());
    // Set back in each iteration, so the counter shows the bills of one day and not the sum over
    // all iterations.
    rows = 0;
    for (; !query->Eof(); query->Next(error), ++rows) {
      // The positions follow kRowColumns: 0 the id, 1 to 5 texts, 6 to 10 amounts, 11 and 12
      // times, 13 to 16 texts, 17 the attributes, 18 the remark, 19 the payment, 20 and 21 texts.
      // Reordering that list means changing the getters here.
      benchmark::DoNotOptimize(query->GetInt64At(0));
      for (int column = 1; column <= 5; ++column)
        benchmark::DoNotOptimize(query->GetTextAt(column));
      for (int column = 6; column <= 10; ++column)
        benchmark::DoNotOptimize(query->GetFloatAt(column));
      benchmark::DoNotOptimize(query->GetDateTimeAt(11));
      benchmark::DoNotOptimize(query->GetDateTimeAt(12));
      for (int column = 13; column <= 16; ++column)
        benchmark::DoNotOptimize(query->GetTextAt(column));
      benchmark::DoNotOptimize(query->GetInt64At(17));
      benchmark::DoNotOptimize(query->GetTextAt(18));
      benchmark::DoNotOptimize(query->GetFloatAt(19));
      benchmark::DoNotOptimize(query->GetTextAt(20));
      benchmark::DoNotOptimize(query->GetTextAt(21));
    }
    // The getters return plain values with no error of their own, so a field that failed is asked
    // for once, after the last row.
    if (query->TakeFieldError(error)) return state.SkipWithError(error.c_str());
    session->ReleaseConnection();
  }
  state.counters["bills"] = static_cast<double>(rows);
}
BENCHMARK(BM_PgGetBillsOfOneDay)->Arg(0)->Arg(548)->Arg(1095)->Unit(benchmark::kMillisecond);

// The yardstick: psql running the same statement with the day's values written in, which the
// server plans for those values, over the same socket; one psql runs it kPsqlRuns times and
// each run counts a share of the whole, the client's start included.
void BM_PsqlDay(benchmark::State& state) {
  CMillionBills& bills = MillionBills();
  if (!bills.IsReady()) return state.SkipWithError(bills.Error().c_str());
  CBenchServer& server = BenchServer();
  CBenchDir dir;
  const double start = FirstDay() + static_cast<double>(state.range(0));
  const std::string statement =
      "SELECT " + std::string(kRowColumns) +
      " FROM tbl_trade_bills WHERE merchant_id='m-Alipay' AND gateway_name='Alipay' AND "
      "trade_time>='" +
      QorvSqlDateTimeText(start) + "' AND trade_time<'" + QorvSqlDateTimeText(start + 1) +
      "' ORDER BY id;\n";
  std::string script;
  for (int run = 0; run < kPsqlRuns; ++run) script += statement;
  const std::string file = dir.File("day.sql");
  // The file must be closed before psql starts, or part of the script could still be in the
  // buffer. If it cannot be opened, psql finds no script and its exit code ends the benchmark.
  if (FILE* out = std::fopen(file.c_str(), "w")) {
    std::fputs(script.c_str(), out);
    std::fclose(out);
  }
  // -X keeps a user's psqlrc out, and the rows go to /dev/null unaligned and without headers, so
  // little time is spent on printing. The single quotes are for the shell; the paths must not
  // contain one themselves.
  const std::string command = "'" + server.Server().PsqlPath() + "' -X -q -A -t -o /dev/null -d '" +
                              server.Server().LocalConninfo("bills") + "' -f '" + file + "'";
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("psql failed");
    // One process runs the statement 20 times, so 100 ms for the whole is reported as 5 ms, with a
    // twentieth of the client's start in it.
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() /
        kPsqlRuns);
  }
}
BENCHMARK(BM_PsqlDay)->Arg(0)->Arg(548)->Arg(1095)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv);
}
