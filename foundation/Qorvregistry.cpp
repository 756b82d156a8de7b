#include "foundation/Qorvregistry.h"

#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinifile.h"
#include "foundation/Qorvstrings.h"
#include "foundation/platform/Qorvuserdirs.h"

#include <sys/stat.h>

#include <mutex>

namespace {

std::mutex g_PathMutex;
std::string g_StorePath;

std::string SectionName(QorvRegistryRoot root, const std::string& keyPath) {
  const char* prefix =
      root == QorvRegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  return std::string(prefix) + "\\" + keyPath;
}

// Opens the store, creating its folder and a private file when they are missing.
bool OpenStore(CQorvIniFile& store) {
  const std::string path = GetMachineStorePath();
  CQorvFileLib::ForceDirectories(CQorvFileLib::ExtractFilePathNoDelimiter(path));
  std::string error;
  if (!store.Open(path, true, error)) return false;
  if (!CQorvFileLib::FileExists(path) && !CQorvFileLib::WriteFileAtomic(path, "")) return false;
  ::chmod(path.c_str(), 0600);
  return true;
}

}  // namespace

std::string GetMachineStorePath() {
  std::lock_guard lock(g_PathMutex);
  if (!g_StorePath.empty()) return g_StorePath;
  if (const char* configured = std::getenv("TILLORA_MACHINE_STORE"); configured && *configured)
    return configured;
  return QorvPlatform::GetConfigDir() + "/Quendal/machine.store";
}

void SetMachineStorePath(const std::string& path) {
  std::lock_guard lock(g_PathMutex);
  g_StorePath = path;
}

std::string RegistryReadString(QorvRegistryRoot root, const std::string& keyPath,
                               const std::string& valueName) {
  CQorvIniFile store;
  if (!OpenStore(store)) return {};
  const std::string section = SectionName(root, keyPath);
  std::vector<std::string> sections;
  store.ReadSections(sections);
  bool exists = false;
  for (const auto& name : sections) exists = exists || CQorvStrings::SameTextAscii(name, section);
  // A key is created on read, as the registry does; a key holds at least its default value.
  if (!exists) store.WriteString(section, "@", "");
  return store.ReadString(section, valueName, "");
}

bool RegistryWriteString(QorvRegistryRoot root, const std::string& keyPath,
                         const std::string& valueName, const std::string& value) {
  CQorvIniFile store;
  if (!OpenStore(store)) return false;
  store.WriteString(SectionName(root, keyPath), valueName, value);
  return store.ReadString(SectionName(root, keyPath), valueName, "") == value;
}

bool RegistryDeleteKey(QorvRegistryRoot root, const std::string& keyPath) {
  CQorvIniFile store;
  if (!OpenStore(store)) return false;
  const std::string section = SectionName(root, keyPath);
  std::vector<std::string> sections;
  store.ReadSections(sections);
  for (const auto& name : sections)
    if (CQorvStrings::SameTextAscii(name, section) ||
        CQorvStrings::SameTextAscii(name.substr(0, section.size() + 1), section + "\\"))
      store.EraseSection(name);
  return true;
}
