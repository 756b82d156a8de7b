#pragma once

#include "data/Qorvtsqlpostgres.h"
#include "foundation/Qorvsystem.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

// How a till reaches its head office: the options document's element HeadOffice
// (docs/options-format.md). An empty host means the till has no head office. The password is
// kept scrambled with the machine key like the gateways' secrets, and never written anywhere
// else.
struct CTilloraHeadOfficeOptions {
  std::string Host;
  int32_t Port = 5432;
  std::string Database;
  std::string User;
  std::string Password;
  // libpq's sslmode; empty means verify-full.
  std::string SslMode;
  // The authority the server's certificate must come from; empty: libpq's default file.
  std::string SslRootCert;

  bool operator==(const CTilloraHeadOfficeOptions&) const = default;
  bool IsSet() const { return !Host.empty(); }
  // A new session on the head office, not yet connected, giving up connecting after
  // `connectTimeout` seconds and a statement after `commandTimeout` seconds.
  std::unique_ptr<CQorvTSqlPostgres> MakeSession(int32_t connectTimeout, int32_t commandTimeout,
                                                 const IQorvClock& clock = QorvSystemClock()) const;
  // Logs in and reads the head office's schema version, waiting at most `timeout` seconds for
  // each step: false with the reason (never the password) when the head office cannot be
  // reached, refuses the login, or is not at the version this till needs. Any thread.
  bool TestConnection(int32_t timeout, std::string& error) const;
  // `secretLost` is set when a stored password cannot be unscrambled with `machineKey` (the
  // password is then empty).
  void ReadXml(const tinyxml2::XMLElement* element, const std::string& machineKey,
               bool& secretLost);
  // False when a password would be written without a machine key.
  bool WriteXml(tinyxml2::XMLElement* element, const std::string& machineKey) const;
};
