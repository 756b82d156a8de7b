#include "pos/options/OptionsKeys.h"

#include "foundation/Qorvdigest.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvregistry.h"
#include "foundation/Qorvstrings.h"

namespace {

// The one place of the built-in options key: 13 characters of punctuation and digits.
constexpr const char* kDefaultOptionsKey = "#7;2!9@4%1&8^";
constexpr const char* kApplicationName = "Tillora";
constexpr const char* kSeedValue = "Seed";

std::string NewSeed(const IQorvClock& clock) {
  return CQorvDigest::Md5Hex(std::to_string(CQorvMath::RandomRange(-2147483647, 2147483647)) +
                             std::to_string(GetTick(clock)) +
                             CQorvStrings::FloatToText(clock.Now()));
}

}  // namespace

std::string GetOptionsKey() {
  const std::string configured =
      RegistryReadString(QorvRegistryRoot::LocalMachine, kOptionsKeyPath, kOptionsKeyValue);
  return configured.empty() ? kDefaultOptionsKey : configured;
}

std::string GetMachineSeedKeyPath() {
  static const std::string path =
      std::string("Software\\AppSeed\\") + CQorvDigest::Md5Hex(kApplicationName);
  return path;
}

std::string GetMachineSeed(const IQorvClock& clock) {
  const std::string path = GetMachineSeedKeyPath();
  const std::string seed = RegistryReadString(QorvRegistryRoot::LocalMachine, path, kSeedValue);
  if (!seed.empty()) return seed;
  RegistryWriteString(QorvRegistryRoot::LocalMachine, path, kSeedValue, NewSeed(clock));
  return RegistryReadString(QorvRegistryRoot::LocalMachine, path, kSeedValue);
}

std::string BuildMachineKey(const IQorvClock& clock) {
  const std::string seed = GetMachineSeed(clock);
  if (seed.empty()) return {};
  std::string processor;
  GetProcessorIdText(processor);
  return CQorvDigest::Md5Hex(CQorvDigest::Md5Hex(processor) + GetDiskIdText() + GetOptionsKey() +
                             seed);
}
