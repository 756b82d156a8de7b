#include "foundation/Qorvmodule.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvlocale.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

struct CLoadedModules {
  std::mutex Mutex;
  std::map<std::string, const void*> Tables;  // guarded by Mutex
};

CLoadedModules& Loaded() {
  static CLoadedModules modules;
  return modules;
}

// False with the reason when the file cannot be loaded; else the table its entry returns (null
// without one). A module stays loaded for the rest of the process: its functions may be in use
// anywhere.
bool Load(const char* fileName, const void*& table, std::string& error) {
  void* module = ::dlopen((GetAppDir() + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) module = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = ::dlerror();
    error = TranslateFormat("CQorvModule->The program part %s cannot be loaded: %s", fileName,
                            reason ? reason : "");
    return false;
  }
  using CEntry = const void* (*)();
  const auto entry = reinterpret_cast<CEntry>(::dlsym(module, "QorvModuleEntry"));
  table = entry ? entry() : nullptr;
  return true;
}

}  // namespace

const void* QorvLoadModule(const char* fileName, std::size_t tableSize, std::string& error) {
  CLoadedModules& modules = Loaded();
  const std::lock_guard guard(modules.Mutex);
  auto found = modules.Tables.find(fileName);
  if (found == modules.Tables.end()) {
    const void* table = nullptr;
    if (!Load(fileName, table, error)) return nullptr;
    found = modules.Tables.emplace(fileName, table).first;
  }
  // A module of another build would hand out functions of another shape.
  if (!found->second || *static_cast<const std::size_t*>(found->second) != tableSize) {
    error = TranslateFormat("CQorvModule->The program part %s does not belong to this program.",
                            fileName);
    return nullptr;
  }
  return found->second;
}
