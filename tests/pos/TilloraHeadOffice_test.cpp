/*
 * Runs bills from a till's local database through its outbox, the sender and the link into a
 * PostgreSQL head office, and checks what ends up in the head office tables. Most tests insert or
 * change bills on the till side, let a sender make a pass, then read the head office as its owner
 * and compare the outbox count and the shared status object. Faults are produced for real: dropped
 * connections, a silent socket, a stopped server process, table locks and wrong certificates. The
 * change number of a bill decides which state the head office keeps, and the till's key decides
 * which rows a login may touch.
 */
#include "foundation/Qorvlocale.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/headoffice/TilloraDayReport.h"
#include "pos/headoffice/TilloraHeadOfficeLink.h"
#include "pos/headoffice/TilloraHeadOfficeOptions.h"
#include "pos/headoffice/TilloraHeadOfficeSchema.h"
#include "pos/headoffice/TilloraHeadOfficeSender.h"
#include "pos/headoffice/TilloraOutbox.h"
#include "secnet/Qorvjson.h"
#include "tests/secnet/TestPki.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using CPgConn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using CPgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Shared by the till logins the fixture adds, and also the text that error messages are searched
// for, so it has to be a string that would not turn up in a message by chance.
constexpr const char* kPassword = "till-secret-7";

// A socket on 127.0.0.1 that takes connections and never answers them: a stalled head office.
class CStalledServer {
 public:
  // The port in the address stays zero, so the kernel picks a free one and getsockname reads it
  // back. The kernel completes incoming connections from the listen backlog without an accept
  // call, so a client connects and then waits for a reply that does not come. If a step fails, the
  // port stays 0.
  CStalledServer() : m_Socket(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(m_Socket, 4) == 0 &&
        ::getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_Port = ntohs(address.sin_port);
  }
  ~CStalledServer() { ::close(m_Socket); }
  CStalledServer(const CStalledServer&) = delete;
  CStalledServer& operator=(const CStalledServer&) = delete;
  int Port() const { return m_Port; }

 private:
  int m_Socket;
  int m_Port = 0;
};

// A head office on the test cluster, in a database of its own, with its schema made by the
// program and one till added; and a till with its own database file.
class HeadOfficeTest : public ::testing::Test {
 protected:
  // Each test gets a database name made of the process id and a counter, for example ho4242_1 and
  // then ho4242_2, so tests in one process or in parallel processes do not share tables on the
  // common server. The schema must be opened before the till is added to it, and a failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    std::string error;
    CPgTestServer& server = SharedPgTestServer(error);
    ASSERT_EQ(error, "");
    static std::atomic<int> count{0};
    m_Database = "ho" + std::to_string(::getpid()) + "_" + std::to_string(++count);
    ASSERT_TRUE(server.CreateDatabase(m_Database, error)) << error;
    m_Owner = std::make_unique<CQorvTSqlPostgres>();
    m_Owner->SetConnectionString(server.LocalConninfo(m_Database));
    ASSERT_TRUE(CTilloraHeadOfficeSchema::Open(*m_Owner, error)) << error;
    ASSERT_TRUE(CTilloraHeadOfficeSchema::AddTill(*m_Owner, "S1", "T1", kPassword, error)) << error;
    ASSERT_TRUE(OpenTilloraDatabase(m_Till, m_Dir.File("till.inidb"), error)) << error;
  }

  // The role name depends on the database as well as the store and terminal, because PostgreSQL
  // roles belong to the whole cluster and T1 exists in many test databases.
  std::string Role(const std::string& terminal = "T1") const {
    return CTilloraHeadOfficeSchema::TillRoleName(m_Database, "S1", terminal);
  }

  // A session of a till's login over TCP, as a till has it.
  std::unique_ptr<CQorvTSqlPostgres> TillSession(const std::string& role, int port = 0,
                                                 const std::string& password = kPassword) {
    std::string ignored;
    const CPgTestServer& server = SharedPgTestServer(ignored);
    auto session = std::make_unique<CQorvTSqlPostgres>();
    session->SetHost(server.Host());
    // A port of 0 means the test server's own port, so a fault case can change the password alone.
    session->SetPort(port ? port : server.Port());
    session->SetDatabase(m_Database);
    session->SetUserName(role);
    session->SetPassword(password);
    session->SetSslMode("disable");
    // The short connect timeout is what lets the unreachable and silent servers below fail within
    // the five seconds the tests allow.
    session->SetConnectTimeout(1);
    return session;
  }

  // The key comes from the outbox of the given till database, so two database files act as two
  // machines even when store and terminal are the same. EXPECT is used because ASSERT macros need
  // a function that returns void.
  CTilloraTillIdentity Identity(CQorvIniDb& till, const std::string& terminal = "T1") {
    CTilloraTillIdentity identity;
    identity.StoreId = "S1";
    identity.TerminalId = terminal;
    std::string error;
    EXPECT_TRUE(CTilloraOutbox(till.GetSession()).TillKey(identity.TillKey, error)) << error;
    return identity;
  }

  // Without a remote session the sender gets a working login of T1. The identity here is that of
  // T1 too, and the senders made by one test report to the same m_Status, so a status check sees
  // the report of the latest one.
  std::unique_ptr<CTilloraHeadOfficeSender> Sender(
      CQorvIniDb& till, std::unique_ptr<CQorvTSqlPostgres> remote = nullptr) {
    return std::make_unique<CTilloraHeadOfficeSender>(
        *till.GetSession(), remote ? std::move(remote) : TillSession(Role()), Identity(till),
        m_Status);
  }

  // The first column of the first row, read as the owner; "<error>" on failure.
  std::string Scalar(const std::string& sql) {
    // A new owner connection is opened for each call, so the answer shows only what other sessions
    // have committed. PQexec may be given several statements and returns the result of the last
    // one, which the upgrade test uses. A NULL value reads as an empty string, so queries that
    // must tell the two apart use coalesce.
    std::string ignored;
    const CPgConn conn(PQconnectdb(SharedPgTestServer(ignored).LocalConninfo(m_Database).c_str()),
                       &PQfinish);
    const CPgResult result(PQexec(conn.get(), sql.c_str()), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return "<error>";
    return PQntuples(result.get()) ? PQgetvalue(result.get(), 0, 0) : "<none>";
  }

  // Every head office bill with the transaction that wrote it: any write shows.
  std::string Bills() {
    // xmin changes whenever a row is written, even if an UPDATE stores the same values, so
    // comparing two of these strings also catches rewrites that leave the data equal. An empty
    // table gives an empty string.
    return Scalar(
        "SELECT coalesce(string_agg(xmin::text||':'||terminal_id||':'||bill_id||':'||change_no||"
        "':'||attributes||':'||income_fen,',' ORDER BY terminal_id,bill_id),'') FROM "
        "tillora_bills");
  }

  std::string Waiting(CQorvIniDb& till) {
    int64_t bills = 0;
    double since = 0;
    std::string error;
    // The error text is returned in place of the count, so a failed read shows its reason in the
    // comparison that then fails.
    if (!CTilloraOutbox(till.GetSession()).Waiting(bills, since, error)) return error;
    return std::to_string(bills);
  }

  void Insert(CQorvIniDb& till, const std::string& sheetNo, uint64_t attributes) {
    CPayBillItem bill;
    bill.GatewayName = "Alipay";
    bill.SheetNo = sheetNo;
    bill.Subject = "Tea 茶";
    // The amount 12.34 arrives as 1234 fen, and the tests use that number: two such bills add up
    // to 2468 in the day report.
    bill.Total = bill.Payment = bill.Income = 12.34;
    bill.Attributes = attributes;
    std::string error;
    ASSERT_TRUE(CTilloraDatabase(till.GetSession()).InsertBill(bill, error)) << error;
  }

  // Marking a bill paid raises its change number and queues it again: a bill inserted with
  // attributes 1 at change 1 becomes attributes 17 at change 2, which is the old bit plus 16.
  void MarkPaid(CQorvIniDb& till, const std::string& sheetNo) {
    CPayBillItem bill;
    std::string error;
    CTilloraDatabase bills(till.GetSession());
    ASSERT_TRUE(bills.GetBillBySheetNo(sheetNo, bill, error)) << error;
    ASSERT_TRUE(bills.MarkPaid(sheetNo, bill, error)) << error;
  }

  // Members are destroyed in reverse order, so the till database goes before the directory object
  // its file lies in. Senders made in a test body go earlier still, while m_Till and m_Status,
  // which they use, exist.
  CTempDir m_Dir;
  std::string m_Database;
  std::unique_ptr<CQorvTSqlPostgres> m_Owner;
  CQorvIniDb m_Till;
  CTilloraHeadOfficeStatus m_Status;
};

}  // namespace

