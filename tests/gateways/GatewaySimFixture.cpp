#include "tests/gateways/GatewaySimFixture.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvinifile.h"
#include "gateways/PayEndpoints.h"
#include "tests/tools/gatewaysim/MaterialCache.h"

#include <filesystem>

namespace fs = std::filesystem;

double CGatewaySimTest::FixedNow() {
  double now = 0;
  CQorvAppUtil::EncodeDateTime(2024, 3, 5, 10, 0, 0, 0, now);
  return now;
}

void CGatewaySimTest::SetUp() {
  m_StateDir = m_Dir.File("state");
  fs::copy(CachedGatewaySimMaterial(GATEWAYS_TEST_CACHE_DIR), m_StateDir,
           fs::copy_options::recursive);
  m_Clock.SetNow(FixedNow());
  m_Server = std::make_unique<CGatewaySimServer>();
  SGatewaySimOptions options;
  options.StateDir = m_StateDir;
  options.PersistOrders = false;
  options.WaitingQueries = 2;
  options.SlowReplyMs = kSlowReplyMs;
  options.KeepAliveSeconds = 1;
  options.Clock = &m_Clock;
  std::string error;
  ASSERT_TRUE(m_Server->Start(options, error)) << error;
  SetEndpointTableFile(m_StateDir + "/" + CGatewaySimMaterial::kDescriptionFile);
}

void CGatewaySimTest::TearDown() {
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
  CQorvIniFile ini;
  std::string error;
  if (!ini.Open(m_StateDir + "/" + CGatewaySimMaterial::kDescriptionFile, false, error)) return {};
  return ini.ReadString(section, key, "");
}

std::string CGatewaySimTest::MaterialFile(const std::string& section,
                                          const std::string& key) const {
  return ReadFileBytes(Material(section, key));
}

std::string CGatewaySimTest::PaymentCode(int digit) {
  return "13456789012345678" + std::to_string(digit % 10);
}
