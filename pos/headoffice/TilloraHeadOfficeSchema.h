#pragma once

#include "data/Qorvtsqlpostgres.h"

#include <cstdint>
#include <string>

// The head office's database on PostgreSQL: its tables (tillora_tills, tillora_bills,
// tillora_day_reports), its group roles and the row-level security that keeps each till to
// its own rows, made and upgraded through the session's schema versions. The group roles are
// named after the database ("<db>_till" for the tills' logins, "<db>_report" for readers of
// everything), so one server can hold several head offices (a training one beside the real
// one). The owner's login runs Open and AddTill; tills only read the version (CheckVersion).
//
// Every operation that can fail returns false with a message. Names that reach a statement are
// checked first (TilloraIsHeadOfficeName) and quoted; passwords reach the server only as their
// SCRAM verifier.
class CTilloraHeadOfficeSchema {
 public:
  static constexpr int32_t kVersion = 3;

  // Makes or upgrades the schema and its roles in one transaction.
  static bool Open(CQorvTSqlPostgres& session, std::string& error);
  // The login role of one till ("<db>_till_<store>_<terminal>"), member of the tills' group,
  // with its row in tillora_tills (no till key yet: the till registers at its first send). A
  // role that exists gets the new password; a pair already known keeps its row and its key.
  static bool AddTill(CQorvTSqlPostgres& session, const std::string& storeId,
                      const std::string& terminalId, const std::string& password,
                      std::string& error);
  // False with `outdated` and a message saying what to run when the head office is not at
  // kVersion; false without it when the version cannot be read.
  static bool CheckVersion(CQorvTSqlPostgres& session, bool& outdated, std::string& error);
  // The role name of a till of the database `database`; empty when a part is no usable name.
  static std::string TillRoleName(const std::string& database, const std::string& storeId,
                                  const std::string& terminalId);
};

// Store ids, terminal ids and database names that can become part of a role name: 1 to 20
// letters, digits, "_" or "-" (database names: lower-case letters, digits and "_").
bool TilloraIsHeadOfficeName(const std::string& name);
