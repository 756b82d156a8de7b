/*
 * Checks that a payment driver which is killed again and again loses no payment or refund and
 * books none twice. The test starts the driver as a separate process, ends it with SIGKILL after a
 * random delay, and repeats this on one database. A last recover-only run then has to close what
 * the kills left open. Only after that, with the simulator stopped, are its order file and the
 * till's bill table read and compared, with the simulator's books taken as the truth.
 */
#include "foundation/Qorvsystem.h"
#include "gateways/PayBillItem.h"
#include "gatewaysim/GatewaysimOrders.h"
#include "gatewaysim/GatewaysimServer.h"
#include "tests/data/DataTestSupport.h"
#include "tests/gatewaysim/SimulatorTestSetup.h"
#include "tests/pos/DriverSeriesFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// How many kills the series makes: TILLORA_KILLS, else a short series for every test run.
int KillCount() {
  // Text that atoi turns into 0 or less, such as "abc" or "-3", also gives the 12 of the short
  // series.
  const char* text = std::getenv("TILLORA_KILLS");
  return text && std::atoi(text) > 0 ? std::atoi(text) : 12;
}

// The state bits of the bills of each sheet number.
std::map<std::string, std::vector<uint64_t>> ReadBills(const std::string& path) {
  std::map<std::string, std::vector<uint64_t>> bills;
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  // When the open or the prepare fails the map stays empty, and Compare then counts each paid
  // order as lost rather than reporting an SQLite error.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT sheet_no, attributes FROM tbl_trade_bills", -1, &statement,
                         nullptr) == SQLITE_OK) {
    // A sheet number keeps one entry per row, so a bill written twice is still seen as two.
    while (sqlite3_step(statement) == SQLITE_ROW)
      bills[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))].push_back(
          static_cast<uint64_t>(sqlite3_column_int64(statement, 1)));
  }
  // Both calls run after a failure too: finalizing a null statement does nothing, and SQLite wants
  // the handle closed even when the open failed.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return bills;
}

// The bit is a position, not a mask: with bit 3, attributes of 8 count and attributes of 3 do not.
size_t CountWithBit(const std::vector<uint64_t>& bits, int bit) {
  size_t count = 0;
  for (const uint64_t attributes : bits) count += (attributes >> bit) & 1;
  return count;
}

// What the comparison of the simulator's books with the till's bills found.
struct SFigures {
  size_t Paid = 0;
  size_t Refunds = 0;
  // Lost and Doubled cover payments and refunds together.
  size_t Lost = 0;
  size_t Doubled = 0;
  size_t Claimed = 0;  // paid or refund bills the simulator does not hold
};

// The payment driver killed at random moments against a simulator that keeps its orders in a
// file, then recovered once more; the books must agree.
class KillSeriesTest : public CDriverSeriesTest {
 protected:
  pid_t StartDriver(bool recoverOnly) {
    std::vector<std::string> arguments = {StageDir() + "/bin/linux64/tillora-paydriver",
                                          "--description",
                                          m_Server->Material().DescriptionFile(),
                                          "--ca-file",
                                          m_Server->Material().CaFile(),
                                          "--database",
                                          Database()};
    if (recoverOnly) arguments.push_back("--recover-only");
    std::vector<std::string> environment = {
        "HOME=" + m_Dir.File("home"), "XDG_DOCUMENTS_DIR=" + m_Dir.File("home/Documents"),
        "XDG_CONFIG_HOME=" + m_Dir.File("home/config"), "PATH=/usr/bin:/bin"};
    const pid_t pid = SpawnProcess(std::move(arguments), std::move(environment));
    EXPECT_NE(pid, 0);
    return pid;
  }

  std::string Database() const { return m_Dir.File("till.inidb"); }