TEST_F(HeadOfficeTest, EveryBillArrivesOnceInItsLatestStateAndOlderStatesChangeNothing) {
  Insert(m_Till, "S-1", 1);
  Insert(m_Till, "S-2", 1);
  MarkPaid(m_Till, "S-1");
  std::string error;
  // S-1 has been changed twice by now but is sent once in its latest state, which is why the head
  // office shows it at change 2 with attributes 17, while S-2 stays at change 1 with attributes 1.
  ASSERT_TRUE(Sender(m_Till)->SendAll(error)) << error;
  EXPECT_EQ(Waiting(m_Till), "0");
  EXPECT_EQ(m_Status.Get().State, ETilloraHeadOfficeState::Sent);
  EXPECT_EQ(m_Status.Text(), "Head office: all sent");
  EXPECT_EQ(Scalar("SELECT string_agg(bill_id||':'||change_no||':'||attributes||':'||"
                   "income_fen||':'||training||':'||subject,',' ORDER BY bill_id) FROM "
                   "tillora_bills"),
            "1:2:17:1234:false:Tea 茶,2:1:1:1234:false:Tea 茶");
  EXPECT_NE(Scalar("SELECT till_key FROM tillora_tills"), "");

  // The same batch again, and an older state of a bill, write nothing.
  const std::string sent = Bills();
  // The batch is built by hand because the outbox is already empty. Sending through the link
  // directly needs no Register call here, since the pass above has stored this till's key at the
  // head office.
  std::vector<CTilloraQueuedBill> batch(1);
  CTilloraDatabase(m_Till.GetSession()).GetBillBySheetNo("S-1", batch[0].Bill, error);
  batch[0].ChangeNo = 2;
  const auto session = TillSession(Role());
  CTilloraHeadOfficeLink link(*session, Identity(m_Till));
  ASSERT_TRUE(link.Send(batch, error)) << error;
  // Change 1 is below the stored change 2, so the different attributes must not replace the stored
  // ones. Comparing Bills() afterwards shows that the row was not even rewritten.
  batch[0].ChangeNo = 1;
  batch[0].Bill.Attributes = 1;
  ASSERT_TRUE(link.Send(batch, error)) << error;
  EXPECT_EQ(Bills(), sent);
  // A newer one does.
  batch[0].ChangeNo = 3;
  // The attributes are still the 1 set for the older state, so the expected 3:1 shows that the
  // change number alone decides: a higher number wins even where it takes the attributes from 17
  // back to 1.
  ASSERT_TRUE(link.Send(batch, error)) << error;
  EXPECT_EQ(Scalar("SELECT change_no||':'||attributes FROM tillora_bills WHERE bill_id=1"), "3:1");
}

// A cashier at work while the sender catches up: the first reading of the clock after the
// bill `sheetNo` left the outbox marks it paid, which queues it again behind the sweep.
class CCashierClock final : public IQorvClock {
 public:
  CCashierClock(CQorvIniDb& till, std::string sheetNo)
      : m_Till(till), m_SheetNo(std::move(sheetNo)) {}
  uint32_t Tick() const override { return QorvSystemClock().Tick(); }
  uint64_t Milliseconds() const override { return QorvSystemClock().Milliseconds(); }
  uint64_t BootMilliseconds() const override { return QorvSystemClock().BootMilliseconds(); }
  // The bill is changed from inside the sender's own pass, at a moment the test could not hit
  // reliably from another thread. The flag is set before the writes, so the change is tried once
  // even if they fail, and it is mutable because the clock interface is const.
  double Now() const override {
    if (!m_Changed && Left()) {
      m_Changed = true;
      CPayBillItem bill;
      std::string error;
      CTilloraDatabase bills(m_Till.GetSession());
      EXPECT_TRUE(bills.GetBillBySheetNo(m_SheetNo, bill, error) &&
                  bills.MarkPaid(m_SheetNo, bill, error))
          << error;
    }
    return QorvSystemClock().Now();
  }
  bool Changed() const { return m_Changed; }

