#include "foundation/Qorvmodule.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvlocale.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct CLoadedModules {
  std::mutex Mutex;
  std::map<std::string, const void*> Tables;  // guarded by Mutex
};

CLoadedModules& Loaded() {
  static CLoadedModules modules;
  return modules;
}

// The folders the dynamic linker searches for the program's own libraries, its run path first.
// They are asked of the program's handle: a plain name handed to dlopen is looked up by the run
// path of the caller, which a sanitizer's wrapper of dlopen changes.
std::vector<std::string> SearchFolders() {
  void* program = ::dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (!program || ::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return {};
  const std::unique_ptr<Dl_serinfo, decltype(&std::free)> info(
      static_cast<Dl_serinfo*>(std::malloc(size.dls_size)), &std::free);
  if (!info || ::dlinfo(program, RTLD_DI_SERINFOSIZE, info.get()) != 0 ||
      ::dlinfo(program, RTLD_DI_SERINFO, info.get()) != 0)
    return {};
  std::vector<std::string> folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
  return folders;
}

// False with the reason when the file cannot be loaded; else the table its entry returns (null
// without one). A module stays loaded for the rest of the process: its functions may be in use
// anywhere.
bool Load(const char* fileName, const void*& table, std::string& error) {
  void* module = ::dlopen((GetAppDir() + "/" + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* besideProgram = module ? nullptr : ::dlerror();
  std::string reason = besideProgram ? besideProgram : "";
  for (const std::string& folder : module ? std::vector<std::string>() : SearchFolders()) {
    const std::string path = folder + "/" + fileName;
    module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
    // Why a module that is there does not load says more than that it is not beside the program.
    const char* failed = ::dlerror();
    if (failed && ::access(path.c_str(), F_OK) == 0) reason = failed;
  }
  if (!module) {
    error =
        TranslateFormat("CQorvModule->The program part %s cannot be loaded: %s", fileName, reason);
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
