/*
 * Checks that no bill is lost, doubled or outdated when payment drivers are killed and the head
 * office database is stopped at random. Setup creates a database, gives each till an account in it
 * and configures the till's own database to reach it. The test kills and restarts drivers for
 * about twelve seconds, then lets each till finish its work and compares the bills in its SQLite
 * file with those at the head office. Both sides are read into maps of the same form, so a plain
 * string comparison finds differences.
 */
#include "gatewaysim/GatewaysimServer.h"
#include "pos/headoffice/TilloraHeadOfficeSchema.h"
#include "tests/gatewaysim/SimulatorTestSetup.h"
#include "tests/pos/DriverSeriesFixture.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTills = 4;
constexpr const char* kPassword = "kill-series-pw";

// Each bill as "change number:attributes", by bill id.
using CBillStates = std::map<int64_t, std::string>;

// Opens the file read-only, so the check cannot change the till's data. If opening or preparing
// fails the map stays empty; finalize and close are called either way, as SQLite accepts null for
// both.
CBillStates TillBills(const std::string& path) {
  CBillStates bills;
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT id,change_no,attributes FROM tbl_trade_bills", -1, &statement,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW)
      bills[sqlite3_column_int64(statement, 0)] =
          std::to_string(sqlite3_column_int64(statement, 1)) + ":" +
          std::to_string(sqlite3_column_int64(statement, 2));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return bills;
}

// Four payment drivers, each a till of its own terminal, killed at random moments while the
// head office is stopped and started; afterwards the head office must hold each till's bills
// exactly, in their latest state.
class HeadOfficeKillSeriesTest : public CDriverSeriesTest {
 protected:
  void SetUp() override {
    CDriverSeriesTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the setup would go on with a simulator that may not be running.
    if (HasFatalFailure()) return;
    std::string error;
    m_Pg = &SharedPgTestServer(error);
    ASSERT_EQ(error, "");
    // The process id keeps runs at the same time from using the same database name.
    m_Database = "hk" + std::to_string(::getpid());
    ASSERT_TRUE(m_Pg->CreateDatabase(m_Database, error)) << error;
    CQorvTSqlPostgres owner;
    owner.SetConnectionString(m_Pg->LocalConninfo(m_Database));
    ASSERT_TRUE(CTilloraHeadOfficeSchema::Open(owner, error)) << error;
    // The order matters: the schema must exist before a till is added, and the till's account
    // before its options refer to it.
    for (int till = 1; till <= kTills; ++till) {
      ASSERT_TRUE(CTilloraHeadOfficeSchema::AddTill(owner, "S1", Terminal(till), kPassword, error))
          << error;
      Configure(till);
    }
  }

  void TearDown() override {
    std::string ignored;
    // The server is shared, and an assertion that fails between Stop and Start would leave it
    // stopped for whoever uses it next. The error is ignored because it may already be running.
    m_Pg->Start(ignored);
    CGatewaysimTest::TearDown();
  }

  static std::string Terminal(int till) { return "T" + std::to_string(till); }
  std::string Database(int till) const {
    return m_Dir.File("till" + std::to_string(till) + ".inidb");
  }
  // env -i drops the caller's environment, so the commands see only these folders and this path.
  // The space at the end separates them from the command that follows.
  std::string Environment() const {
    return "env -i HOME=" + m_Dir.File("home") +
           " XDG_DOCUMENTS_DIR=" + m_Dir.File("home/Documents") +
           " XDG_CONFIG_HOME=" + m_Dir.File("home/config") +
           " XDG_RUNTIME_DIR=" + m_Dir.File("home") + " PATH=/usr/bin:/bin ";
  }

  // The till's options, set as a chain's script sets them.
  void Configure(int till) {
    const std::string admin = Environment() + StageDir() +
                              "/bin/linux64/tillora-admin --database " + Database(till) +
                              " options set ";
    // The single quotes make the shell pass the whole connection string, spaces included, as one
    // argument.
    const std::string office =
        "'host=127.0.0.1 port=" + std::to_string(m_Pg->Port()) + " dbname=" + m_Database +
        " user=" + CTilloraHeadOfficeSchema::TillRoleName(m_Database, "S1", Terminal(till)) +
        " sslmode=disable'";
    // The password is piped to standard input and so does not appear among the arguments of the
    // admin tool.
    for (const std::string& command :
         {admin + "store-id S1", admin + "terminal-id " + Terminal(till),
          admin + "head-office " + office,
          std::string("printf '%s\\n' ") + kPassword + " | " + admin + "head-office-password"}) {
      std::string output;
      ASSERT_EQ(RunCommand(command, output), 0) << command << "\n" << output;
    }
  }

