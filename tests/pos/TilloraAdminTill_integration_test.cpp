/*
 * Runs tillora-admin as a separate process on a training till in a private home folder and checks
 * the exit codes, output and error text of its reconcile, close and reports commands. SetUp first
 * opens the same till inside the test process and stores one paid bill of yesterday that the
 * gateway does not know; this bill is the single mismatch both tests expect. That till object is
 * destroyed when SetUp ends, before the program opens the same files.
 */
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvsystem.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/till/TilloraTill.h"
#include "secnet/Qorvjson.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// What one run of the program left.
struct SRun {
  // Stays -1 when the process did not start or was ended by a signal, so it equals none of the
  // expected codes.
  int Exit = -1;
  std::string Out;
  std::string Err;
};

// tillora-admin on a training till of its own home folder: the simulator runs in each process
// on the training state of that home, as in the till.
class CAdminTillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Times count in days and the whole part is the date, so a clock of 45000.75 gives 44999,
    // yesterday at midnight.
    m_Yesterday = std::floor(QorvSystemClock().Now()) - 1;
    // A bill of yesterday the gateway never saw, made by a training till of the same home.
    CTilloraTillSettings settings;
    settings.DatabaseFile = Database();
    settings.Training = true;
    // Has to be the folder the program arrives at from the home and documents variables set in
    // Admin(); otherwise the two would work on different simulator states.
    settings.TrainingStateDir = m_Home.File("Documents/Quendal/Tillora/training");
    settings.ProbeLibraryFile = StageDir() + "/bin/linux64/libquillet.so";
    CTilloraTill till(settings);
    std::string error;
    ASSERT_TRUE(till.Open(error)) << error;
    ASSERT_EQ(till.Gateways().LoadGateways(), "");
    CPayBillItem bill;
    till.Gateways().FindGateway("Alipay")->FillBillIdentity(bill);
    bill.SheetNo = "20990101120000001";
    // Half a day after midnight is noon, well away from both edges of the day.
    bill.TradeTime = m_Yesterday + 0.5;
    // The reconcile answer reports this amount in fen, so 5 becomes local_fen 500.
    bill.Total = bill.Payment = bill.Income = 5;
    bill.SetAttribute(kTradeStatePaid, true);
    ASSERT_TRUE(till.Bills().InsertBill(bill, error)) << error;
  }

  std::string Database() const { return m_Home.File("till.inidb"); }

  // Runs the program once and waits for it without a time limit. Each word is put in single quotes
  // and so must not contain one; the paths are not quoted and must be free of spaces.
  SRun Admin(const std::vector<std::string>& words) {
    std::string command =
        "exec " + StageDir() + "/bin/linux64/tillora-admin --training --database " + Database();
    for (const std::string& word : words) command += " '" + word + "'";
    command += " >" + m_Home.File("out") + " 2>" + m_Home.File("err");
    const pid_t pid =
        SpawnProcess({"/bin/sh", "-c", command},
                     {"HOME=" + m_Home.Path(), "XDG_DOCUMENTS_DIR=" + m_Home.File("Documents"),
                      "XDG_CONFIG_HOME=" + m_Home.File("config"),
                      "XDG_RUNTIME_DIR=" + m_Home.Path(), "PATH=/usr/bin:/bin"});
    SRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      run.Exit = WEXITSTATUS(status);
    // Read only after the process has ended. The redirections truncate both files on every run, so
    // the text belongs to this run alone.
    run.Out = ReadFileBytes(m_Home.File("out"));
    run.Err = ReadFileBytes(m_Home.File("err"));
    return run;
  }

  // The offset counts from yesterday: Day(0) is yesterday and Day(1) is today.
  std::string Day(double offset) const {
    return CQorvAppUtil::FormatDateTime("yyyy-mm-dd", m_Yesterday + offset);
  }

  CTempDir m_Home;
  double m_Yesterday = 0;
};

}  // namespace

