#include "pos/till/TilloraTraining.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"
#include "gatewaysim/GatewaysimMaterial.h"
#include "gatewaysim/GatewaysimServer.h"
#include "pos/till/TilloraSimulatorMerchants.h"

#include <utility>

namespace {

// Today's and yesterday's orders stay in the simulator, so a day can still be reconciled the
// morning after; a training till left running for weeks holds no more than that.
constexpr double kKeptOrderDays = 2;
// One trainee at one till: enough for the three gateways each holding a connection, with slow
// replies beside them. Each serving thread keeps state of its own, and a dozen of them, taken in
// turn, grew the till for its first thousand trades.
constexpr int kServingThreads = 6;

// What each last digit of a payment code does at the simulator, digit by digit.
constexpr const char* kCodeOutcomes[] = {
    "Tillora.Training->0: paid at once",
    "Tillora.Training->1: the payer confirms on the phone, then it is paid",
    "Tillora.Training->2: the payer confirms on the phone, then the order is closed",
    "Tillora.Training->3: the payment code has expired",
    "Tillora.Training->4: the balance is not enough",
    "Tillora.Training->5: the result is unknown at first; the order is paid",
    "Tillora.Training->6: the gateway answers slowly; paid",
    "Tillora.Training->7: the connection drops; the order is paid",
    "Tillora.Training->8: the reply's signature is broken; the order is paid",
    "Tillora.Training->9: the bank refuses the payment",
};

}  // namespace

CTilloraTraining::CTilloraTraining(std::string stateDir) : m_StateDir(std::move(stateDir)) {}

CTilloraTraining::~CTilloraTraining() {
  // The server is null when Start was never called or could not make the folder.
  if (m_Server) m_Server->Stop();
}

std::string CTilloraTraining::DefaultStateDir() {
  return GetAppDataDir() + "/training";
}

std::string CTilloraTraining::DatabaseFileBeside(const std::string& realDatabase) {
  // The suffix goes between name and extension, so "data/bills.db" gives "data/bills_training.db"
  // and the training bills lie in their own file in the same folder.
  return CQorvFileLib::GetPathWithoutExtension(realDatabase) + "_training" +
         CQorvFileLib::ExtractFileExt(realDatabase);
}

std::string CTilloraTraining::DescriptionFile() const {
  return m_StateDir + "/" + CGatewaysimMaterial::kDescriptionFile;
}

std::string CTilloraTraining::CaFile() const {
  return m_StateDir + "/tls/ca.pem";
}

bool CTilloraTraining::Start(std::string& error) {
  if (m_Server && m_Server->IsRunning()) return true;
  if (!CQorvFileLib::ForceDirectories(m_StateDir)) {
    error = TranslateFormat("Tillora.Training->Can't make the training folder \"%s\".", m_StateDir);
    return false;
  }
  SGatewaysimOptions options;
  options.StateDir = m_StateDir;
  options.KeepDays = kKeptOrderDays;
  options.ServingThreads = kServingThreads;
  m_Server = std::make_unique<CGatewaysimServer>();
  return m_Server->Start(options, error);
}

// The options must already be loaded with the gateways. This changes and stores the records only;
// gateway objects take them over at the next ApplyOptions or LoadGateways.
bool CTilloraTraining::ConfigureGateways(COnlinePayItemsContainer& gateways,
                                         std::string& error) const {
  COptionsContainer& options = gateways.Options;
  if (!UseSimulatorMerchants(options, DescriptionFile(), error)) return false;
  // Filled in only when empty, so a choice saved in an earlier training session survives.
  if (options.PrintCopies.empty()) options.PrintCopies = "OneCopy";
  return options.Save(error);
}

// Gives the heading followed by ten lines, one for each last digit from 0 to 9, joined by CR LF.
// Each line is translated on its own.
std::string TilloraTrainingCodeTable() {
  std::string table = Translate(
      "Tillora.Training->Training takes no money. The last digit of the "
      "payment code decides what happens:");
  for (const char* outcome : kCodeOutcomes) table += "\r\n" + Translate(outcome);
  return table;
}
