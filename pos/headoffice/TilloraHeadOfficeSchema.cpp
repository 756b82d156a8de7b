#include "pos/headoffice/TilloraHeadOfficeSchema.h"

#include "foundation/Qorvlocale.h"
#include "pos/headoffice/TilloraHeadOfficeLink.h"

#include <memory>
#include <vector>

namespace {

constexpr size_t kMaxIdLength = 16;
constexpr size_t kMaxDatabaseLength = 20;

bool IsNameOf(const std::string& name, size_t maxLength, bool upperAndDash) {
  if (name.empty() || name.size() > maxLength) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                         (upperAndDash && ((c >= 'A' && c <= 'Z') || c == '-'));
    if (!allowed) return false;
  }
  return true;
}

std::string Quote(const std::string& name) {
  return CQorvTSqlPostgres::QuoteIdentifier(name);
}

// A text literal of a name already checked to hold no quote.
std::string Literal(const std::string& name) {
  return "'" + name + "'";
}

bool CurrentDatabase(CQorvTSqlQuery& query, std::string& database, std::string& error) {
  query.ClearSql();
  query.AddSql("SELECT current_database()");
  if (!query.Open(error)) return false;
  database = query.GetTextAt(0);
  if (IsNameOf(database, kMaxDatabaseLength, false)) return true;
  error = TranslateFormat(
      "Tillora->The head office database \"%s\" needs a name of at most 20 lower-case letters, "
      "digits and \"_\".",
      database);
  return false;
}

bool ExecAll(CQorvTSqlQuery& query, const std::vector<std::string>& statements,
             std::string& error) {
  for (const std::string& sql : statements)
    if (!query.ExecDirect(sql, error)) return false;
  return true;
}

std::string CreateGroupRole(const std::string& role) {
  return "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname=" + Literal(role) +
         ") THEN CREATE ROLE " + Quote(role) + " NOLOGIN; END IF; END$$";
}

// A till's own rows: those of the pair its login is registered for, written under the key the
// till registered with, so a second machine with the same login writes and reads nothing.
// Version 2 looked the pair up for every row.
constexpr const char* kOwnBillVersion2 =
    "EXISTS (SELECT 1 FROM tillora_tills t WHERE t.role_name=current_user AND "
    "t.store_id=tillora_bills.store_id AND t.terminal_id=tillora_bills.terminal_id AND "
    "t.till_key=current_setting('tillora.till_key',true))";
// From version 3 once per statement: a login has one row at most (role_name is unique), and
// without one (another key, no key, not registered) the pair is null and matches no row.
constexpr const char* kOwnBill =
    "(store_id,terminal_id)=(SELECT t.store_id,t.terminal_id FROM tillora_tills t WHERE "
    "t.role_name=current_user AND t.till_key=current_setting('tillora.till_key',true))";

bool CreateVersion2(CQorvTSqlQuery& query, std::string& error) {
  std::string database;
  if (!CurrentDatabase(query, database, error)) return false;
  const std::string till = Quote(database + "_till");
  const std::string report = Quote(database + "_report");
  return ExecAll(
      query,
      {CreateGroupRole(database + "_till"), CreateGroupRole(database + "_report"),
       "CREATE TABLE tillora_tills (store_id TEXT NOT NULL,terminal_id TEXT NOT NULL,role_name "
       "TEXT NOT NULL UNIQUE,till_key TEXT,registered TIMESTAMPTZ,PRIMARY KEY "
       "(store_id,terminal_id))",
       "CREATE TABLE tillora_bills (store_id TEXT NOT NULL,terminal_id TEXT NOT NULL,bill_id "
       "BIGINT NOT NULL,change_no BIGINT NOT NULL,training BOOLEAN NOT NULL," +
           TilloraHeadOfficeBillColumnsSql() +
           ",received TIMESTAMPTZ NOT NULL DEFAULT now(),PRIMARY KEY "
           "(store_id,terminal_id,bill_id))",
       "CREATE INDEX tillora_bills_trade_time ON tillora_bills (trade_time)",
       "CREATE TABLE tillora_day_reports (store_id TEXT NOT NULL,terminal_id TEXT NOT NULL,day "
       "DATE NOT NULL,report TEXT NOT NULL,received TIMESTAMPTZ NOT NULL DEFAULT now(),PRIMARY "
       "KEY (store_id,terminal_id,day))",
       "REVOKE ALL ON tillora_tills,tillora_bills,tillora_day_reports," +
           std::string(CQorvTSql::kUserConfigTable) + "," + CQorvTSql::kIdsTable + " FROM PUBLIC",
       "GRANT SELECT ON " + std::string(CQorvTSql::kUserConfigTable) + " TO " + till + "," + report,
       "GRANT SELECT ON tillora_tills,tillora_bills,tillora_day_reports TO " + report,
       "GRANT SELECT,UPDATE (till_key,registered) ON tillora_tills TO " + till,
       "GRANT SELECT ON tillora_tills TO " + till,
       "GRANT SELECT,INSERT,UPDATE ON tillora_bills TO " + till,
       "ALTER TABLE tillora_tills ENABLE ROW LEVEL SECURITY",
       "ALTER TABLE tillora_bills ENABLE ROW LEVEL SECURITY",
       "ALTER TABLE tillora_day_reports ENABLE ROW LEVEL SECURITY",
       "CREATE POLICY tills_own ON tillora_tills FOR SELECT TO " + till +
           " USING (role_name=current_user)",
       // The key is written once: a registered pair stays with its machine.
       "CREATE POLICY tills_register ON tillora_tills FOR UPDATE TO " + till +
           " USING (role_name=current_user AND till_key IS NULL) WITH CHECK "
           "(role_name=current_user)",
       "CREATE POLICY tills_report ON tillora_tills FOR SELECT TO " + report + " USING (true)",
       "CREATE POLICY bills_own ON tillora_bills TO " + till + " USING (" + kOwnBillVersion2 +
           ") WITH CHECK (" + kOwnBillVersion2 + ")",
       "CREATE POLICY bills_report ON tillora_bills FOR SELECT TO " + report + " USING (true)",
       "CREATE POLICY day_reports_report ON tillora_day_reports FOR SELECT TO " + report +
           " USING (true)"},
      error);
}

