// The head office, on a throw-away PostgreSQL cluster whose commits wait for the disk and a
// till's SQLite file as the till opens it:
// - catch-up: the sender empties an outbox of 100,000 bills into an empty head office, beside
//   one raw libpq COPY of the same rows (the tables emptied before each run);
// - the local record step of a paid trade (the bill inserted, then marked paid), with the
//   outbox beside the same file whose outbox rows a trigger drops;
// - the day report over 10,000,000 bills of 100 tills beside psql running the same statement
//   with the day's values written in.
#include "bench/BenchSupport.h"
#include "data/Qorvinidb.h"
#include "data/Qorvsqlvalue.h"
#include "foundation/Qorvdatetime.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/headoffice/TilloraDayReport.h"
#include "pos/headoffice/TilloraHeadOfficeLink.h"
#include "pos/headoffice/TilloraHeadOfficeSchema.h"
#include "pos/headoffice/TilloraHeadOfficeSender.h"
#include "pos/headoffice/TilloraOutbox.h"
#include "tests/support/PgTestServer.h"

#include <libpq-fe.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCatchUpBills = 100000;
constexpr int64_t kReportBills = 10000000;
constexpr int kReportTills = 100;
constexpr int kReportDays = 100;
constexpr int kPsqlRuns = 5;
constexpr const char* kDatabase = "hobench";
constexpr const char* kPassword = "bench-till-1";

using CConn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using CResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

double FirstDay() {
  double day = 0;
  CQorvAppUtil::EncodeDate(2024, 1, 1, day);
  return day;
}

CPayBillItem MakeBill(int64_t number) {
  CPayBillItem bill;
  bill.GatewayName = "Alipay";
  bill.MerchantStringId = "m-Alipay";
  bill.Subject = "Goods of the shop";
  bill.CustomerName = "cus***@example.com";
  bill.SheetNo = "S-" + std::to_string(number);
  bill.OnlineTradeNo = "2024" + std::to_string(1000000000 + number);
  bill.Total = bill.Payment = bill.Income = 12.34;
  bill.TradeTime = FirstDay() + 0.5;
  bill.Username = "user";
  bill.Realname = "OP-1";
  bill.Attributes = 1;
  return bill;
}