 private:
  // A count of zero means the bill has no outbox row. A bill not yet inserted would count zero
  // too, so the bills have to be in place before the sender reads this clock. A failed query
  // counts as not left, which leaves the bill alone.
  bool Left() const {
    std::string error;
    auto query = m_Till.GetSession()->CreateQuery(error);
    query->AddSql(
        "SELECT count(*) FROM tbl_head_office_outbox o,tbl_trade_bills b WHERE "
        "o.bill_id=b.id AND b.sheet_no=:sheet_no");
    return query->SetParamText("sheet_no", m_SheetNo, error) && query->Open(error) &&
           query->GetInt64At(0) == 0;
  }

  CQorvIniDb& m_Till;
  const std::string m_SheetNo;
  mutable bool m_Changed = false;
};

TEST_F(HeadOfficeTest, APassInSmallBatchesSendsEveryBillAlsoOneChangedBehindItsSweep) {
  // Seven bills divide evenly by neither batch size used here, 2 or 3, so a pass in batches of
  // either size ends with a short batch.
  for (int sheet = 1; sheet <= 7; ++sheet) Insert(m_Till, "S-" + std::to_string(sheet), 1);
  CTilloraHeadOfficeSenderSettings settings;
  settings.BatchSize = 2;
  settings.CatchUpBatchSize = 3;
  // The sender keeps using this clock object during the pass, so it is declared first and outlives
  // the sender.
  CCashierClock cashier(m_Till, "S-1");
  CTilloraHeadOfficeSender sender(*m_Till.GetSession(), TillSession(Role()), Identity(m_Till),
                                  m_Status, cashier, settings);
  std::string error;
  ASSERT_TRUE(sender.SendAll(error)) << error;
  // Without this check the test could pass although the cashier never changed anything. With it,
  // S-1 at change 2 in the list below proves that the pass went back for a bill it had already
  // sent.
  EXPECT_TRUE(cashier.Changed());
  EXPECT_EQ(Waiting(m_Till), "0");
  EXPECT_EQ(Scalar("SELECT string_agg(sheet_no||':'||change_no,',' ORDER BY bill_id) FROM "
                   "tillora_bills"),
            "S-1:2,S-2:1,S-3:1,S-4:1,S-5:1,S-6:1,S-7:1");
  EXPECT_EQ(m_Status.Get().State, ETilloraHeadOfficeState::Sent);
}

// Two sessions of one till write overlapping batches: the first waits to commit while the
// second writes newer states of the same bills and waits for it. Whatever the second is refused
// is sent again, as the sender does; every bill ends at its newest state.
TEST_F(HeadOfficeTest, TwoSessionsOfOneTillWritingTheSameBillsLeaveTheirNewestStates) {
  const struct {
    const char* name;
    // In the second case S-1 is held at change 1, the first session then writes change 2 and the
    // second change 3, which gives the expected S-1:3:17. In the first case nothing is held, so
    // the two sessions write changes 1 and 2 and the bill ends as S-1:2:17.
    int held;  // bills the head office holds before, at change 1
    int bills;
    const char* expected;  // sheet:change:attributes, by bill id
  } cases[] = {
      {"one new bill", 0, 1, "S-1:2:17"},
      // The second batch's new bills come after the first batch's: ones the first inserted must
      // not be taken as written by the second.
      {"a held bill and new ones", 1, 3, "S-1:3:17,S-2:3:17,S-3:3:17"},
  };
  int count = 0;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // A till of its own for each case.
    const std::string terminal = "T" + std::to_string(++count);
    std::string error;
    // The fixture has added T1 already, so only the later case needs a till of its own. The local
    // database files are separate as well, so bill ids and change numbers start afresh in each
    // case.
    if (terminal != "T1") {
      ASSERT_TRUE(CTilloraHeadOfficeSchema::AddTill(*m_Owner, "S1", terminal, kPassword, error))
          << error;
    }
    CQorvIniDb till;
    ASSERT_TRUE(OpenTilloraDatabase(till, m_Dir.File(terminal + ".inidb"), error)) << error;
    for (int sheet = 1; sheet <= test.bills; ++sheet) Insert(till, "S-" + std::to_string(sheet), 1);
    std::vector<CTilloraQueuedBill> batch;
    ASSERT_TRUE(CTilloraOutbox(till.GetSession()).Read(10, 0, batch, error)) << error;
    ASSERT_EQ(batch.size(), static_cast<size_t>(test.bills));
    auto firstSession = TillSession(Role(terminal));
    // The names are set before the sessions are first used, because pg_stat_activity is searched
    // by them to tell which of the two is waiting.
    firstSession->SetApplicationName("first" + terminal);
    auto secondSession = TillSession(Role(terminal));
    secondSession->SetApplicationName("second" + terminal);
    CTilloraHeadOfficeLink first(*firstSession, Identity(till, terminal));
    CTilloraHeadOfficeLink second(*secondSession, Identity(till, terminal));
    bool refused = false;
    ASSERT_TRUE(first.Register(refused, error)) << error;
    // This copy is taken before the change numbers are raised, so these bills reach the head
    // office at change 1. In the first case the batch is empty, and sending it must still succeed.
    const std::vector<CTilloraQueuedBill> held(batch.begin(), batch.begin() + test.held);
    ASSERT_TRUE(first.Send(held, error)) << error;

    // Polls up to 250 times with 20 milliseconds between, about five seconds in all. The condition
    // must match exactly one session, since a count other than 1 is taken as not yet.
    const auto waitFor = [&](const std::string& application, const char* condition) {
      for (int i = 0; i < 250; ++i) {
        if (Scalar("SELECT count(*) FROM pg_stat_activity WHERE application_name='" + application +
                   "' AND " + condition) == "1")
          return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return false;
    };
    for (CTilloraQueuedBill& bill : batch) bill.ChangeNo = test.held > 0 ? 2 : 1;
    ASSERT_TRUE(first.StartSend(CTilloraHeadOfficeLink::Rows(batch), error)) << error;
    // Idle in transaction means that the server has run the first batch but has not committed it,
    // so its rows are still locked. Starting the second session before this point would leave the
    // order of the two to chance.
    ASSERT_TRUE(waitFor("first" + terminal, "state='idle in transaction'"));
    for (CTilloraQueuedBill& bill : batch) {
      ++bill.ChangeNo;
      bill.Bill.Attributes = 17;
    }
    ASSERT_TRUE(second.StartSend(CTilloraHeadOfficeLink::Rows(batch), error)) << error;
    // A lock wait proves that the second batch has met the first one's uncommitted rows. Only then
    // may the first session finish, or the overlap under test might not happen.
    ASSERT_TRUE(waitFor("second" + terminal, "wait_event_type='Lock'"));
    ASSERT_TRUE(first.FinishSend(error)) << error;
    // Both outcomes are allowed: the second batch may go through after the first commits, or be
    // refused and need a new send. What must hold is the final state checked below.
    if (!second.FinishSend(error)) {
      ASSERT_TRUE(second.Send(batch, error)) << error;
    }
    EXPECT_EQ(Scalar("SELECT string_agg(sheet_no||':'||change_no||':'||attributes,',' ORDER BY "
                     "bill_id) FROM tillora_bills WHERE terminal_id='" +
                     terminal + "'"),
              test.expected);
  }
}

