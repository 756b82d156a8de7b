#include "data/Qorvinidb.h"

#include "data/Qorvtsqlsqlite.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "foundation/Qorvvariant.h"

#include <filesystem>
#include <new>

namespace {

// Gives the calling thread's connection back when the call itself took it.
class CConnectionUse {
 public:
  explicit CConnectionUse(CQorvTSql& session)
      : m_Session(session), m_Held(session.HoldsConnection()) {}
  ~CConnectionUse() {
    if (!m_Held) m_Session.ReleaseConnection();
  }
  CConnectionUse(const CConnectionUse&) = delete;
  CConnectionUse& operator=(const CConnectionUse&) = delete;

 private:
  CQorvTSql& m_Session;
  const bool m_Held;
};

}  // namespace

bool CQorvIniDb::Open(const std::string& path, int32_t version, std::string& error,
                      QorvUpgradeProc upgradeProc) {
  Close();
  std::unique_ptr<CQorvTSql> session;
  try {
    session = std::make_unique<CQorvTSqlSqlite>();
  } catch (const std::bad_alloc&) {
    error = Translate("CQorvIniDb->Create INI database failed.");
    return false;
  }
  session->SetDatabase(path);
  return Open(std::move(session), version, error, std::move(upgradeProc));
}

bool CQorvIniDb::Open(std::unique_ptr<CQorvTSql> session, int32_t version, std::string& error,
                      QorvUpgradeProc upgradeProc) {
  Close();
  session->SetUpgradeProc(std::move(upgradeProc));
  if (!session->OpenWithVersion(this, version, error)) return false;
  m_Session = std::move(session);
  return true;
}

bool CQorvIniDb::Open(bool createFolder, const std::string& path, int32_t version,
                      std::string& error, QorvUpgradeProc upgradeProc) {
  if (Open(path, version, error, upgradeProc)) return true;
  if (!createFolder) return false;
  CQorvFileLib::ForceDirectories(std::filesystem::path(path).parent_path().string());
  return Open(path, version, error, std::move(upgradeProc));
}

bool CQorvIniDb::OpenShared(bool createFolder, const std::string& path, int32_t version,
                            std::string& error, QorvUpgradeProc upgradeProc) {
  return QorvIniDb().Open(createFolder, path, version, error, std::move(upgradeProc));
}

void CQorvIniDb::Close() {
  m_Session.reset();
}

bool CQorvIniDb::ReadText(std::string_view name, std::string_view defaultValue, std::string& value,
                          std::string& error) {
  if (!m_Session) {
    value = defaultValue;
    error = Translate("CQorvIniDb->The INI database is not opened.");
    return false;
  }
  const CConnectionUse use(*m_Session);
  return m_Session->GetConfig(name, defaultValue, value, error);
}

bool CQorvIniDb::WriteText(std::string_view name, std::string_view value, std::string& error) {
  if (!m_Session) {
    error = Translate("CQorvIniDb->The INI database is not opened.");
    return false;
  }
  const CConnectionUse use(*m_Session);
  return m_Session->SetConfig(name, value, error);
}

std::string CQorvIniDb::ReadQuiet(std::string_view name, std::string_view defaultValue) {
  std::string value, error;
  ReadText(name, defaultValue, value, error);
  return value;
}

bool CQorvIniDb::WriteQuiet(std::string_view name, std::string_view value) {
  std::string error;
  return WriteText(name, value, error);
}

int32_t CQorvIniDb::ReadInt(std::string_view name, int32_t defaultValue) {
  return CQorvStrings::TextToInt(ReadQuiet(name, std::to_string(defaultValue)), 0);
}

bool CQorvIniDb::WriteInt(std::string_view name, int32_t value) {
  return WriteQuiet(name, std::to_string(value));
}

double CQorvIniDb::ReadFloat(std::string_view name, double defaultValue) {
  return CQorvStrings::TextToFloat(ReadQuiet(name, CQorvStrings::FloatToText(defaultValue)), 0);
}

bool CQorvIniDb::WriteFloat(std::string_view name, double value) {
  return WriteQuiet(name, CQorvStrings::FloatToText(value));
}

bool CQorvIniDb::ReadBool(std::string_view name, bool defaultValue) {
  return CQorvVariant(ReadQuiet(name, CQorvVariant::BoolToText(defaultValue))).AsBool();
}

bool CQorvIniDb::WriteBool(std::string_view name, bool value) {
  return WriteQuiet(name, CQorvVariant::BoolToText(value));
}

CQorvIniDb& QorvIniDb() {
  static CQorvIniDb shared;
  static const bool registered = [] {
    QorvAddLibraryShutdownStep([] { QorvIniDb().Close(); });
    return true;
  }();
  static_cast<void>(registered);
  return shared;
}