bool CreateVersion3(CQorvTSqlQuery& query, std::string& error) {
  return query.ExecDirect(std::string("ALTER POLICY bills_own ON tillora_bills USING (") +
                              kOwnBill + ") WITH CHECK (" + kOwnBill + ")",
                          error);
}

bool Upgrade(void*, CQorvTSql& session, int32_t& version, std::string& error) {
  const std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  if (!query) return false;
  if (version < 2) {
    version = 2;
    if (!CreateVersion2(*query, error) || !session.SetDbVersion(version, error)) return false;
  }
  if (version < 3) {
    version = 3;
    if (!CreateVersion3(*query, error) || !session.SetDbVersion(version, error)) return false;
  }
  return true;
}

}  // namespace

bool TilloraIsHeadOfficeName(const std::string& name) {
  return IsNameOf(name, kMaxIdLength, true);
}

std::string CTilloraHeadOfficeSchema::TillRoleName(const std::string& database,
                                                   const std::string& storeId,
                                                   const std::string& terminalId) {
  if (!IsNameOf(database, kMaxDatabaseLength, false) || !TilloraIsHeadOfficeName(storeId) ||
      !TilloraIsHeadOfficeName(terminalId))
    return {};
  return database + "_till_" + storeId + "_" + terminalId;
}

bool CTilloraHeadOfficeSchema::Open(CQorvTSqlPostgres& session, std::string& error) {
  session.SetUpgradeProc(Upgrade);
  const bool opened = session.OpenWithVersion(nullptr, kVersion, error);
  session.ReleaseConnection();
  return opened;
}

bool CTilloraHeadOfficeSchema::AddTill(CQorvTSqlPostgres& session, const std::string& storeId,
                                       const std::string& terminalId, const std::string& password,
                                       std::string& error) {
  if (!TilloraIsHeadOfficeName(storeId) || !TilloraIsHeadOfficeName(terminalId)) {
    error = Translate(
        "Tillora->A store id or terminal id for the head office is 1 to 16 letters, digits, \"_\" "
        "or \"-\".");
    return false;
  }
  if (password.empty()) {
    error = Translate("Tillora->The till's password is empty.");
    return false;
  }
  const CQorvConnectionUse use(&session);
  std::unique_ptr<CQorvTSqlQuery> query = session.CreateQuery(error);
  std::string database, verifier;
  if (!query || !CurrentDatabase(*query, database, error)) return false;
  const std::string role = TillRoleName(database, storeId, terminalId);
  if (!session.EncryptPassword(role, password, verifier, error) || !session.BeginTransaction(error))
    return false;
  // The verifier is the server's own text of letters, digits and "$:+/=".
  const std::string passwordSql = " PASSWORD " + Literal(verifier);
  bool added =
      ExecAll(*query,
              {"DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname=" + Literal(role) +
                   ") THEN CREATE ROLE " + Quote(role) + " LOGIN; END IF; END$$",
               "ALTER ROLE " + Quote(role) + " LOGIN" + passwordSql,
               "GRANT " + Quote(database + "_till") + " TO " + Quote(role)},
              error);
  if (added) {
    query->ClearSql();
    query->ClearParams();
    query->AddSql(
        "INSERT INTO tillora_tills(store_id,terminal_id,role_name) VALUES(:store_id,:terminal_id,"
        ":role_name) ON CONFLICT (store_id,terminal_id) DO NOTHING");
    added = query->SetParamText("store_id", storeId, error) &&
            query->SetParamText("terminal_id", terminalId, error) &&
            query->SetParamText("role_name", role, error) && query->ExecSql(error);
  }
  query.reset();
  if (!added) {
    session.Rollback();
    return false;
  }
  return session.Commit(error);
}

bool CTilloraHeadOfficeSchema::CheckVersion(CQorvTSqlPostgres& session, bool& outdated,
                                            std::string& error) {
  outdated = false;
  int32_t version = 0;
  if (!session.GetDbVersion(version, error)) return false;
  if (version == kVersion) return true;
  outdated = true;
  error = TranslateFormat(
      "Tillora->The head office's database is at version %d, this till needs version %d: run "
      "\"tillora-admin head-office init\" with the owner's login.",
      version, kVersion);
  return false;
}