  // Without finish the driver runs until it is killed. With finish it recovers, sends what is
  // waiting and ends by itself, so the caller can wait for its exit code.
  pid_t StartDriver(int till, bool finish) {
    std::vector<std::string> arguments = {StageDir() + "/bin/linux64/tillora-paydriver",
                                          "--description",
                                          m_Server->Material().DescriptionFile(),
                                          "--ca-file",
                                          m_Server->Material().CaFile(),
                                          "--database",
                                          Database(till)};
    if (finish) {
      arguments.push_back("--recover-only");
      arguments.push_back("--send-all");
    }
    const pid_t pid = SpawnProcess(
        std::move(arguments),
        {"HOME=" + m_Dir.File("home"), "XDG_DOCUMENTS_DIR=" + m_Dir.File("home/Documents"),
         "XDG_CONFIG_HOME=" + m_Dir.File("home/config"), "PATH=/usr/bin:/bin"});
    EXPECT_NE(pid, 0);
    return pid;
  }

  CBillStates HeadOfficeBills(int till) {
    CBillStates bills;
    // The deleters close the connection and clear the result on return; the result is declared
    // later and therefore goes first.
    const std::unique_ptr<PGconn, decltype(&PQfinish)> conn(
        PQconnectdb(m_Pg->LocalConninfo(m_Database).c_str()), &PQfinish);
    const std::string sql =
        "SELECT bill_id,change_no,attributes FROM tillora_bills WHERE terminal_id='" +
        Terminal(till) + "'";
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()),
                                                               &PQclear);
    for (int row = 0; row < PQntuples(result.get()); ++row) {
      const int64_t id = std::atoll(PQgetvalue(result.get(), row, 0));
      // Uses the same "change number:attributes" form as TillBills, for example "7:3", so the two
      // maps can be compared directly.
      const std::string state =
          std::string(PQgetvalue(result.get(), row, 1)) + ":" + PQgetvalue(result.get(), row, 2);
      // A doubled id would show as a second state.
      bills[id] = bills.contains(id) ? "doubled" : state;
    }
    return bills;
  }

  CPgTestServer* m_Pg = nullptr;
  std::string m_Database;
};

}  // namespace

TEST_F(HeadOfficeKillSeriesTest, TheHeadOfficeHoldsEveryTillsBillsInTheirLatestState) {
  // Printed at the end, so that the same sequence of random choices can be set up again; the
  // timing of the processes still varies.
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(100, 900);
  std::uniform_int_distribution<int> which(1, kTills);
  // One slot more than there are tills, because tills are numbered from 1; slot 0 is not used.
  std::vector<pid_t> drivers(kTills + 1, 0);
  for (int till = 1; till <= kTills; ++till) drivers[till] = StartDriver(till, false);
  const auto start = std::chrono::steady_clock::now();
  int kills = 0, stops = 0;
  std::string error;
  // The time is checked only between rounds, so the last round may run past twelve seconds.
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(12)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    // SIGKILL cannot be caught, so the driver gets no chance to tidy up. Waiting for it makes sure
    // the old process is gone before a new one opens the same database.
    const int till = which(random);
    ::kill(drivers[till], SIGKILL);
    ::waitpid(drivers[till], nullptr, 0);
    ++kills;
    drivers[till] = StartDriver(till, false);
    // After kills 4, 8, 12 and so on the head office is down for 100 to 900 ms while all four
    // drivers keep running, so their bills have to wait in the tills.
    if (kills % 4 == 0) {
      ASSERT_TRUE(m_Pg->Stop(error)) << error;
      ++stops;
      std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
      ASSERT_TRUE(m_Pg->Start(error)) << error;
    }
  }
  // All drivers must be gone before counting, or a till could add bills while its two sides are
  // being compared.
  for (int till = 1; till <= kTills; ++till) {
    ::kill(drivers[till], SIGKILL);
    ::waitpid(drivers[till], nullptr, 0);
  }
  size_t lost = 0, doubled = 0, older = 0, extra = 0, bills = 0;
  for (int till = 1; till <= kTills; ++till) {
    // Gives the till one undisturbed run to recover and send everything; only after it exits with
    // 0 must both sides agree.
    const pid_t finish = StartDriver(till, true);
    int status = 0;
    ASSERT_EQ(::waitpid(finish, &status, 0), finish);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "till " << till << " exit " << WEXITSTATUS(status);
    const CBillStates local = TillBills(Database(till));
    // Not const, because matched bills are removed below; whatever remains is unknown to the till
    // and counts as extra.
    CBillStates office = HeadOfficeBills(till);
    bills += local.size();
    for (const auto& [id, state] : local) {
      const auto found = office.find(id);
      if (found == office.end()) {
        ++lost;
        continue;
      }
      doubled += found->second == "doubled";
      // A bill at "7:3" in the till and "6:3" at the head office counts here. Doubled ones are
      // left out, so that each bill is counted under one heading.
      older += found->second != state && found->second != "doubled";
      office.erase(found);
    }
    extra += office.size();
  }
  std::printf(
      "head office kill series: seed %u, %d kills, %d head office stops, %zu bills, %zu lost, "
      "%zu doubled, %zu older, %zu unknown\n",
      seed, kills, stops, bills, lost, doubled, older, extra);
  // Without any bills the four checks below would pass without having tested anything.
  EXPECT_GT(bills, 0u);
  EXPECT_EQ(lost, 0u);
  EXPECT_EQ(doubled, 0u);
  EXPECT_EQ(older, 0u);
  EXPECT_EQ(extra, 0u);
}
