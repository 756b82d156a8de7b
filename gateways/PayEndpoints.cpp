#include "gateways/PayEndpoints.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvinifile.h"

#include <cstdlib>
#include <utility>

CPayEndpoints::CPayEndpoints(std::string file) : m_File(std::move(file)) {}

CPayEndpoints::~CPayEndpoints() = default;

std::string CPayEndpoints::File() const {
  {
    std::lock_guard lock(m_Lock);
    if (!m_File.empty()) return m_File;
  }
  if (const char* configured = std::getenv("TILLORA_ENDPOINTS"); configured && *configured)
    return configured;
  return CQorvFileLib::JoinPath(GetAppRootDir("others", false), "endpoints.ini");
}

void CPayEndpoints::SetFile(const std::string& file) {
  std::lock_guard lock(m_Lock);
  m_File = file;
  m_Table.reset();
}

std::string CPayEndpoints::Url(const std::string& key) const {
  const std::string path = File();
  std::lock_guard lock(m_Lock);
  if (!m_Table || m_TablePath != path) {
    m_Table.reset();
    // Read into memory once: a buffered file never reads its file again.
    auto table = std::make_unique<CQorvIniFile>(true);
    std::string error;
    if (!table->Open(path, false, error)) return {};
    m_Table = std::move(table);
    m_TablePath = path;
  }
  return m_Table->ReadString("Endpoints", key, "");
}

CPayEndpoints& DefaultPayEndpoints() {
  static CPayEndpoints endpoints;
  return endpoints;
}

std::string GetEndpointUrl(const std::string& key) {
  return DefaultPayEndpoints().Url(key);
}

void SetEndpointTableFile(const std::string& path) {
  DefaultPayEndpoints().SetFile(path);
}

std::string GetEndpointTableFile() {
  return DefaultPayEndpoints().File();
}
