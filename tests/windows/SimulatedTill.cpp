#include "tests/windows/SimulatedTill.h"

#include "foundation/Qorvregistry.h"
#include "gatewaysim/GatewaysimMaterial.h"
#include "pos/till/TilloraSimulatorMerchants.h"
#include "tests/gatewaysim/SimulatorTestSetup.h"
#include "tests/printing/ReceiptFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int kCom3Index = 4;  // LPT1, LPT2, COM1, COM2, COM3

}  // namespace

CSimulatedTill::CSimulatedTill(const IQorvClock& clock, const SGatewaysimFaults& faults) {
  const std::string stateDir = m_Dir.File("state");
  std::filesystem::copy(CachedGatewaysimMaterial(UI_TEST_CACHE_DIR), stateDir,
                        std::filesystem::copy_options::recursive);
  SGatewaysimOptions options = SimulatorTestOptions(stateDir, clock);
  options.Faults = faults;
  m_Server = std::make_unique<CGatewaysimServer>();
  std::string error;
  EXPECT_TRUE(m_Server->Start(options, error)) << error;
  SetMachineStorePath(m_Dir.File("machine.store"));

  const std::string description = stateDir + "/" + CGatewaysimMaterial::kDescriptionFile;
  CTilloraTillSettings settings;
  settings.DatabaseFile = m_Dir.File("till.inidb");
  settings.ProbeLibraryFile = StageDir() + "/bin/linux64/libquillet.so";
  settings.EndpointTableFile = description;
  settings.Http.CaFile = DescriptionValue(stateDir, "Simulator", "ca_file");
  m_Till = std::make_unique<CTilloraTill>(settings, clock, m_Probe);
  EXPECT_TRUE(m_Till->Open(error)) << error;
  COnlinePayItemsContainer& gateways = m_Till->Gateways();
  gateways.LoadGateways();
  EXPECT_TRUE(UseSimulatorMerchants(gateways.Options, description, error)) << error;
  gateways.Options.PrinterPortIndex = kCom3Index;
  gateways.Options.SerialSettings.PortMap.SetDevicePath("COM3", m_Printer.SlavePath());
  gateways.Options.PrinterSettings = ReceiptModel();
  gateways.Options.PrintCopies = "OneCopy";
  EXPECT_TRUE(gateways.Options.Save(error)) << error;
}

CSimulatedTill::~CSimulatedTill() {
  m_Till.reset();
  m_Server->Stop();
  SetMachineStorePath("");
}
