// tillora-paydriver: takes payments and refunds at the gateway simulator without a window, as
// the till's flows take them, until it is killed; each start first recovers what the last one
// left open in the payment journal. The kill tests run it.

#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvstrings.h"
#include "pos/headoffice/TilloraOutbox.h"
#include "pos/refund/TilloraRefund.h"
#include "pos/till/TilloraSimulatorMerchants.h"
#include "pos/till/TilloraTill.h"
#include "pos/trade/TilloraPaymentPage.h"
#include "pos/trade/TilloraRecovery.h"
#include "pos/trade/TilloraTrade.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: tillora-paydriver --description FILE --ca-file FILE --database FILE [--trades N]\n"
    "                         [--recover-only] [--send-all]\n"
    "\n"
    "Recovers the open rows of the payment journal in the database, then takes trades at the\n"
    "simulator the description file names (paid at once, paid after confirming, never paid;\n"
    "a part of every other paid trade refunded) until N trades are done or it is killed.\n"
    "With --recover-only it recovers until no row is open, then ends (exit code 3 when rows\n"
    "stay open). With --send-all it then waits until the head office the options name has every\n"
    "bill (exit code 4 when bills stay queued).\n";

constexpr const char* kGateways[] = {"Alipay", "Weixin", "Unionpay"};
// The simulator's outcomes by the last digit of the payment code.
constexpr int kOutcomes[] = {0, 1, 0, 2};

struct SDriverOptions {
  std::string Description;
  std::string CaFile;
  std::string Database;
  int Trades = -1;  // -1: until killed
  bool RecoverOnly = false;
  bool SendAll = false;
};

bool ParseArguments(int argc, char** argv, SDriverOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const bool hasValue = i + 1 < argc;
    int64_t trades = 0;
    if (name == "--recover-only") {
      options.RecoverOnly = true;
    } else if (name == "--send-all") {
      options.SendAll = true;
    } else if (name == "--description" && hasValue) {
      options.Description = argv[++i];
    } else if (name == "--ca-file" && hasValue) {
      options.CaFile = argv[++i];
    } else if (name == "--database" && hasValue) {
      options.Database = argv[++i];
    } else if (name == "--trades" && hasValue && CQorvStrings::TryParseInt64(argv[++i], trades)) {
      options.Trades = static_cast<int>(trades);
    } else {
      return false;
    }
  }
  return !options.Description.empty() && !options.CaFile.empty() && !options.Database.empty();
}

// Polling waits in short steps: the simulator moves a waiting order on after a few queries.
void ShortSleep(unsigned milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 20u)));
}

// Sheet numbers are the clock's milliseconds: waiting one out keeps every number new.
std::string NewSheetNo(const COnlinePay& gateway) {
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return gateway.NewSheetNo();
}

bool OpenTill(CTilloraTill& till, const std::string& description, std::string& error) {
  if (!till.Open(error)) return false;
  COnlinePayItemsContainer& gateways = till.Gateways();
  gateways.LoadGateways();
  if (!UseSimulatorMerchants(gateways.Options, description, error)) return false;
  gateways.Options.PrintCopies = "NoCopy";
  if (!gateways.Options.Save(error)) return false;
  gateways.LoadGateways();
  return true;
}

bool Poll(CTilloraTrade& trade) {
  bool delivered = false;
  trade.StartPolling([&delivered] { delivered = true; });
  for (int i = 0; i < 3000 && !delivered; ++i) QorvMainLoop().ProcessEvents(10);
  return delivered;
}

void RefundPart(CTilloraTill& till, COnlinePay& gateway, const std::string& sheetNo) {
  CTilloraRefund refund(till, gateway);
  std::string message;
  std::vector<std::string> notes;
  if (refund.Open(sheetNo, message))
    refund.Refund("Kill series", NewSheetNo(gateway), "1.00", message, notes);
}

void RunTrade(CTilloraTill& till, int index) {
  till.Gateways().CurrentGatewayName = kGateways[index % 3];
  CTilloraPaymentPage page(till);
  page.ResetGoods();
  page.AmountChanged("12.50");
  COnlinePay* gateway = till.Gateways().CurrentGateway();
  if (!gateway) return;
  const std::string sheetNo = NewSheetNo(*gateway);
  if (!page.PrepareGateway("Kill series", sheetNo)) return;
  CTilloraTrade trade(till, *gateway, ShortSleep);
  std::string error;
  const std::string code = "13456789012345678" + std::to_string(kOutcomes[index % 4]);
  if (!trade.Pay(code, error)) return;
  trade.Record(error);
  if (trade.GetStatus() != CTilloraTrade::kPaid && !Poll(trade)) return;
  std::vector<std::string> messages;
  if (!trade.Close(messages, error)) return;
  if (trade.GetStatus() == CTilloraTrade::kPaid && index % 2 == 0)
    RefundPart(till, *gateway, sheetNo);
}

void Recover(CTilloraTill& till) {
  CTilloraRecovery recovery(till);
  std::vector<std::string> notices;
  recovery.Run(notices);
  for (const std::string& notice : notices) std::fprintf(stderr, "%s\n", notice.c_str());
}

// Recovers until no journal row is open; false when rows stay open.
bool RecoverAll(CTilloraTill& till) {
  CTilloraRecovery recovery(till);
  for (int run = 0; run < 20 && recovery.IsNeeded(); ++run) {
    Recover(till);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return !recovery.IsNeeded();
}

// Waits until the outbox is empty: every bill is committed at the head office.
bool SendAll(CTilloraTill& till) {
  for (int wait = 0; wait < 600; ++wait) {
    int64_t waiting = 0;
    double since = 0;
    std::string error;
    if (CTilloraOutbox(till.IniDb().GetSession()).Waiting(waiting, since, error) && waiting == 0)
      return true;
    till.WakeHeadOffice();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QorvLibraryStartup();
  SDriverOptions options;
  if (!ParseArguments(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  CTilloraTillSettings settings;
  settings.DatabaseFile = options.Database;
  settings.EndpointTableFile = options.Description;
  settings.Http.CaFile = options.CaFile;
  // The kill tests stop the head office for moments: the sender tries again soon.
  settings.HeadOffice.FirstPauseMs = 100;
  settings.HeadOffice.MaxPauseMs = 500;
  settings.HeadOffice.IdlePollMs = 100;
  settings.HeadOfficeConnectTimeout = 2;
  CTilloraTill till(settings);
  std::string error;
  if (!OpenTill(till, options.Description, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (options.RecoverOnly) {
    if (!RecoverAll(till)) return 3;
    return !options.SendAll || SendAll(till) ? 0 : 4;
  }
  Recover(till);
  for (int index = 0; options.Trades < 0 || index < options.Trades; ++index) RunTrade(till, index);
  return 0;
}