TEST_F(HeadOfficeTest, TextsArriveAsTheyAreWhateverTheirSeparatorsAndEscapes) {
  const struct {
    std::string text;
    std::string arrived;
  } cases[] = {
      {"", ""},
      {"Tea 茶", "Tea 茶"},
      {"tab\there", "tab\there"},
      {"lines\r\nand\n", "lines\r\nand\n"},
      {"\\N", "\\N"},
      {"back\\slash\\t\\", "back\\slash\\t\\"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
  };
  std::vector<CTilloraQueuedBill> batch;
  for (const auto& test : cases) {
    CTilloraQueuedBill& queued = batch.emplace_back();
    // The bills exist only in memory. The id is the batch size after the element was added, so the
    // first case gets 1, and the loop below finds case i under bill id i + 1.
    queued.Bill.Id = static_cast<int64_t>(batch.size());
    queued.Bill.Subject = queued.Bill.Remark = test.text;
    queued.ChangeNo = 1;
  }
  std::string error;
  bool refused = false;
  const auto session = TillSession(Role());
  CTilloraHeadOfficeLink link(*session, Identity(m_Till));
  // No sender has run in this test, so the till's key must be registered here before the link may
  // write bills.
  ASSERT_TRUE(link.Register(refused, error)) << error;
  ASSERT_TRUE(link.Send(batch, error)) << error;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = std::to_string(i + 1);
    // The placeholder separates a NULL from an empty text, which the first case depends on, as
    // both would otherwise read as an empty string.
    EXPECT_EQ(Scalar("SELECT coalesce(subject,'<null>') FROM tillora_bills WHERE bill_id=" + id),
              cases[i].arrived)
        << id;
    EXPECT_EQ(Scalar("SELECT coalesce(remark,'<null>') FROM tillora_bills WHERE bill_id=" + id),
              cases[i].arrived)
        << id;
  }
}

TEST_F(HeadOfficeTest, ASecondMachineOnATakenPairIsRefusedAndWritesNothing) {
  Insert(m_Till, "S-1", 1);
  std::string error;
  ASSERT_TRUE(Sender(m_Till)->SendAll(error)) << error;
  const std::string sent = Bills();

  // Another machine with the same options (a copied setup): its own database, its own key.
  CTempDir otherDir;
  CQorvIniDb other;
  ASSERT_TRUE(OpenTilloraDatabase(other, otherDir.File("till.inidb"), error)) << error;
  Insert(other, "X-1", 1);
  // Role, password, store and terminal are those of the first machine. Only the key in the other
  // database differs, so the refusal rests on the key and not on the login.
  EXPECT_FALSE(Sender(other)->SendAll(error));
  EXPECT_EQ(error,
            "Store S1 terminal T1 is registered at the head office to another machine; this till "
            "sends nothing.");
  EXPECT_EQ(m_Status.Get().State, ETilloraHeadOfficeState::Refused);
  EXPECT_EQ(m_Status.Text(), "Head office refused: " + error);
  EXPECT_EQ(Bills(), sent);
  // A refusal must not use up the queue: the bill stays in the outbox of the second machine.
  EXPECT_EQ(Waiting(other), "1");

  // A login the head office has no row for is refused the same way.
  CTilloraHeadOfficeSender unknown(*other.GetSession(), TillSession(Role()), Identity(other, "T9"),
                                   m_Status);
  // The connection itself succeeds, because the login is still that of T1. Only the identity says
  // T9, and the error has to name the add-till command for that pair.
  EXPECT_FALSE(unknown.SendAll(error));
  EXPECT_NE(error.find("add-till S1 T9"), std::string::npos) << error;
  EXPECT_EQ(Bills(), sent);
}

// One statement as a till's login in a transaction that carries `key` as the till's key (none
// when null), as the sender's do; false with `error` when the server refuses it.
bool ExecAsTill(CQorvTSqlPostgres& session, const std::optional<std::string>& key,
                const std::string& sql, int64_t& rows, std::string& error) {
  rows = 0;
  // The transaction is rolled back at the end whether the statement worked or not, so the affected
  // row count is the evidence of what the login could reach.
  bool done = session.BeginTransaction(error);
  std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  if (done && query && key) {
    // The third argument of set_config keeps the key local to the transaction, so it has to be set
    // after the transaction begins and is gone after the rollback. A null key skips this step,
    // which is a different case from setting an empty one.
    query->AddSql("SELECT set_config('tillora.till_key',:key,true)");
    done = query->SetParamText("key", *key, error) && query->Open(error);
    // The same query object runs the real statement next, so the text and the parameter of the
    // first one have to be cleared.
    query->Close();
    query->ClearSql();
    query->ClearParams();
  }
  if (done && query) {
    query->AddSql(sql);
    done = query->ExecSqlCount(error, rows);
  }
  query.reset();
  session.Rollback();
  return done;
}