TEST_F(CAdminTillTest, ReconcileAnswersWithItsExitCodeAndJson) {
  struct SCase {
    std::vector<std::string> Words;
    int Exit;
    std::string Json;  // the whole standard output; empty where the run fails
  };
  const std::string yesterday = Day(0);
  // For reconcile, exit 0 means no mismatch, 1 means mismatches were found and 2 means it could
  // not be done. The stored bill belongs to Alipay, so Weixin has no local rows for the same day.
  const std::vector<SCase> cases = {
      {{"reconcile", "--gateway", "Alipay", "--day", yesterday, "--json"},
       1,
       "{\"gateway\":\"Alipay\",\"day\":\"" + yesterday +
           "\",\"statement_rows\":0,\"local_rows\":1,\"matched\":0,\"fees_fen\":0,"
           "\"mismatches\":[{\"category\":\"missing_in_statement\",\"sheet_no\":"
           "\"20990101120000001\",\"online_trade_no\":\"\",\"local_fen\":500,\"statement_fen\":"
           "null}]}\n"},
      {{"reconcile", "--gateway", "Weixin", "--day", yesterday, "--json"},
       0,
       "{\"gateway\":\"Weixin\",\"day\":\"" + yesterday +
           "\",\"statement_rows\":0,\"local_rows\":0,\"matched\":0,\"fees_fen\":0,"
           "\"mismatches\":[]}\n"},
      // The day is not over: its statement cannot be had yet.
      {{"reconcile", "--gateway", "Alipay", "--day", Day(1), "--json"}, 2, ""},
      {{"reconcile", "--gateway", "Paypal", "--day", yesterday}, 2, ""},
      {{"reconcile", "--gateway", "Alipay", "--day", "yesterday"}, 2, ""},
  };
  for (const SCase& test : cases) {
    const SRun run = Admin(test.Words);
    // Words 2 and 4 are the gateway and the day, which name the failing case; a new case must keep
    // at least five words in this order.
    EXPECT_EQ(run.Exit, test.Exit) << test.Words[2] << " " << test.Words[4] << "\n" << run.Err;
    EXPECT_EQ(run.Out, test.Json) << test.Words[2] << " " << test.Words[4];
    if (test.Exit == 2) {
      EXPECT_FALSE(run.Err.empty());
    }
  }
}

TEST_F(CAdminTillTest, CloseStoresNumberedReportsThatReprintAsStored) {
  // Unlike reconcile, close exits 0 although its report holds a mismatch.
  const SRun closed = Admin({"close", "--day", Day(0), "--json"});
  ASSERT_EQ(closed.Exit, 0) << closed.Err;
  CQorvJson json;
  std::string error;
  ASSERT_TRUE(json.ParseUtf8(closed.Out, error)) << error << closed.Out;
  EXPECT_EQ(json.Root()["number"], 1);
  EXPECT_EQ(json.Root()["day"], Day(0));
  EXPECT_EQ(json.Root()["mismatches"].size(), 1u);
  EXPECT_EQ(json.Root()["mismatches"][0]["category"], "missing_in_statement");
  const std::vector<std::string> lines = json.Root()["lines"];
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Reconciliation: 1 mismatches"), lines.end());

  // A day can be closed once; the second attempt is refused and names the report that exists.
  const SRun again = Admin({"close", "--day", Day(0)});
  EXPECT_EQ(again.Exit, 1);
  EXPECT_NE(again.Err.find("is closed already (report 1)"), std::string::npos) << again.Err;
  // Without --day a day other than the closed one is taken. The refused attempt used up no number,
  // so this is report 2.
  const SRun today = Admin({"close"});
  EXPECT_EQ(today.Exit, 0) << today.Err;
  EXPECT_EQ(today.Out.substr(0, today.Out.find('\n')), "Day report No. 2");

  const SRun list = Admin({"reports", "list"});
  EXPECT_EQ(list.Exit, 0) << list.Err;
  // The search starts at position 2, past the tab that follows the number, so the piece compared
  // is "1", a tab and the date.
  EXPECT_EQ(list.Out.substr(0, list.Out.find('\t', 2)), "1\t" + Day(0));
  EXPECT_EQ(std::count(list.Out.begin(), list.Out.end(), '\n'), 2);

  const SRun reprint = Admin({"reports", "print", "1"});
  EXPECT_EQ(reprint.Exit, 0) << reprint.Err;
  std::string expected = "Day report No. 1\n*** REPRINT ***\n";
  // The title and the two reprint marks are not among the stored lines, and an empty stored line
  // prints as eight dashes.
  for (const std::string& line : lines) expected += (line.empty() ? "--------" : line) + "\n";
  EXPECT_EQ(reprint.Out, expected + "*** REPRINT ***\n");
  EXPECT_EQ(Admin({"reports", "print", "9"}).Exit, 1);
}
