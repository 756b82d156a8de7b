/*
 * Sends the main window the requests of a caller program and checks the page it fills and the
 * results that go back. Most tests pass the request text straight to the window, with this
 * process's id as the caller's handle, and an inbox in the same process can collect the answers.
 * One test runs the real command-line caller as a child process instead. Results are sent by
 * worker threads, so a test settles them before it counts answers or looks for questions. The
 * result dialog holds back both the answer and a second request until it closes.
 */
#include "foundation/Qorvthread.h"
#include "foundation/platform/Qorvlocalchannel.h"
#include "pos/caller/TilloraCallerMessage.h"
#include "tests/windows/PaymentPageFixture.h"
#include "ui/controls/Qorvimagebutton.h"
#include "ui/controls/Qorvlistboxex.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A caller program in this process: it listens on its socket, named by this process's id.
class CCallerInbox {
 public:
  CCallerInbox() {
    std::string error;
    // A text that does not parse as a result fails the test here, but is still recorded, so the
    // counts include it.
    EXPECT_TRUE(m_Listener.Listen(
        kTilloraCallerChannel,
        [this](const std::string& text) {
          CTilloraResultMessage message;
          std::string ignored;
          EXPECT_TRUE(ReadResultMessage(text, message, ignored)) << text;
          Received.push_back(message);
          return 0;
        },
        error))
        << error;
  }

  // Declared before the listener and so destroyed after it, because the listener's handler writes
  // into this list.
  std::vector<CTilloraResultMessage> Received;

 private:
  QorvPlatform::CQorvChannelListener m_Listener;
};

// Builds a request whose products add up to 2 x 3.50 + 1 x 0.99 = 7.99, the amount the tests
// expect. The handle says where the answer goes, and the pay id comes back in it.
std::string TwoProducts(int64_t handle, int32_t payId, const std::string& account,
                        const std::string& sheetNo) {
  CTilloraCallerRequest request;
  request.callerHandle = handle;
  request.callerPayId = payId;
  request.payAccountName = account;
  request.subject = "Lunch";
  request.sheetNo = sheetNo;
  request.products = {{"", "", "Tea", 2, 3.5}, {"", "", "Bun", 1, 0.99}};
  return BuildCallerRequest(request);
}

class CCallerModeTest : public CPaymentPageTest {
 protected:
  // The total label is shown only for a caller's request. Being visible also needs every parent to
  // be shown, so this tells nothing while another page covers the payment page.
  bool CallerMode() const { return Find<QLabel>(m_Window, "LabelTotal")->isVisible(); }
  CQorvListBoxEx* Goods() const { return Find<CQorvListBoxEx>(m_Window, "ListBoxValue"); }
  const std::string& CurrentGateway() { return m_Simulated->Till().Gateways().CurrentGatewayName; }
  QList<CQorvImageEx*> PictureButtons(const char* layout) const {
    return Find<QWidget>(m_Window, layout)
        ->findChildren<CQorvImageEx*>("QorvImageButton", Qt::FindDirectChildrenOnly);
  }
  void TapGateway(int index) { Tap(PictureButtons("LayoutPayButtons").at(index)); }
  // Lets the workers that send results finish, and what they posted run.
  static void SettleSends() {
    // The order matters: a worker may post until it ends, so events processed before the wait
    // could miss its last one.
    WaitForLibraryThreads();
    QCoreApplication::processEvents();
  }
  void CloseResult(TFormPayFinishPrompt* result) {
    const QPointer<TFormPayFinishPrompt> watched(result);
    Press(result, Qt::Key_Escape);
    ASSERT_TRUE(WaitFreed(watched));
  }

  // This process is its own caller, so a CCallerInbox in the test receives what the window sends
  // to this handle.
  const int64_t m_Handle = ::getpid();
};

}  // namespace

