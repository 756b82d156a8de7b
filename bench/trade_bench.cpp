// A whole trade without a window, against the loopback gateway simulator (HTTPS on 127.0.0.1):
// the payment request, the bill recorded, marked paid, and the receipt's bytes sent to a
// printer on a pseudo-terminal. The argument is the gateway: 0 Alipay, 1 Weixin, 2 Unionpay.
#include "bench/BenchSupport.h"
#include "foundation/Qorvregistry.h"
#include "gatewaysim/GatewaysimMaterial.h"
#include "gatewaysim/GatewaysimServer.h"
#include "pos/till/TilloraSimulatorMerchants.h"
#include "pos/till/TilloraTill.h"
#include "pos/trade/TilloraPaymentPage.h"
#include "pos/trade/TilloraTrade.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr const char* kGateways[] = {"Alipay", "Weixin", "Unionpay"};
constexpr int kCom3Index = 4;  // LPT1, LPT2, COM1, COM2, COM3

// A pseudo-terminal whose master side is read and thrown away, as a printer takes its bytes.
class CDrainedPrinter {
 public:
  CDrainedPrinter() : m_Master(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (m_Master < 0 || ::grantpt(m_Master) != 0 || ::unlockpt(m_Master) != 0) return;
    m_SlavePath = ::ptsname(m_Master);
    m_Reader = std::thread([this] {
      char buffer[4096];
      pollfd ready{m_Master, POLLIN, 0};
      while (!m_Stop) {
        if (::poll(&ready, 1, 50) > 0 && ::read(m_Master, buffer, sizeof buffer) > 0) continue;
      }
    });
  }
  ~CDrainedPrinter() {
    m_Stop = true;
    if (m_Reader.joinable()) m_Reader.join();
    if (m_Master >= 0) ::close(m_Master);
  }
  CDrainedPrinter(const CDrainedPrinter&) = delete;
  CDrainedPrinter& operator=(const CDrainedPrinter&) = delete;

  const std::string& SlavePath() const { return m_SlavePath; }

 private:
  int m_Master;
  std::string m_SlavePath;
  std::atomic<bool> m_Stop{false};
  std::thread m_Reader;
};

void BM_PaidTrade(benchmark::State& state) {
  CBenchDir dir;
  CDrainedPrinter printer;
  SetMachineStorePath(dir.File("machine.store"));
  CGatewaysimServer simulator;
  SGatewaysimOptions options;
  options.StateDir = dir.File("simulator");
  options.PersistOrders = false;
  std::string error;
  if (!simulator.Start(options, error)) return state.SkipWithError(error.c_str());
  const std::string description = options.StateDir + "/" + CGatewaysimMaterial::kDescriptionFile;
  CTilloraTillSettings settings;
  settings.DatabaseFile = dir.File("till.inidb");
  settings.ProbeLibraryFile = TILLORA_QUILLET;
  settings.EndpointTableFile = description;
  settings.Http.CaFile = options.StateDir + "/tls/ca.pem";
  CQorvVclDelegate probe;
  CTilloraTill till(settings, QorvSystemClock(), probe);
  if (!till.Open(error)) return state.SkipWithError(error.c_str());
  COnlinePayItemsContainer& gateways = till.Gateways();
  gateways.LoadGateways();
  if (!UseSimulatorMerchants(gateways.Options, description, error))
    return state.SkipWithError(error.c_str());
  gateways.Options.PrinterPortIndex = kCom3Index;
  gateways.Options.SerialSettings.PortMap.SetDevicePath("COM3", printer.SlavePath());
  gateways.Options.PrintCopies = "OneCopy";
  if (!gateways.Options.Save(error)) return state.SkipWithError(error.c_str());
  gateways.LoadGateways();
  gateways.CurrentGatewayName = kGateways[state.range(0)];
  CTilloraPaymentPage page(till);
  page.ResetGoods();
  page.AmountChanged("12.50");
  const std::string base = page.NewSheetNo().substr(0, 10);
  int64_t trades = 0;
  for (auto _ : state) {
    page.PrepareGateway("Latte", base + std::to_string(1000000 + trades++));
    CTilloraTrade trade(till, *till.Gateways().CurrentGateway());
    std::vector<std::string> messages;
    if (!trade.Pay("134567890123456780", error) || !trade.Record(error) ||
        (trade.RunPaidActions(messages), !messages.empty()))
      return state.SkipWithError((error + (messages.empty() ? "" : messages.front())).c_str());
  }
  state.SetItemsProcessed(trades);
  SetMachineStorePath("");
}

}  // namespace

BENCHMARK(BM_PaidTrade)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  return RunBenchmarks(argc, argv);
}