TEST_F(HeadOfficeTest, RowLevelSecurityKeepsEachTillToItsOwnRows) {
  std::string error;
  ASSERT_TRUE(CTilloraHeadOfficeSchema::AddTill(*m_Owner, "S1", "T2", kPassword, error)) << error;
  Insert(m_Till, "S-1", 1);
  ASSERT_TRUE(Sender(m_Till)->SendAll(error)) << error;
  const std::string sent = Bills();

  // The second till, registered, tries the first till's rows; the first till's own login
  // without its registered key tries its own. Each writes nothing and sees nothing.
  CTempDir otherDir;
  CQorvIniDb other;
  ASSERT_TRUE(OpenTilloraDatabase(other, otherDir.File("till.inidb"), error)) << error;
  const CTilloraTillIdentity identity = Identity(other, "T2");
  const auto second = TillSession(Role("T2"));
  bool refused = false;
  // The second till is registered properly, so its attempts fail because the rows belong to T1 and
  // not because T2 is unknown.
  ASSERT_TRUE(CTilloraHeadOfficeLink(*second, identity).Register(refused, error)) << error;
  const struct {
    const char* name;
    std::string role;
    std::optional<std::string> key;
  } cases[] = {
      {"another till", Role("T2"), identity.TillKey},
      {"another key", Role(), std::string(32, 'f')},
      {"an empty key", Role(), std::string()},
      {"no key", Role(), std::nullopt},
  };
  for (const auto& attempt : cases) {
    SCOPED_TRACE(attempt.name);
    const auto session = TillSession(attempt.role);
    int64_t rows = 0;
    // Cleared so that a message left from an earlier attempt cannot satisfy the search below.
    error.clear();
    // Row-level security treats the two kinds of write differently: an INSERT that breaks the
    // policy raises an error, while an UPDATE does not see foreign rows and succeeds with a count
    // of 0. This is why the insert must fail and both updates must succeed.
    EXPECT_FALSE(ExecAsTill(*session, attempt.key,
                            "INSERT INTO tillora_bills(store_id,terminal_id,bill_id,change_no,"
                            "training) VALUES('S1','T1',99,1,false)",
                            rows, error));
    EXPECT_NE(error.find("row-level security"), std::string::npos) << error;
    ASSERT_TRUE(ExecAsTill(*session, attempt.key,
                           "UPDATE tillora_bills SET change_no=9 WHERE terminal_id='T1'", rows,
                           error))
        << error;
    EXPECT_EQ(rows, 0);
    // This update names no terminal, so it would count a row of whichever till the login could
    // reach. T2 has sent nothing of its own, so 0 is right for it too.
    ASSERT_TRUE(ExecAsTill(*session, attempt.key,
                           "UPDATE tillora_bills SET change_no=9 WHERE bill_id IN (SELECT "
                           "bill_id FROM tillora_bills)",
                           rows, error))
        << error;
    EXPECT_EQ(rows, 0);
    session->ReleaseConnection();
  }
  auto query = second->CreateQuery(error);
  query->AddSql("SELECT count(*) FROM tillora_bills");
  ASSERT_TRUE(query->Open(error)) << error;
  EXPECT_EQ(query->GetInt64At(0), 0);
  query.reset();
  second->ReleaseConnection();
  EXPECT_EQ(Bills(), sent);
}

TEST_F(HeadOfficeTest, AVersionTwoHeadOfficeIsUpgradedAndItsTillsSendOnlyThen) {
  // The fixture's head office as version 2 made it, with a bill sent.
  Insert(m_Till, "S-1", 1);
  std::string error;
  ASSERT_TRUE(Sender(m_Till)->SendAll(error)) << error;
  // The old rule goes into both USING, which decides the rows a login sees, and WITH CHECK, which
  // decides the rows it may write.
  const std::string version2Policy =
      "EXISTS (SELECT 1 FROM tillora_tills t WHERE t.role_name=current_user AND "
      "t.store_id=tillora_bills.store_id AND t.terminal_id=tillora_bills.terminal_id AND "
      "t.till_key=current_setting('tillora.till_key',true))";
  const std::string policySql =
      "SELECT qual=with_check AND qual LIKE '%EXISTS%' FROM pg_policies WHERE "
      "policyname='bills_own'";
  // Scalar sees the result of the last statement, so the UPDATE returns the new value, and a
  // failure in either statement shows as <error>.
  ASSERT_EQ(Scalar("ALTER POLICY bills_own ON tillora_bills USING (" + version2Policy +
                   ") WITH CHECK (" + version2Policy +
                   ");UPDATE tbl_user_config SET value='2' WHERE name='__db_version' "
                   "RETURNING value"),
            "2");
  ASSERT_EQ(Scalar(policySql), "t");

  // Gives the till something to send, change 2 of S-1. It is refused now and has to arrive after
  // the upgrade, which shows that the refusal kept it queued.
  MarkPaid(m_Till, "S-1");
  EXPECT_FALSE(Sender(m_Till)->SendAll(error));
  EXPECT_NE(error.find("version 2, this till needs version 3"), std::string::npos) << error;
  EXPECT_EQ(m_Status.Get().State, ETilloraHeadOfficeState::Refused);

  // The same call that made the schema in SetUp also brings an older one up to date, here from
  // version 2 to 3.
  ASSERT_TRUE(CTilloraHeadOfficeSchema::Open(*m_Owner, error)) << error;
  EXPECT_EQ(Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "3");
  EXPECT_EQ(Scalar(policySql), "f");
  // With both halves equal, the f above can only come from the EXISTS form being gone, not from
  // the two halves having drifted apart.
  EXPECT_EQ(Scalar("SELECT qual=with_check FROM pg_policies WHERE policyname='bills_own'"), "t");
  ASSERT_TRUE(Sender(m_Till)->SendAll(error)) << error;
  EXPECT_EQ(Waiting(m_Till), "0");
  EXPECT_EQ(Scalar("SELECT string_agg(sheet_no||':'||change_no,',') FROM tillora_bills"), "S-1:2");
}