TEST_F(CCallerModeTest, ARequestFillsThePageInCallerModeAndChoosesTheCallersGateway) {
  EXPECT_EQ(CurrentGateway(), "Alipay");
  EXPECT_EQ(m_Window->HandleMessage(TwoProducts(m_Handle, 41, "WEIXIN", "S-1")), 0);
  EXPECT_EQ(Edit("EditAmount")->GetValue(), "7.99");
  EXPECT_EQ(Label("LabelTotal"), "7.99");
  EXPECT_TRUE(CallerMode());
  ASSERT_EQ(Goods()->Count(), 2);
  EXPECT_EQ(Goods()->ItemEx(0)->GetText(), "Tea");
  EXPECT_EQ(Goods()->ItemEx(0)->GetDetail(), "Amount:2  Price:3.50");
  EXPECT_EQ(Goods()->ItemEx(1)->GetDetail(), "Amount:1  Price:0.99");
  EXPECT_EQ(Find<CQorvLabeledEdit>(m_Window, "EditSubject")->GetValue(), "Lunch");
  EXPECT_EQ(Edit("EditSheetNo")->GetValue(), "S-1");
  EXPECT_EQ(CurrentGateway(), "Weixin");
  EXPECT_EQ(Edit("EditAmount")->GetSelectButton()->text(), "Weixin Wallet Scan");

  // Typing an amount does not change a caller's several products.
  TypeOnKeypad("5");
  EXPECT_EQ(Goods()->ItemEx(0)->GetDetail(), "Amount:2  Price:3.50");

  // The account is free text: a Chinese phrase, small letters with an extra word, or capitals must
  // each lead to the right gateway. The first gateway is chosen again before each one, so that a
  // match left from the round before cannot pass.
  for (const char* account : {"付款方式：微信", "weixin pay", "UNIONPAY"}) {
    TapGateway(0);
    m_Window->HandleMessage(TwoProducts(m_Handle, 41, account, "S-1"));
    EXPECT_EQ(CurrentGateway(), *account == 'U' ? "Unionpay" : "Weixin") << account;
  }

  Tap(PictureButtons("LayoutKeyboard").at(0));  // "Discard"
  EXPECT_FALSE(CallerMode());
  // The caller's two products are gone, and the cashier's page has its single line again.
  EXPECT_EQ(Goods()->Count(), 1);
  EXPECT_EQ(Edit("EditAmount")->GetValue(), "");
}

TEST_F(CCallerModeTest, BadRequestsShowTheirReasonInTheAmountEditOnly) {
  // Starting away from the payment page shows which requests change pages: one that does not parse
  // leaves the bill page up, one that parses brings the payment page.
  Tap(PictureButtons("LayoutButtons").at(2));  // the local bill page
  ASSERT_TRUE(WaitUntil([&] { return !m_Window->IsRunningInBackground(); }));
  // Kept to prove at the end that no refused request replaced the cashier's sheet number.
  const std::string sheetNo = Edit("EditSheetNo")->GetValue();
  m_Window->HandleMessage("<request subject=\"x\"");
  EXPECT_NE(Edit("EditAmount")->GetValue().find("XML_ERROR"), std::string::npos)
      << Edit("EditAmount")->GetValue();
  EXPECT_TRUE(Find<QWidget>(m_Window, "LayoutBillMain")->isVisible());
  m_Window->HandleMessage("");
  EXPECT_EQ(Edit("EditAmount")->GetValue(), "Null pointer assigned.");

  // A request that parses shows the payment page with its refusal.
  m_Window->HandleMessage("<a><p model_name_spec=\"Tea\" amount=\"1\" price=\"NaN\"/></a>");
  EXPECT_TRUE(Find<QWidget>(m_Window, "LayoutPayMain")->isVisible());
  EXPECT_EQ(Edit("EditAmount")->GetValue(), "The quantity or price of \"Tea\" is invalid.");
  // The references stand for the characters 27 and 7, so the markup itself is plain text and the
  // refusal comes from the decoded subject.
  m_Window->HandleMessage("<a subject=\"&#27;p&#7;\"><p amount=\"1\" price=\"1\"/></a>");
  EXPECT_EQ(Edit("EditAmount")->GetValue(), "The request contains control characters.");
  EXPECT_FALSE(CallerMode());
  EXPECT_EQ(Goods()->Count(), 1);
  EXPECT_EQ(Edit("EditSheetNo")->GetValue(), sheetNo);
  EXPECT_TRUE(m_Dialogs.Asked.empty());
}

