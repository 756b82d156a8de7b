/*
 * Supplies the shared starting point for simulator tests: material kept in a cache folder named
 * after its version, a reader for its description file, a fixed moment for the clock, and options.
 * A test gets the folder from CachedGatewaysimMaterial and can pass it on as the state folder to
 * the other functions.
 */
#include "tests/gatewaysim/SimulatorTestSetup.h"

#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvinifile.h"
#include "gatewaysim/GatewaysimMaterial.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

std::string CachedGatewaysimMaterial(const std::string& cacheRoot) {
  const fs::path root = fs::path(cacheRoot) / ("v" + std::to_string(kGatewaysimMaterialVersion));
  // The description file stands for the whole folder: it appears under this name only through the
  // rename below, together with everything else.
  if (fs::exists(root / CGatewaysimMaterial::kDescriptionFile)) return root.string();
  // Made beside the cache and renamed into place, so that test processes running at the same
  // time never see half of it; the loser of a race throws its copy away.
  const fs::path fresh = root.string() + ".tmp" + std::to_string(::getpid());
  // Process ids are reused, so a run that died earlier may have left a folder of this very name.
  fs::remove_all(fresh);
  CGatewaysimMaterial material;
  std::string error;
  if (!material.Open(fresh.string(), error)) throw std::runtime_error(error);
  std::error_code failure;
  fs::create_directories(root.parent_path(), failure);
  // Renaming onto a folder that is not empty fails; that is how a slower process learns it lost,
  // and the folder already there stays.
  fs::rename(fresh, root, failure);
  if (failure) fs::remove_all(fresh, failure);
  return root.string();
}

std::string DescriptionValue(const std::string& stateDir, const std::string& section,
                             const std::string& key) {
  CQorvIniFile ini;
  std::string error;
  if (!ini.Open(stateDir + "/" + CGatewaysimMaterial::kDescriptionFile, false, error)) return {};
  return ini.ReadString(section, key, "");
}

double SimulatorTestNow() {
  double now = 0;
  CQorvAppUtil::EncodeDateTime(2024, 3, 5, 10, 0, 0, 0, now);
  return now;
}

SGatewaysimOptions SimulatorTestOptions(const std::string& stateDir, const IQorvClock& clock) {
  SGatewaysimOptions options;
  options.StateDir = stateDir;
  options.PersistOrders = false;
  options.WaitingQueries = 2;
  options.SlowReplyMs = kSimulatorSlowReplyMs;
  options.KeepAliveSeconds = 1;
  // Only the address is stored, so the clock must outlive these options.
  options.Clock = &clock;
  return options;
}
