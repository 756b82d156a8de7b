#include "tests/gateways/GatewaySimFixture.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvinifile.h"
#include "gateways/PayEndpoints.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Made once per build tree beside the cache and renamed into place, so that test processes
// running at the same time never see half of it.
std::string CachedMaterialDir() {
  static const std::string dir = [] {
    const fs::path root =
        fs::path(GATEWAYS_TEST_CACHE_DIR) / ("v" + std::to_string(kGatewaySimMaterialVersion));
    if (fs::exists(root / CGatewaySimMaterial::kDescriptionFile)) return root.string();
    const fs::path fresh = root.string() + ".tmp" + std::to_string(::getpid());
    fs::remove_all(fresh);
    CGatewaySimMaterial material;
    std::string error;
    if (!material.Open(fresh.string(), error)) throw std::runtime_error(error);
    std::error_code failure;
    fs::create_directories(root.parent_path(), failure);
    fs::rename(fresh, root, failure);
    if (failure) fs::remove_all(fresh, failure);
    return root.string();
  }();
  return dir;
}

}  // namespace

double CGatewaySimTest::FixedNow() {
  double now = 0;
  CQorvAppUtil::EncodeDateTime(2024, 3, 5, 10, 0, 0, 0, now);
  return now;
}

void CGatewaySimTest::SetUp() {
  m_StateDir = m_Dir.File("state");
  fs::copy(CachedMaterialDir(), m_StateDir, fs::copy_options::recursive);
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