TEST_F(CCallerModeTest, TheCommandLineCallerGetsOneAnswerForItsPaidTrade) {
  const std::string output = m_Dir.File("answer.txt");
  // The same two products as in TwoProducts, so the amount is again 7.99, now built by the caller
  // program from its arguments.
  std::vector<std::string> arguments = {StageDir() + "/bin/linux64/tillora-call",
                                        "--account",
                                        "weixin",
                                        "--pay-id",
                                        "41",
                                        "--sheet-no",
                                        "20240305120000041",
                                        "--subject",
                                        "Lunch",
                                        "--product",
                                        "Tea",
                                        "2",
                                        "3.50",
                                        "--product",
                                        "Bun",
                                        "1",
                                        "0.99",
                                        "--timeout",
                                        "60"};
  // The pointers lead into the strings of `arguments`, which must stay alive and unchanged until
  // the spawn. The array must end with a null pointer.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to a file, so its answer can be read after it has ended
  // without a pipe to drain meanwhile.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Nothing in the test hands over this request, so the amount appearing proves that it came from
  // the child process. The wait keeps the event loop running, which the window needs to take it.
  ASSERT_TRUE(WaitUntil([&] { return Edit("EditAmount")->GetValue() == "7.99"; }, 10000));
  EXPECT_EQ(CurrentGateway(), "Weixin");
  TFormPayFinishPrompt* result = GatherAndPay(0);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetTrade().GetStatus(), CTilloraTrade::kPaid);
  CloseResult(result);
  int status = -1;
  // WNOHANG makes each poll return at once, so events go on being handled while the child waits
  // for its answer. The status holds a value only when the call returns the child's id.
  ASSERT_TRUE(WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string answer = ReadFileBytes(output);
  // The first and last place being the same means the command is not there twice. Both would also
  // be equal if it were missing, which the parsing and the command check below rule out.
  EXPECT_EQ(answer.find("refresh_pay_status"), answer.rfind("refresh_pay_status")) << answer;
  CTilloraResultMessage message;
  std::string error;
  ASSERT_TRUE(ReadResultMessage(answer, message, error)) << answer;
  EXPECT_EQ(message.command, "refresh_pay_status");
  EXPECT_EQ(message.callerPayId, 41);
  // The sheet number given on the command line comes back as the serial id, and the account name
  // below comes back as it was written.
  EXPECT_EQ(message.serialId, "20240305120000041");
  EXPECT_EQ(message.payment, 7.99);
  EXPECT_EQ(message.callerGatewayName, "Weixin");
  EXPECT_EQ(message.callerAccountName, "weixin");
  EXPECT_FALSE(message.openStringId.empty());
  // Back to the cashier's own page, out of the caller's way.
  EXPECT_FALSE(CallerMode());
  EXPECT_TRUE(WaitUntil([&] { return m_Window->isMinimized(); }));
}

TEST_F(CCallerModeTest, ARequestDuringAnOpenResultDialogWaitsAndKeepsTheTradesCaller) {
  CCallerInbox caller;
  m_Window->HandleMessage(TwoProducts(m_Handle, 1, "weixin", "20240305120000001"));
  TFormPayFinishPrompt* result = GatherAndPay(0);
  ASSERT_NE(result, nullptr);

  // The second request is accepted with 0 although it has to wait. The page and the gateway must
  // still belong to the first trade.
  EXPECT_EQ(m_Window->HandleMessage(TwoProducts(m_Handle, 2, "unionpay", "20240305120000002")), 0);
  EXPECT_EQ(Edit("EditSheetNo")->GetValue(), "20240305120000001");
  EXPECT_EQ(CurrentGateway(), "Weixin");
  CloseResult(result);
  SettleSends();
  ASSERT_EQ(caller.Received.size(), 1u);
  // The answer carries pay id 1, not 2: the trade keeps the caller it was started for, even though
  // a newer request has arrived.
  EXPECT_EQ(caller.Received[0].callerPayId, 1);
  EXPECT_EQ(caller.Received[0].serialId, "20240305120000001");
  EXPECT_EQ(caller.Received[0].callerGatewayName, "Weixin");

  // Then the waiting request has the page.
  ASSERT_TRUE(WaitUntil([&] { return Edit("EditSheetNo")->GetValue() == "20240305120000002"; }));
  EXPECT_TRUE(CallerMode());
  EXPECT_EQ(CurrentGateway(), "Unionpay");
}

TEST_F(CCallerModeTest, ShutdownClosesTheOpenDialogAsTheCashierWouldAndEndsWithoutAQuestion) {
  CCallerInbox caller;
  m_Window->HandleMessage(TwoProducts(m_Handle, 7, "", "20240305120000007"));
  TFormPayFinishPrompt* result = GatherAndPay(0);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(m_Window->HandleMessage(WindowCommandMessage("shutdown_app")), 0);
  // The window is gone from here on, so the checks below use only the dialogs, the printer and the
  // inbox.
  ASSERT_TRUE(WaitFreed(m_Window));
  EXPECT_TRUE(m_Dialogs.Asked.empty());
  // The paid trade still went its way: printed, answered, and the caller called to the front.
  EXPECT_NE(m_Simulated->Printed().find("Payment Recipet"), std::string::npos);
  SettleSends();
  // Two messages in a fixed order: the result of the trade first, then the call that brings the
  // caller to the front.
  ASSERT_EQ(caller.Received.size(), 2u);
  EXPECT_EQ(caller.Received[0].command, "refresh_pay_status");
  EXPECT_EQ(caller.Received[0].callerPayId, 7);
  EXPECT_EQ(caller.Received[1].command, "activate_app");
}

TEST_F(CCallerModeTest, ACallerThatIsGoneGetsNothingAndShowsNoBox) {
  // No socket of this handle exists.
  m_Window->HandleMessage(TwoProducts(2147483647, 3, "alipay", "20240305120000003"));
  TFormPayFinishPrompt* result = GatherAndPay(0);
  ASSERT_NE(result, nullptr);
  CloseResult(result);
  // A failed send would be reported only after its worker ran, so the check for questions has to
  // come after this.
  SettleSends();
  EXPECT_TRUE(m_Dialogs.Asked.empty());
  EXPECT_FALSE(CallerMode());
}
