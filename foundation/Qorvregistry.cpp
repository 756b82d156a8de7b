#include "foundation/Qorvregistry.h"

#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinidocument.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"
#include "foundation/platform/Qorvuserdirs.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

std::mutex g_PathMutex;
std::string g_StorePath;

// The store as this process last read or wrote it. It is read again whenever the file is not
// that one any more (another inode, size or modification time), and also while its modification
// time lies within a second of its reading: a change inside one tick of the file system's clock
// would leave the time as it was.
struct SStoreCache {
  std::string Path;
  CQorvIniDocument Document;
  bool Loaded = false;
  bool Settled = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
};

std::mutex g_StoreMutex;  // guards g_Store and this process's writes of the file
SStoreCache g_Store;

std::string SectionName(QorvRegistryRoot root, const std::string& keyPath) {
  const char* prefix =
      root == QorvRegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  return std::string(prefix) + "\\" + keyPath;
}

bool SameFile(const struct stat& info) {
  return g_Store.Device == info.st_dev && g_Store.Inode == info.st_ino &&
         g_Store.Size == info.st_size && g_Store.Modified.tv_sec == info.st_mtim.tv_sec &&
         g_Store.Modified.tv_nsec == info.st_mtim.tv_nsec;
}

void Remember(const std::string& path, const struct stat& info) {
  g_Store.Path = path;
  g_Store.Device = info.st_dev;
  g_Store.Inode = info.st_ino;
  g_Store.Size = info.st_size;
  g_Store.Modified = info.st_mtim;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  g_Store.Settled =
      info.st_mtim.tv_sec + 1 < std::chrono::duration_cast<std::chrono::seconds>(now).count();
  g_Store.Loaded = true;
}

// The store's file, made with its folder when missing, and private.
bool PrepareStoreFile(const std::string& path, struct stat& info) {
  if (::stat(path.c_str(), &info) != 0) {
    CQorvFileLib::ForceDirectories(CQorvFileLib::ExtractFilePathNoDelimiter(path));
    if (!CQorvFileLib::WriteFileAtomic(path, "") || ::stat(path.c_str(), &info) != 0) return false;
  }
  if ((info.st_mode & 0777) != 0600) ::chmod(path.c_str(), 0600);
  return true;
}

// The store's document; null when the file cannot be read.
CQorvIniDocument* OpenStore() {
  const std::string path = GetMachineStorePath();
  struct stat info {};
  if (!PrepareStoreFile(path, info)) return nullptr;
  if (g_Store.Loaded && g_Store.Settled && g_Store.Path == path && SameFile(info))
    return &g_Store.Document;
  g_Store.Loaded = false;
  CQorvStream stream;
  if (!stream.LoadFromFile(path)) return nullptr;
  g_Store.Document = CQorvIniDocument::Parse(stream.View());
  Remember(path, info);
  return &g_Store.Document;
}

// Writes the changed document over the file; the memory copy then reads as the file would.
bool WriteStore(const CQorvIniDocument& changed) {
  const std::string text = changed.Serialize();
  struct stat info {};
  if (!CQorvFileLib::WriteFileAtomic(g_Store.Path, text) ||
      ::stat(g_Store.Path.c_str(), &info) != 0) {
    g_Store.Loaded = false;
    return false;
  }
  g_Store.Document = CQorvIniDocument::Parse(text);
  Remember(g_Store.Path, info);
  return true;
}

bool HasSection(const CQorvIniDocument& store, const std::string& section) {
  const std::vector<std::string> sections = store.Sections();
  return std::any_of(sections.begin(), sections.end(), [&section](const std::string& name) {
    return CQorvStrings::SameTextAscii(name, section);
  });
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
  std::lock_guard lock(g_StoreMutex);
  const CQorvIniDocument* store = OpenStore();
  if (!store) return {};
  const std::string section = SectionName(root, keyPath);
  // A key is created on read, as the registry does; a key holds at least its default value.
  if (!HasSection(*store, section)) {
    CQorvIniDocument changed = *store;
    changed.Set(section, "@", "");
    WriteStore(changed);
  }
  return g_Store.Document.Get(section, valueName).value_or("");
}

bool RegistryWriteString(QorvRegistryRoot root, const std::string& keyPath,
                         const std::string& valueName, const std::string& value) {
  std::lock_guard lock(g_StoreMutex);
  const CQorvIniDocument* store = OpenStore();
  if (!store) return false;
  const std::string section = SectionName(root, keyPath);
  if (store->Get(section, valueName) == value) return true;
  CQorvIniDocument changed = *store;
  changed.Set(section, valueName, value);
  return WriteStore(changed) && g_Store.Document.Get(section, valueName) == value;
}

bool RegistryDeleteKey(QorvRegistryRoot root, const std::string& keyPath) {
  std::lock_guard lock(g_StoreMutex);
  const CQorvIniDocument* store = OpenStore();
  if (!store) return false;
  const std::string section = SectionName(root, keyPath);
  CQorvIniDocument changed = *store;
  bool erased = false;
  for (const auto& name : store->Sections())
    if (CQorvStrings::SameTextAscii(name, section) ||
        CQorvStrings::SameTextAscii(name.substr(0, section.size() + 1), section + "\\"))
      erased = changed.EraseSection(name) || erased;
  if (erased) WriteStore(changed);
  return true;
}
