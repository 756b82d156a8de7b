#include "pos/headoffice/TilloraHeadOfficeOptions.h"

#include "gateways/ScrambleText.h"
#include "pos/headoffice/TilloraHeadOfficeSchema.h"
#include "secnet/Qorvxml.h"

std::unique_ptr<CQorvTSqlPostgres> CTilloraHeadOfficeOptions::MakeSession(
    int32_t connectTimeout, int32_t commandTimeout, const IQorvClock& clock) const {
  auto session = std::make_unique<CQorvTSqlPostgres>(clock);
  session->SetHost(Host);
  session->SetPort(Port);
  session->SetDatabase(Database);
  session->SetUserName(User);
  session->SetPassword(Password);
  session->SetSslMode(SslMode);
  session->SetSslRootCert(SslRootCert);
  session->SetApplicationName("tillora");
  session->SetConnectTimeout(connectTimeout);
  session->SetCommandTimeout(commandTimeout);
  return session;
}

bool CTilloraHeadOfficeOptions::TestConnection(int32_t timeout, std::string& error) const {
  const std::unique_ptr<CQorvTSqlPostgres> session = MakeSession(timeout, timeout);
  bool outdated = false;
  const bool answered = CTilloraHeadOfficeSchema::CheckVersion(*session, outdated, error);
  session->ClosePool();
  return answered;
}

void CTilloraHeadOfficeOptions::ReadXml(const tinyxml2::XMLElement* element,
                                        const std::string& machineKey, bool& secretLost) {
  *this = {};
  if (!element) return;
  Host = CQorvXml::GetAttrText(element, "host");
  Port = CQorvXml::GetAttrInt(element, "port", Port);
  Database = CQorvXml::GetAttrText(element, "database");
  User = CQorvXml::GetAttrText(element, "user");
  SslMode = CQorvXml::GetAttrText(element, "sslmode");
  SslRootCert = CQorvXml::GetAttrText(element, "sslrootcert");
  const std::string stored = CQorvXml::GetAttrText(element, "password");
  if (!stored.empty() && (machineKey.empty() || !UnscrambleText(stored, machineKey, Password))) {
    Password.clear();
    secretLost = true;
  }
}

bool CTilloraHeadOfficeOptions::WriteXml(tinyxml2::XMLElement* element,
                                         const std::string& machineKey) const {
  CQorvXml::SetAttrText(element, "host", Host);
  CQorvXml::SetAttrInt(element, "port", Port);
  CQorvXml::SetAttrText(element, "database", Database);
  CQorvXml::SetAttrText(element, "user", User);
  CQorvXml::SetAttrText(element, "sslmode", SslMode);
  CQorvXml::SetAttrText(element, "sslrootcert", SslRootCert);
  std::string scrambled;
  if (!Password.empty() && (machineKey.empty() || !ScrambleText(Password, machineKey, scrambled)))
    return false;
  CQorvXml::SetAttrText(element, "password", scrambled);
  return true;
}
