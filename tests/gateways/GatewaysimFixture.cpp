/*
 * Prepares and clears away the simulator around each test: material is copied, the clock set, the
 * server started, and only then is the endpoint table switched to the copied description file.
 * Settings and key lookups go through that description file, so what a test sends matches what its
 * own server was started with.
 */
#include "tests/gateways/GatewaysimFixture.h"

#include "gateways/PayEndpoints.h"

#include <filesystem>

namespace fs = std::filesystem;

void CGatewaysimTest::SetUp() {
  m_StateDir = m_Dir.File("state");
  fs::copy(CachedGatewaysimMaterial(GATEWAYS_TEST_CACHE_DIR), m_StateDir,
           fs::copy_options::recursive);
  m_Clock.SetNow(SimulatorTestNow());
  m_Server = std::make_unique<CGatewaysimServer>();
  std::string error;
  ASSERT_TRUE(m_Server->Start(SimulatorTestOptions(m_StateDir, m_Clock), error)) << error;
  // ASSERT_TRUE leaves SetUp when the start fails, so the table is switched only for a running
  // server.
  SetEndpointTableFile(m_StateDir + "/" + CGatewaysimMaterial::kDescriptionFile);
}

void CGatewaysimTest::TearDown() {
  if (m_Server) m_Server->Stop();
  SetEndpointTableFile("");
}

CQorvHttpSettings CGatewaysimTest::HttpSettings() const {
  CQorvHttpSettings settings;
  settings.CaFile = Material("Simulator", "ca_file");
  settings.ConnectTimeoutMs = 5000;
  settings.StallTimeoutSeconds = 5;
  return settings;
}

std::string CGatewaysimTest::Material(const std::string& section, const std::string& key) const {
  return DescriptionValue(m_StateDir, section, key);
}

std::string CGatewaysimTest::MaterialFile(const std::string& section,
                                          const std::string& key) const {
  // Two steps: the description value is a path, and the file at that path is read.
  return ReadFileBytes(Material(section, key));
}
