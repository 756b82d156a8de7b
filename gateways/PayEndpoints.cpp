#include "gateways/PayEndpoints.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinifile.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_TableMutex;
std::string g_TableFile;

}  // namespace

void SetEndpointTableFile(const std::string& path) {
  std::lock_guard lock(g_TableMutex);
  g_TableFile = path;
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
  CQorvIniFile table;
  std::string error;
  if (!table.Open(GetEndpointTableFile(), false, error)) return {};
  return table.ReadString("Endpoints", key, "");
}