bool Exec(PGconn* conn, const std::string& sql, std::string& error) {
  const CResult result(PQexec(conn, sql.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  error = PQerrorMessage(conn);
  return false;
}

// The server with a head office database, its schema and one till.
class CBenchHeadOffice {
 public:
  CBenchHeadOffice() : m_Server(true) {
    if (!m_Server.Start(m_Error) || !m_Server.CreateDatabase(kDatabase, m_Error)) return;
    CQorvTSqlPostgres owner;
    owner.SetConnectionString(m_Server.LocalConninfo(kDatabase));
    m_Ready = CTilloraHeadOfficeSchema::Open(owner, m_Error) &&
              CTilloraHeadOfficeSchema::AddTill(owner, "S1", "T1", kPassword, m_Error);
    owner.ClosePool();
  }

  // The till's session over TCP, as a till has it.
  std::unique_ptr<CQorvTSqlPostgres> TillSession() const {
    auto session = std::make_unique<CQorvTSqlPostgres>();
    session->SetHost(m_Server.Host());
    session->SetPort(m_Server.Port());
    session->SetDatabase(kDatabase);
    session->SetUserName(CTilloraHeadOfficeSchema::TillRoleName(kDatabase, "S1", "T1"));
    session->SetPassword(kPassword);
    session->SetSslMode("disable");
    session->SetCommandTimeout(60);
    return session;
  }
  // The owner over TCP too.
  CConn Owner() const {
    const std::string conninfo = "host=" + m_Server.Host() +
                                 " port=" + std::to_string(m_Server.Port()) +
                                 " dbname=" + kDatabase + " user=" + CPgTestServer::kUser +
                                 " password=" + m_Server.Password() + " sslmode=disable";
    return CConn(PQconnectdb(conninfo.c_str()), &PQfinish);
  }
  CPgTestServer& Server() { return m_Server; }
  bool IsReady() const { return m_Ready; }
  const std::string& Error() const { return m_Error; }

 private:
  CPgTestServer m_Server;
  std::string m_Error;
  bool m_Ready = false;
};

CBenchHeadOffice& HeadOffice() {
  static CBenchHeadOffice office;
  return office;
}

// A till file with kCatchUpBills bills: one recorded by the bill store, the others copied from
// it by SQLite, every one queued.
class CQueuedTill {
 public:
  CQueuedTill() {
    if (!OpenTilloraDatabase(m_Store, m_Dir.File("till.inidb"), m_Error)) return;
    CPayBillItem bill = MakeBill(1);
    if (!CTilloraDatabase(m_Store.GetSession()).InsertBill(bill, m_Error)) return;
    CQorvTSql& session = *m_Store.GetSession();
    auto query = session.CreateQuery(m_Error);
    if (!query) return;
    query->AddSql("PRAGMA table_info(tbl_trade_bills)");
    if (!query->Open(m_Error)) return;
    std::string columns, values;
    for (; !query->Eof(); query->Next(m_Error)) {
      const std::string name = query->GetTextAt(1);
      columns += (columns.empty() ? "" : ",") + name;
      values += std::string(values.empty() ? "" : ",") + (name == "id"         ? "n.x"
                                                          : name == "sheet_no" ? "'S-'||n.x"
                                                                               : "b." + name);
    }
    query->Close();
    m_Ready =
        query->ExecDirect("WITH RECURSIVE n(x) AS (SELECT " + std::to_string(bill.Id + 1) +
                              " UNION ALL SELECT x+1 FROM n WHERE x<" +
                              std::to_string(bill.Id + kCatchUpBills - 1) +
                              ") INSERT INTO tbl_trade_bills(" + columns + ") SELECT " + values +
                              " FROM n,tbl_trade_bills b WHERE b.id=" + std::to_string(bill.Id),
                          m_Error) &&
        Requeue(m_Error);
  }

  // Every bill queued again at its change number.
  bool Requeue(std::string& error) {
    auto query = m_Store.GetSession()->CreateQuery(error);
    return query && query->ExecDirect("DELETE FROM tbl_head_office_outbox", error) &&
           query->ExecDirect(
               "INSERT INTO tbl_head_office_outbox(bill_id,change_no,queued) SELECT "
               "id,change_no,created FROM tbl_trade_bills",
               error);
  }
  CQorvIniDb& Store() { return m_Store; }
  bool IsReady() const { return m_Ready; }
  const std::string& Error() const { return m_Error; }

 private:
  CBenchDir m_Dir;
  CQorvIniDb m_Store;
  std::string m_Error;
  bool m_Ready = false;
};

bool EmptyHeadOffice(std::string& error) {
  const CConn owner = HeadOffice().Owner();
  return Exec(owner.get(), "TRUNCATE tillora_bills", error) &&
         Exec(owner.get(), "UPDATE tillora_tills SET till_key=NULL", error) &&
         Exec(owner.get(), "CHECKPOINT", error);
}

// The one till whose bills the catch-up sends.
CTilloraTillIdentity BenchTill() {
  CTilloraTillIdentity identity;
  identity.StoreId = "S1";
  identity.TerminalId = "T1";
  return identity;
}

// The sender empties the outbox: batches read from the file, upserted, committed at the head
// office, then removed from the outbox. The argument is the batch size (the till's is 500).
void BM_SenderCatchUp(benchmark::State& state) {
  if (!HeadOffice().IsReady()) return state.SkipWithError(HeadOffice().Error().c_str());
  CQueuedTill till;
  if (!till.IsReady()) return state.SkipWithError(till.Error().c_str());
  const CTilloraTillIdentity identity = BenchTill();
  std::string error;
  CTilloraHeadOfficeStatus status;
  CTilloraHeadOfficeSenderSettings settings;
  settings.BatchSize = static_cast<int>(state.range(0));
  CTilloraHeadOfficeSender sender(*till.Store().GetSession(), HeadOffice().TillSession(), identity,
                                  status, QorvSystemClock(), settings);
  for (auto _ : state) {
    if (!till.Requeue(error) || !EmptyHeadOffice(error)) return state.SkipWithError(error.c_str());
    const auto began = std::chrono::steady_clock::now();
    if (!sender.SendAll(error)) return state.SkipWithError(error.c_str());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  state.SetItemsProcessed(state.iterations() * kCatchUpBills);
}
BENCHMARK(BM_SenderCatchUp)
    ->Arg(500)
    ->Arg(5000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Where the catch-up's time goes: the sender's loop written out, each step timed on its own
// (seconds in the counters). The argument is the batch size.
void BM_CatchUpSteps(benchmark::State& state) {
  if (!HeadOffice().IsReady()) return state.SkipWithError(HeadOffice().Error().c_str());
  CQueuedTill till;
  if (!till.IsReady()) return state.SkipWithError(till.Error().c_str());
  CTilloraTillIdentity identity = BenchTill();
  std::string error;
  CTilloraOutbox outbox(till.Store().GetSession());
  const auto remote = HeadOffice().TillSession();
  bool refused = false;
  std::vector<CTilloraQueuedBill> batch;
  double read = 0, sent = 0, removed = 0;
  const int size = static_cast<int>(state.range(0));
  const auto timed = [](double& total, const auto& step) {
    const auto began = std::chrono::steady_clock::now();
    const bool done = step();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return done;
  };
  for (auto _ : state) {
    if (!till.Requeue(error) || !EmptyHeadOffice(error) ||
        !outbox.TillKey(identity.TillKey, error) ||
        !CTilloraHeadOfficeLink(*remote, identity).Register(refused, error))
      return state.SkipWithError(error.c_str());
    CTilloraHeadOfficeLink link(*remote, identity);
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
      if (!timed(read, [&] { return outbox.Read(size, 0, batch, error); }))
        return state.SkipWithError(error.c_str());
      if (batch.empty()) break;
      if (!timed(sent, [&] { return link.Send(batch, error); }) ||
          !timed(removed, [&] { return outbox.Remove(batch, error); }))
        return state.SkipWithError(error.c_str());
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  state.counters["read_s"] = read;
  state.counters["send_s"] = sent;
  state.counters["remove_s"] = removed;
  remote->ClosePool();
}
BENCHMARK(BM_CatchUpSteps)
    ->Arg(500)
    ->Arg(5000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same rows as COPY text, in the column order of TilloraHeadOfficeBillColumnsSql.
std::string CopyRows(CQorvIniDb& store, std::string& error) {
  std::vector<CTilloraQueuedBill> bills;
  if (!CTilloraOutbox(store.GetSession()).Read(kCatchUpBills, 0, bills, error)) return {};
  std::string text;
  for (const CTilloraQueuedBill& queued : bills) {
    const CPayBillItem& bill = queued.Bill;
    const auto fen = [](double yuan) { return std::to_string(std::llround(yuan * 100)); };
    const auto when = [](double time) {
      return CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", time);
    };
    text += "S1\tT1\t" + std::to_string(bill.Id) + "\t" + std::to_string(queued.ChangeNo) +
            "\tf\t" + bill.GatewayName + "\t" + bill.MerchantStringId + "\t" + bill.SheetNo + "\t" +
            bill.OnlineTradeNo + "\t" + bill.Subject + "\t" + bill.CustomerName + "\t" +
            bill.OpenStringId + "\t" + bill.Username + "\t" + bill.Realname + "\t" + bill.Remark +
            "\t" + std::to_string(bill.Attributes) + "\t" + fen(bill.Total) + "\t" +
            fen(bill.Discount) + "\t" + fen(bill.Payment) + "\t" + fen(bill.Income) + "\t" +
            fen(bill.Outgo) + "\t" + fen(bill.Remain) + "\t" + fen(bill.ScorePayment) + "\t" +
            fen(bill.VoucherPayment) + "\t" + when(bill.TradeTime) + "\t" + when(bill.Created) +
            "\n";
  }
  return text;
}

// The yardstick: one COPY of the rows in one transaction, by the owner over TCP.
void BM_RawCopy(benchmark::State& state) {
  if (!HeadOffice().IsReady()) return state.SkipWithError(HeadOffice().Error().c_str());
  CQueuedTill till;
  std::string error;
  const std::string rows = till.IsReady() ? CopyRows(till.Store(), error) : std::string();
  if (rows.empty()) return state.SkipWithError((till.Error() + error).c_str());
  const std::string copy =
      "COPY tillora_bills(store_id,terminal_id,bill_id,change_no,training,gateway_name,"
      "merchant_id,sheet_no,online_trade_no,subject,customer_name,open_id,user_name,"
      "user_real_name,remark,attributes,total_fen,discount_fen,payment_fen,income_fen,outgo_fen,"
      "remain_fen,score_payment_fen,voucher_payment_fen,trade_time,created) FROM STDIN";
  for (auto _ : state) {
    if (!EmptyHeadOffice(error)) return state.SkipWithError(error.c_str());
    const CConn owner = HeadOffice().Owner();
    const auto began = std::chrono::steady_clock::now();
    if (!Exec(owner.get(), "BEGIN", error)) return state.SkipWithError(error.c_str());
    const CResult started(PQexec(owner.get(), copy.c_str()), &PQclear);
    if (PQresultStatus(started.get()) != PGRES_COPY_IN ||
        PQputCopyData(owner.get(), rows.data(), static_cast<int>(rows.size())) != 1 ||
        PQputCopyEnd(owner.get(), nullptr) != 1)
      return state.SkipWithError(PQerrorMessage(owner.get()));
    const CResult copied(PQgetResult(owner.get()), &PQclear);
    if (PQresultStatus(copied.get()) != PGRES_COMMAND_OK || !Exec(owner.get(), "COMMIT", error))
      return state.SkipWithError(PQerrorMessage(owner.get()));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  }
  state.SetItemsProcessed(state.iterations() * kCatchUpBills);
}
BENCHMARK(BM_RawCopy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A paid trade's record step: the bill inserted unpaid, then marked paid, each committed to the
// file. Out of line so that callgrind can count its instructions by name
// (--toggle-collect='*RecordOnePaidTrade*'): the disk's waits do not count there.
[[gnu::noinline]] bool RecordOnePaidTrade(CTilloraDatabase& bills, int64_t number,
                                          std::string& error) {
  CPayBillItem bill = MakeBill(number);
  return bills.InsertBill(bill, error) && bills.MarkPaid(bill.SheetNo, bill, error);
}

// The record step. Arg 0: the outbox as it is; arg 1: a trigger drops the outbox rows, the file
// and the statements otherwise the same. The two share the machine's disk with whatever else
// runs: compare them with --benchmark_enable_random_interleaving=true and repetitions, by the
// medians, or by instructions under callgrind.
void BM_RecordPaidTrade(benchmark::State& state) {
  CBenchDir dir;
  CQorvIniDb store;
  std::string error;
  if (!OpenTilloraDatabase(store, dir.File("till.inidb"), error))
    return state.SkipWithError(error.c_str());
  if (state.range(0) == 1) {
    auto query = store.GetSession()->CreateQuery(error);
    if (!query || !query->ExecDirect("CREATE TRIGGER drop_outbox BEFORE INSERT ON "
                                     "tbl_head_office_outbox BEGIN SELECT RAISE(IGNORE); END",
                                     error))
      return state.SkipWithError(error.c_str());
  }
  CTilloraDatabase bills(store.GetSession());
  int64_t number = 0;
  for (auto _ : state)
    if (!RecordOnePaidTrade(bills, ++number, error)) return state.SkipWithError(error.c_str());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordPaidTrade)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 10,000,000 bills of 100 tills over 100 days made by the server in one statement, the
// schema's indexes built after it, then analyzed.
class CReportBills {
 public:
  CReportBills() {
    if (!HeadOffice().IsReady()) {
      m_Error = HeadOffice().Error();
      return;
    }
    const CConn owner = HeadOffice().Owner();
    const std::string sql =
        "INSERT INTO tillora_bills(store_id,terminal_id,bill_id,change_no,training,gateway_name,"
        "merchant_id,sheet_no,attributes,total_fen,payment_fen,income_fen,outgo_fen,trade_time,"
        "created) SELECT 'S'||(n%10),'T'||(n/10%10),n,1,n%50=0,g,'m-'||g,'S-'||n,"
        "CASE WHEN n%20=0 THEN 3 ELSE 17 END,1234,1234,CASE WHEN n%20=0 THEN 0 ELSE 1234 END,"
        "CASE WHEN n%20=0 THEN 1234 ELSE 0 END,t,t FROM (SELECT n,"
        "(ARRAY['Alipay','Weixin','Unionpay'])[n%3+1] AS g,TIMESTAMP '2024-01-01'+"
        "make_interval(secs=>n*" +
        std::to_string(kReportDays * 86400.0 / static_cast<double>(kReportBills)) +
        ") AS t FROM generate_series(0," + std::to_string(kReportBills - 1) + ") n) s";
    m_Ready =
        Exec(owner.get(), "TRUNCATE tillora_bills", m_Error) &&
        Exec(owner.get(), "DROP INDEX tillora_bills_trade_time", m_Error) &&
        Exec(owner.get(), "ALTER TABLE tillora_bills DROP CONSTRAINT tillora_bills_pkey",
             m_Error) &&
        Exec(owner.get(), sql, m_Error) &&
        Exec(owner.get(),
             "ALTER TABLE tillora_bills ADD PRIMARY KEY (store_id,terminal_id,bill_id)", m_Error) &&
        Exec(owner.get(),
             "CREATE INDEX tillora_bills_trade_time ON tillora_bills "
             "(trade_time)",
             m_Error) &&
        Exec(owner.get(), "VACUUM ANALYZE tillora_bills", m_Error);
  }
  bool IsReady() const { return m_Ready; }
  const std::string& Error() const { return m_Error; }

 private:
  std::string m_Error;
  bool m_Ready = false;
};

CReportBills& ReportBills() {
  static CReportBills bills;
  return bills;
}

double ReportDay(int64_t day) {
  return FirstDay() + static_cast<double>(day);
}

// `report day` as the tool reads it: the owner's session over the server's socket.
void BM_ReportDay(benchmark::State& state) {
  if (!ReportBills().IsReady()) return state.SkipWithError(ReportBills().Error().c_str());
  CQorvTSqlPostgres session;
  session.SetConnectionString(HeadOffice().Server().LocalConninfo(kDatabase));
  std::vector<CTilloraDayReportLine> lines;
  std::string error;
  for (auto _ : state)
    if (!TilloraReadDayReport(session, ReportDay(state.range(0)), "", false, lines, error))
      return state.SkipWithError(error.c_str());
  state.counters["lines"] = static_cast<double>(lines.size());
  session.ClosePool();
}
BENCHMARK(BM_ReportDay)->Arg(0)->Arg(50)->Arg(99)->UseRealTime()->Unit(benchmark::kMillisecond);

// The yardstick: psql running the report's statement with the day written in, kPsqlRuns times
// in one process; each run counts a share of the whole, the client's start included.
void BM_PsqlReportDay(benchmark::State& state) {
  if (!ReportBills().IsReady()) return state.SkipWithError(ReportBills().Error().c_str());
  CQorvTSqlPostgres dialect;
  std::string statement = TilloraDayReportSql(dialect, false, false) + ";\n";
  const double day = ReportDay(state.range(0));
  for (const auto& [name, value] : {std::pair{":day_from", day}, std::pair{":day_to", day + 1}})
    statement.replace(statement.find(name), std::string(name).size(),
                      "TIMESTAMP '" + QorvSqlDateTimeText(value) + "'");
  std::string script;
  for (int run = 0; run < kPsqlRuns; ++run) script += statement;
  CBenchDir dir;
  // The plan the server chose, on the error stream, to check it is the best one.
  if (FILE* out = std::fopen(dir.File("plan.sql").c_str(), "w")) {
    std::fputs(("EXPLAIN (ANALYZE, BUFFERS) " + statement).c_str(), out);
    std::fclose(out);
  }
  CPgTestServer& server = HeadOffice().Server();
  const std::string psql =
      "'" + server.PsqlPath() + "' -X -q -d '" + server.LocalConninfo(kDatabase) + "' -f '";
  if (std::system((psql + dir.File("plan.sql") + "' 1>&2").c_str()) != 0)
    return state.SkipWithError("psql failed");
  const std::string file = dir.File("report.sql");
  if (FILE* out = std::fopen(file.c_str(), "w")) {
    std::fputs(script.c_str(), out);
    std::fclose(out);
  }
  const std::string command = "'" + server.PsqlPath() + "' -X -q -A -t -o /dev/null -d '" +
                              server.LocalConninfo(kDatabase) + "' -f '" + file + "'";
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("psql failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() /
        kPsqlRuns);
  }
}
BENCHMARK(BM_PsqlReportDay)
    ->Arg(0)
    ->Arg(50)
    ->Arg(99)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv);
}