TEST_F(HeadOfficeTest, WhileTheHeadOfficeFailsSellingGoesOnAndNothingIsLostOrDoubled) {
  CStalledServer stalled;
  const struct {
    const char* name;
    int port;
    const char* password;
  } cases[] = {
      {"down", 1, kPassword},
      {"stalled", stalled.Port(), kPassword},
      {"wrong password", 0, "not-the-password"},
  };
  int sheet = 0;
  std::string error;
  for (const auto& fault : cases) {
    SCOPED_TRACE(fault.name);
    Insert(m_Till, "S-" + std::to_string(++sheet), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Sender(m_Till, TillSession(Role(), fault.port, fault.password))->SendAll(error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(error.find(fault.password), std::string::npos) << error;
    const CTilloraHeadOfficeReport report = m_Status.Get();
    EXPECT_EQ(report.State, ETilloraHeadOfficeState::Waiting);
    EXPECT_EQ(report.Reason, error);
    // One bill is added per fault and none gets through, so the report counts 1, 2 and then 3
    // waiting bills.
    EXPECT_EQ(report.Waiting, sheet);
    EXPECT_NE(m_Status.Text().find(std::to_string(sheet) + " waiting since "), std::string::npos)
        << m_Status.Text();
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM tillora_bills"), "0");

  // A connection dropped by the server between batches, and a batch whose removal was lost.
  ASSERT_TRUE(Sender(m_Till)->SendAll(error)) << error;
  Insert(m_Till, "S-9", 1);
  // This sender is kept after its first pass, so that the connection it used can be cut on the
  // server side before its next one.
  auto sender = Sender(m_Till);
  ASSERT_TRUE(sender->SendAll(error)) << error;
  MarkPaid(m_Till, "S-9");
  // Runs as the owner and picks sessions by the till's role, so it does not end its own. It comes
  // before the next session is opened, which therefore keeps its connection.
  Scalar("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename='" + Role() +
         "'");
  std::vector<CTilloraQueuedBill> batch;
  ASSERT_TRUE(CTilloraOutbox(m_Till.GetSession()).Read(10, 0, batch, error)) << error;
  const auto session = TillSession(Role());
  // The batch reaches the head office while its outbox row stays, the state left behind when a
  // till stops between sending and removing. The sender will send change 2 of S-9 again, and it
  // must not be doubled.
  ASSERT_TRUE(CTilloraHeadOfficeLink(*session, Identity(m_Till)).Send(batch, error)) << error;
  // The first attempt may fail on the connection that was cut, so up to three are allowed. The
  // last error is shown if the bill is still waiting.
  for (int attempt = 0; attempt < 3 && !sender->SendAll(error); ++attempt) {
  }
  EXPECT_EQ(Waiting(m_Till), "0") << error;
  EXPECT_EQ(Scalar("SELECT string_agg(sheet_no||':'||change_no,',' ORDER BY bill_id) FROM "
                   "tillora_bills"),
            "S-1:1,S-2:1,S-3:1,S-9:2");
}

// A server process stopped until the object goes, as a stalled machine would be.
class CStoppedProcess {
 public:
  // SIGSTOP cannot be caught or ignored, so the process keeps its socket open but stops answering.
  // The destructor wakes it even when a failed ASSERT leaves the test early, and copying is
  // disabled because the end of a copy would wake it too soon.
  explicit CStoppedProcess(pid_t pid) : m_Pid(pid) { ::kill(m_Pid, SIGSTOP); }
  ~CStoppedProcess() { ::kill(m_Pid, SIGCONT); }
  CStoppedProcess(const CStoppedProcess&) = delete;
  CStoppedProcess& operator=(const CStoppedProcess&) = delete;

 private:
  const pid_t m_Pid;
};

TEST_F(HeadOfficeTest, AStatementStalledAfterConnectingTimesOutAndTheBillsArriveOnceAfter) {
  // The server stalls: its process for the till's connection stops after the login, or the
  // batch's insert waits for a lock the owner holds.
  enum class EStall { Process, Lock };
  const struct {
    const char* name;
    EStall stall;
  } cases[] = {{"server process stopped", EStall::Process}, {"insert blocked", EStall::Lock}};
  std::string error;
  int sheet = 0;
  for (const auto& fault : cases) {
    SCOPED_TRACE(fault.name);
    Insert(m_Till, "S-" + std::to_string(++sheet), 1);
    auto session = TillSession(Role());
    // Limits the wait for the answer to a statement. The connect timeout does not help here, since
    // the connection is already made when the stall begins.
    session->SetCommandTimeout(1);
    // The calling thread's connection, which SendAll below uses: logged in before the stall.
    auto query = session->CreateQuery(error);
    ASSERT_TRUE(query) << error;
    query->AddSql("SELECT pg_backend_pid()");
    ASSERT_TRUE(query->Open(error)) << error;
    // The process id has to be asked for while the server still answers. Only this one backend is
    // stopped, so the owner's connections go on working.
    const pid_t backend = static_cast<pid_t>(query->GetInt64At(0));
    query.reset();
    const CPgConn owner(PQconnectdb(SharedPgTestServer(error).LocalConninfo(m_Database).c_str()),
                        &PQfinish);
    if (fault.stall == EStall::Lock)
      CPgResult(PQexec(owner.get(), "BEGIN;LOCK TABLE tillora_bills IN EXCLUSIVE MODE"), &PQclear);
    std::optional<CStoppedProcess> stopped;
    if (fault.stall == EStall::Process) stopped.emplace(backend);
    auto sender = Sender(m_Till, std::move(session));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sender->SendAll(error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(error, TranslateFormat("CQorvTSql->The server did not answer within %d seconds.", 1));
    const CTilloraHeadOfficeReport report = m_Status.Get();
    EXPECT_EQ(report.State, ETilloraHeadOfficeState::Waiting);
    EXPECT_EQ(report.Reason, error);
    EXPECT_EQ(report.Waiting, sheet);
    // The process is woken and the lock released before the count, which must be 0: the batch that
    // timed out may not be committed late once the server goes on.
    stopped.reset();
    if (fault.stall == EStall::Lock) CPgResult(PQexec(owner.get(), "COMMIT"), &PQclear);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tillora_bills"), "0");
  }
  // Once the server answers again, every bill arrives once.
  ASSERT_TRUE(Sender(m_Till)->SendAll(error)) << error;
  EXPECT_EQ(Waiting(m_Till), "0");
  EXPECT_EQ(Scalar("SELECT string_agg(sheet_no||':'||change_no,',' ORDER BY bill_id) FROM "
                   "tillora_bills"),
            "S-1:1,S-2:1");
}

TEST_F(HeadOfficeTest, OverTlsTheTillSendsOnlyToTheServerItsAuthorityNamesForItsHost) {
  // A server of its own, because TLS is switched on before the start and the shared server is
  // already running.
  CPgTestServer server;
  std::string error;
  ASSERT_TRUE(server.EnableTls(error) && server.Start(error)) << error;
  ASSERT_TRUE(server.CreateDatabase("tlsho", error)) << error;
  CQorvTSqlPostgres owner;
  owner.SetConnectionString(server.LocalConninfo("tlsho"));
  ASSERT_TRUE(CTilloraHeadOfficeSchema::Open(owner, error)) << error;
  ASSERT_TRUE(CTilloraHeadOfficeSchema::AddTill(owner, "S1", "T1", kPassword, error)) << error;
  owner.ClosePool();
  // A valid root certificate that did not sign the server's own, so checking the chain against it
  // has to fail.
  WriteFileBytes(
      m_Dir.File("other.crt"),
      TestPki::CertPem(TestPki::MakeRootCert("Other Root", TestPki::SharedRsaKey(2048, 92)).get()));
  // The certificate names 127.0.0.1 and localhost; another name reaches the same address.
  const struct {
    const char* name;
    std::string host;
    std::string rootCert;
    const char* refusal;
  } cases[] = {
      {"another authority", server.Host(), m_Dir.File("other.crt"), "certificate verify failed"},
      {"another host name", "head-office.example", server.CaFile(), "does not match host name"},
      {"its authority", server.Host(), server.CaFile(), nullptr},
  };
  Insert(m_Till, "S-1", 1);
  // The case that works comes last, so the one bill stays queued through both refusals and the
  // outbox is empty only after the third attempt.
  for (const auto& attempt : cases) {
    SCOPED_TRACE(attempt.name);
    CTilloraHeadOfficeOptions office;
    office.Host = attempt.host;
    office.Port = server.Port();
    office.Database = "tlsho";
    office.User = CTilloraHeadOfficeSchema::TillRoleName("tlsho", "S1", "T1");
    office.Password = kPassword;
    office.SslMode = "verify-full";
    office.SslRootCert = attempt.rootCert;
    auto session = office.MakeSession(2, 2);
    // With hostaddr libpq connects to this address without looking up the name, while verify-full
    // still compares the certificate with the host option. That lets head-office.example reach the
    // test server and fail on its name alone.
    session->SetConnectionString("hostaddr=" + server.Host());
    const bool sent = Sender(m_Till, std::move(session))->SendAll(error);
    if (!attempt.refusal) {
      EXPECT_TRUE(sent) << error;
      continue;
    }
    EXPECT_FALSE(sent);
    EXPECT_NE(error.find(attempt.refusal), std::string::npos) << error;
    EXPECT_EQ(error.find(kPassword), std::string::npos) << error;
    EXPECT_EQ(m_Status.Get().State, ETilloraHeadOfficeState::Waiting);
    EXPECT_NE(m_Status.Text().find(attempt.refusal), std::string::npos) << m_Status.Text();
  }
  EXPECT_EQ(Waiting(m_Till), "0");
  // Scalar reads the fixture's database on the shared server, so the count for this server needs a
  // connection of its own.
  const CPgConn conn(PQconnectdb(server.LocalConninfo("tlsho").c_str()), &PQfinish);
  const CPgResult bills(PQexec(conn.get(), "SELECT count(*) FROM tillora_bills"), &PQclear);
  EXPECT_EQ(std::string(PQgetvalue(bills.get(), 0, 0)), "1");
}

TEST_F(HeadOfficeTest, TheSenderThreadCatchesUpAndTheReportCountsTheDay) {
  CTilloraHeadOfficeSenderSettings settings;
  settings.IdlePollMs = 50;
  CTilloraHeadOfficeSender sender(*m_Till.GetSession(), TillSession(Role()), Identity(m_Till),
                                  m_Status, QorvSystemClock(), settings);
  // The thread is running before the bills exist, so it has to find them by itself; the short idle
  // poll keeps that wait small.
  sender.Start();
  Insert(m_Till, "S-1", 1 << kTradeStatePaid);
  Insert(m_Till, "S-2", 1 << kTradeStatePaid);
  CPayBillItem refund;
  refund.GatewayName = "Alipay";
  refund.SheetNo = "R-1";
  refund.Outgo = 1;
  refund.Attributes = 1 << kTradeStateRefund;
  std::string error;
  ASSERT_TRUE(CTilloraDatabase(m_Till.GetSession()).InsertBill(refund, error)) << error;
  // Waits up to about ten seconds for the three rows, then up to five for the status, because the
  // rows can be visible before the sender has reported its pass as done.
  for (int i = 0; i < 200 && Scalar("SELECT count(*) FROM tillora_bills") != "3"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 100 && m_Status.Get().State != ETilloraHeadOfficeState::Sent; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_Status.Get().State, ETilloraHeadOfficeState::Sent);

  std::vector<CTilloraDayReportLine> lines;
  // The bills were inserted without a time and fall on day 0, which prints as 1899-12-30. Two
  // trades of 1234 fen make 2468, and the refund of 1 makes 100 fen of outgo.
  ASSERT_TRUE(TilloraReadDayReport(*m_Owner, 0, "", false, lines, error)) << error;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].StoreId + lines[0].TerminalId + lines[0].GatewayName, "S1T1Alipay");
  EXPECT_EQ(lines[0].Trades, 2);
  EXPECT_EQ(lines[0].IncomeFen, 2468);
  EXPECT_EQ(lines[0].Refunds, 1);
  EXPECT_EQ(lines[0].OutgoFen, 100);
  EXPECT_EQ(TilloraDayReportJson(0, lines),
            "{\"day\":\"1899-12-30\",\"lines\":[{\"store_id\":\"S1\",\"terminal_id\":\"T1\","
            "\"gateway\":\"Alipay\",\"trades\":2,\"income_fen\":2468,\"refunds\":1,"
            "\"outgo_fen\":100}]}\n");
  // Training rows stay out unless asked for.
  ASSERT_TRUE(m_Owner->GetConnection(true, error)) << error;
  auto query = m_Owner->CreateQuery(error);
  // Bill 1 is S-1, so one paid bill and the refund are left as real business: the report without
  // training then counts 1 trade, and with training 2 again.
  ASSERT_TRUE(query->ExecDirect("UPDATE tillora_bills SET training=true WHERE bill_id=1", error))
      << error;
  query.reset();
  m_Owner->ReleaseConnection();
  ASSERT_TRUE(TilloraReadDayReport(*m_Owner, 0, "S1", false, lines, error)) << error;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Trades, 1);
  ASSERT_TRUE(TilloraReadDayReport(*m_Owner, 0, "S1", true, lines, error)) << error;
  EXPECT_EQ(lines[0].Trades, 2);
  // The list still holds the line of the call before, so finding it empty shows that the report
  // replaces its contents.
  ASSERT_TRUE(TilloraReadDayReport(*m_Owner, 0, "S2", true, lines, error)) << error;
  EXPECT_TRUE(lines.empty());
}

TEST_F(HeadOfficeTest, TheAdminToolSetsUpAHeadOfficeAndReadsItsDayAsAProcess) {
  std::string error;
  CPgTestServer& server = SharedPgTestServer(error);
  // A second database, since the fixture's already has a schema and init has to be seen working on
  // one without it.
  const std::string database = m_Database + "a";
  ASSERT_TRUE(server.CreateDatabase(database, error)) << error;
  const std::string connect = "'" + server.LocalConninfo(database) + "'";
  const std::string admin = StageDir() + "/bin/linux64/tillora-admin ";
  const std::string secret = "admin-Typed-31";
  const auto run = [&](const std::string& arguments, std::string& output) {
    // The secret is piped to the tool as one typed line with each command, also with those that do
    // not read it, so that its output can be searched for the secret in every case.
    return RunCommand("printf '%s\\n' " + secret + " | " + admin + arguments, output);
  };
  const struct {
    const char* name;
    std::string arguments;
    int exitCode;
    std::string output;
  } cases[] = {
      {"init", "head-office init --connect " + connect, 0, ""},
      {"init again", "head-office init --connect " + connect, 0, ""},
      {"add a till", "head-office add-till S1 T2 --connect " + connect, 0, "till S1 T2 added\n"},
      {"a name that is no role name", "head-office add-till \"S1'x\" T2 --connect " + connect, 1,
       "tillora-admin: A store id or terminal id for the head office is 1 to 16 letters, digits, "
       "\"_\" or \"-\".\n"},
      {"a password in the connection",
       "head-office init --connect 'dbname=" + database + " password=" + secret + "'", 1,
       "tillora-admin: --connect names the head office as \"host=... dbname=... user=...\", "
       "without a password (~/.pgpass holds it)\n"},
      {"no such day", "report day 2026-02-30 --connect " + connect, 2, ""},
  };
  for (const auto& command : cases) {
    SCOPED_TRACE(command.name);
    std::string output;
    EXPECT_EQ(run(command.arguments, output), command.exitCode) << output;
    // For exit code 2 the output is not compared, only searched for the secret.
    if (command.exitCode != 2) {
      EXPECT_EQ(output, command.output);
    }
    EXPECT_EQ(output.find(secret), std::string::npos);
  }
  // The password typed on standard input is the till's login.
  const std::string role = CTilloraHeadOfficeSchema::TillRoleName(database, "S1", "T2");
  // Logging in over TCP with the typed secret proves that add-till stored exactly that line as the
  // password, without the line end.
  const CPgConn till(
      PQconnectdb(("host=127.0.0.1 port=" + std::to_string(server.Port()) + " dbname=" + database +
                   " user=" + role + " password=" + secret + " sslmode=disable")
                      .c_str()),
      &PQfinish);
  EXPECT_EQ(PQstatus(till.get()), CONNECTION_OK) << PQerrorMessage(till.get());

  // The fixture's head office, with two bills sent, read as JSON.
  Insert(m_Till, "S-1", 1 << kTradeStatePaid);
  Insert(m_Till, "S-2", 1 << kTradeStatePaid);
  ASSERT_TRUE(Sender(m_Till)->SendAll(error)) << error;
  std::string output;
  ASSERT_EQ(run("report day 1899-12-30 --json --connect '" + server.LocalConninfo(m_Database) + "'",
                output),
            0)
      << output;
  // With exceptions off, text that is not JSON gives a discarded value, so the output must be the
  // report alone: an extra message around it would fail the next check.
  const CQorvJsonValue report = CQorvJsonValue::parse(output, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << output;
  EXPECT_EQ(report["day"], "1899-12-30");
  // The size is asserted first because the line is then read by index, which needs the element to
  // exist.
  ASSERT_EQ(report["lines"].size(), 1u) << output;
  const CQorvJsonValue& line = report["lines"][0];
  EXPECT_EQ(line["store_id"], "S1");
  EXPECT_EQ(line["terminal_id"], "T1");
  EXPECT_EQ(line["gateway"], "Alipay");
  EXPECT_EQ(line["trades"], 2);
  EXPECT_EQ(line["income_fen"], 2468);
  EXPECT_EQ(line["refunds"], 0);
  EXPECT_EQ(line["outgo_fen"], 0);
}
