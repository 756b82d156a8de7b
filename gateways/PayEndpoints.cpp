#include "gateways/PayEndpoints.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinifile.h"

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Guards the named file and the table read from a file.
std::mutex g_TableMutex;
std::string g_TableFile;
// Read into memory once (a buffered file never reads its file again), and the path it was
// read from as it was named.
std::unique_ptr<CQorvIniFile> g_Table;
std::string g_TablePath;

}  // namespace

void SetEndpointTableFile(const std::string& path) {
  std::lock_guard lock(g_TableMutex);
  g_TableFile = path;
  g_Table.reset();
}

std::string GetEndpointTableFile() {
  {
    std::lock_guard lock(g_TableMutex);
    if (!g_TableFile.empty()) return g_TableFile;
  }
  if (const char* configured = std::getenv("TILLORA_ENDPOINTS"); configured && *configured)
    return configured;
  return CQorvFileLib::JoinPath(GetAppRootDir("others", false), "endpoints.ini");
}

std::string GetEndpointUrl(const std::string& key) {
  const std::string path = GetEndpointTableFile();
  std::lock_guard lock(g_TableMutex);
  if (!g_Table || g_TablePath != path) {
    g_Table.reset();
    auto table = std::make_unique<CQorvIniFile>(true);
    std::string error;
    if (!table->Open(path, false, error)) return {};
    g_Table = std::move(table);
    g_TablePath = path;
  }
  return g_Table->ReadString("Endpoints", key, "");
}