  SFigures Compare() {
    CGatewaysimOrderBook book(QorvSystemClock(), 2);
    std::string error;
    EXPECT_TRUE(book.AttachFile(m_StateDir + "/orders.json", error)) << error;
    auto bills = ReadBills(Database());
    SFigures figures;
    for (const char* gateway : {"Alipay", "Weixin", "Unionpay"}) {
      for (const SGatewaysimOrder& order : book.Orders(gateway)) {
        // Looking up a number the till lacks inserts an empty list, which counts as 0 bills and so
        // as lost; the erase below removes it again.
        const std::vector<uint64_t> found = bills[order.OutTradeNo];
        if (order.State == EGatewaysimOrderState::Paid) {
          ++figures.Paid;
          Tally(CountWithBit(found, kTradeStatePaid), figures);
        } else {
          // An order the simulator does not hold as paid must have no paid bill.
          figures.Claimed += CountWithBit(found, kTradeStatePaid);
        }
        // Matched numbers leave the map, so what remains after the loops are bills without a
        // counterpart.
        bills.erase(order.OutTradeNo);
        for (const SGatewaysimRefund& refund : order.Refunds) {
          // A reversal is neither counted nor erased, so a bill under its number with a paid or
          // refund bit ends up in Claimed.
          if (refund.Reversal) continue;
          ++figures.Refunds;
          Tally(CountWithBit(bills[refund.RequestNo], kTradeStateRefund), figures);
          bills.erase(refund.RequestNo);
        }
      }
    }
    for (const auto& [sheetNo, bits] : bills)
      figures.Claimed +=
          CountWithBit(bits, kTradeStatePaid) + CountWithBit(bits, kTradeStateRefund);
    return figures;
  }

  // 0 bills add one to Lost, 1 adds nothing, and 2 or more add a single one to Doubled.
  static void Tally(size_t count, SFigures& figures) {
    figures.Lost += count == 0;
    figures.Doubled += count > 1;
  }
};

}  // namespace

TEST_F(KillSeriesTest, EveryPaymentAndRefundTheSimulatorHoldsIsRecordedOnce) {
  const int kills = KillCount();
  // The seed brings back the same delays, but not the exact point at which a driver is hit.
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  const auto start = std::chrono::steady_clock::now();
  // The kill moments reach past the driver's own start, which a sanitizer build makes slow: a
  // first driver opens the till, finds nothing to recover and ends.
  const pid_t first = StartDriver(true);
  int firstStatus = 0;
  ASSERT_EQ(::waitpid(first, &firstStatus, 0), first);
  ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
  const auto startMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  // A first run of 300 ms gives delays from 20 to 1000 ms.
  std::uniform_int_distribution<int> moment(20, 700 + static_cast<int>(startMs));
  // The counter hides the function of the same name, hence ::kill in the body.
  for (int kill = 0; kill < kills; ++kill) {
    const pid_t driver = StartDriver(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    ::kill(driver, SIGKILL);
    // The killed process is reaped before the next one starts, so two drivers do not work on the
    // database at once.
    int status = 0;
    ::waitpid(driver, &status, 0);
    // A driver that ended by itself failed to start.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  }
  const pid_t recovery = StartDriver(true);
  int status = 0;
  ASSERT_EQ(::waitpid(recovery, &status, 0), recovery);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "journal rows stayed open";
  // Compare opens the order file itself, so the server is stopped before it.
  m_Server->Stop();

  const SFigures figures = Compare();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "kill series: seed %u, %d kills, %zu paid orders, %zu refunds, %zu lost, "
      "%zu doubled, %zu claimed without the gateway, %.1f s\n",
      seed, kills, figures.Paid, figures.Refunds, figures.Lost, figures.Doubled, figures.Claimed,
      seconds);
  // Without a single paid order the zero checks below would prove nothing.
  EXPECT_GT(figures.Paid, 0u);
  EXPECT_EQ(figures.Lost, 0u);
  EXPECT_EQ(figures.Doubled, 0u);
  EXPECT_EQ(figures.Claimed, 0u);
  CRawDb raw(Database());
  EXPECT_EQ(raw.Scalar("PRAGMA integrity_check"), "ok");
}
