/*
 * Runs a simulator for each test on its own copy of the cached material. SetUp copies the
 * material, sets the shared clock, starts the server on the copy and last points the endpoint
 * table at the copy's description file. The lookup helpers read that same copy, so they work only
 * after SetUp has filled the state directory.
 */
#include "tests/gateways/GatewaySimFixture.h"

#include "gateways/PayEndpoints.h"

#include <filesystem>

namespace fs = std::filesystem;

void CGatewaySimTest::SetUp() {
  m_StateDir = m_Dir.File("state");
  fs::copy(CachedGatewaySimMaterial(GATEWAYS_TEST_CACHE_DIR), m_StateDir,
           fs::copy_options::recursive);
  m_Clock.SetNow(SimulatorTestNow());
  m_Server = std::make_unique<CGatewaySimServer>();
  std::string error;
  ASSERT_TRUE(m_Server->Start(SimulatorTestOptions(m_StateDir, m_Clock), error)) << error;
  SetEndpointTableFile(m_StateDir + "/" + CGatewaySimMaterial::kDescriptionFile);
}

void CGatewaySimTest::TearDown() {
  // A throw from the copy in SetUp leaves the pointer null, and googletest still runs TearDown.
  if (m_Server) m_Server->Stop();
  SetEndpointTableFile("");
}

CQorvHttpSettings CGatewaySimTest::HttpSettings() const {
  CQorvHttpSettings settings;
  settings.CaFile = Material("Simulator", "ca_file");
  settings.ConnectTimeoutMs = 5000;
  settings.StallTimeoutSeconds = 5;
  return settings;
}

std::string CGatewaySimTest::Material(const std::string& section, const std::string& key) const {
  return DescriptionValue(m_StateDir, section, key);
}

std::string CGatewaySimTest::MaterialFile(const std::string& section,
                                          const std::string& key) const {
  return ReadFileBytes(Material(section, key));
}

// Seventeen fixed digits and one chosen digit make 18: both 3 and 13 end the code in 3. The digit
// must not be negative, as % would keep its sign.
std::string CGatewaySimTest::PaymentCode(int digit) {
  return "13456789012345678" + std::to_string(digit % 10);
}
