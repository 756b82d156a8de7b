#include "data/Qorvtsql.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvstrings.h"

namespace {

// clang-format off
constexpr const char* kHighVersionKey = "CQorvTSql->Application can't open the high version database which is V%d,this application can open the largest database version is V%d.";
// clang-format on

}  // namespace

bool CQorvTSql::NextId(CQorvTSqlQuery* query, std::string_view name, int64_t& id,
                       std::string& error) {
  id = -1;
  if (!query) {
    error.clear();
    return false;
  }
  return AllocateId(*query, name, id, error);
}

bool CQorvTSql::AllocateId(CQorvTSqlQuery& query, std::string_view name, int64_t& id,
                           std::string& error) {
  query.ClearSql();
  query.AddSql(std::string("SELECT nextid FROM ") + kIdsTable + " WHERE " +
               NameMatchSql("name", "name"));
  if (!query.SetParamText("name", name, error) || !query.Open(error)) return false;
  int64_t next = 1;
  std::string write =
      std::string("INSERT INTO ") + kIdsTable + "(name,nextid) VALUES(:name,:nextid)";
  if (!query.Eof()) {
    next = query.GetInt64("nextid");
    if (query.TakeFieldError(error)) return false;
    write = std::string("UPDATE ") + kIdsTable + " SET nextid=:nextid WHERE " +
            NameMatchSql("name", "name");
  }
  query.ClearSql();
  query.AddSql(write);
  int64_t rows = 0;
  if (!query.SetParamInt64("nextid", next + 1, error) || !query.SetParamText("name", name, error) ||
      !query.ExecSqlCount(error, rows))
    return false;
  if (rows != 1) {
    error = TranslateFormat("CQorvTSql->Counter %s changed %d rows instead of 1.", name, rows);
    return false;
  }
  id = next;
  return true;
}

bool CQorvTSql::ReadConfig(CQorvTSqlQuery& query, std::string_view name, bool& found,
                           std::string& value, std::string& error) {
  found = false;
  value.clear();
  query.ClearSql();
  query.AddSql(std::string("SELECT value FROM ") + kUserConfigTable + " WHERE " +
               NameMatchSql("name", "name"));
  if (!query.SetParamText("name", name, error) || !query.Open(error)) return false;
  found = !query.Eof();
  if (found) value = query.GetText("value");
  // Closing at once lets the read lock go before the caller writes or moves on.
  query.Close();
  return !query.TakeFieldError(error);
}

bool CQorvTSql::GetConfig(CQorvTSqlQuery* query, std::string_view name,
                          std::string_view defaultValue, std::string& value, std::string& error) {
  value.clear();
  if (!query) {
    error = Translate("CQorvTSql->Invalid NULL pointer assigned.");
    return false;
  }
  bool found = false;
  if (!ReadConfig(*query, name, found, value, error)) return false;
  if (!found) value = defaultValue;
  return true;
}

bool CQorvTSql::SetConfig(CQorvTSqlQuery* query, std::string_view name, std::string_view value,
                          std::string& error) {
  if (!query) {
    error = Translate("CQorvTSql->Invalid NULL pointer assigned.");
    return false;
  }
  bool found = false;
  std::string stored;
  if (!ReadConfig(*query, name, found, stored, error)) return false;
  if (found && stored == value) return true;
  // The row is read once more right before the update, which is skipped when the value
  // arrived in between.
  if (found && !ReadConfig(*query, name, found, stored, error)) return false;
  if (found && stored == value) return true;
  query->ClearSql();
  if (found) {
    query->AddSql(std::string("UPDATE ") + kUserConfigTable + " SET value=:value WHERE " +
                  NameMatchSql("name", "name"));
    if (!query->SetParamMemo("value", value, error)) return false;
  } else {
    query->AddSql(std::string("INSERT INTO ") + kUserConfigTable +
                  "(name,value) VALUES(:name,:value)");
    if (!query->SetParamText("value", value, error)) return false;
  }
  return query->SetParamText("name", name, error) && query->ExecSql(error);
}

bool CQorvTSql::GetConfig(std::string_view name, std::string_view defaultValue, std::string& value,
                          std::string& error) {
  value.clear();
  const std::unique_ptr<CQorvTSqlQuery> query = CreateQuery(error);
  return query && GetConfig(query.get(), name, defaultValue, value, error);
}

bool CQorvTSql::SetConfig(std::string_view name, std::string_view value, std::string& error) {
  const std::unique_ptr<CQorvTSqlQuery> query = CreateQuery(error);
  return query && SetConfig(query.get(), name, value, error);
}

bool CQorvTSql::GetConfigInt(std::string_view name, int32_t& value, int32_t defaultValue,
                             std::string& error) {
  value = defaultValue;
  std::string text;
  if (!GetConfig(name, std::to_string(defaultValue), text, error)) return false;
  int64_t parsed = 0;
  if (CQorvStrings::TryParseInt64(text, parsed) && parsed >= INT32_MIN && parsed <= INT32_MAX)
    value = static_cast<int32_t>(parsed);
  return true;
}

bool CQorvTSql::SetConfigInt(std::string_view name, int32_t value, std::string& error) {
  return SetConfig(name, std::to_string(value), error);
}

bool CQorvTSql::GetDbVersion(int32_t& version, std::string& error) {
  return GetConfigInt(kDbVersionName, version, 0, error);
}

bool CQorvTSql::SetDbVersion(int32_t version, std::string& error) {
  return SetConfigInt(kDbVersionName, version, error);
}

bool CQorvTSql::CreateSystemTables(std::string& error) {
  const std::unique_ptr<CQorvTSqlQuery> query = CreateQuery(error);
  return query &&
         query->ExecDirect(std::string("CREATE TABLE ") + kUserConfigTable + "(name " +
                               ShortTextTypeName() + " PRIMARY KEY NOT NULL,value " +
                               MemoTypeName() + ")",
                           error) &&
         query->ExecDirect(std::string("CREATE TABLE ") + kIdsTable + "(name " +
                               ShortTextTypeName() + " PRIMARY KEY NOT NULL,nextid " +
                               BigIntTypeName() + ")",
                           error);
}

bool CQorvTSql::ExecOnConnection(std::string_view sql, std::string& error) {
  const std::unique_ptr<CQorvTSqlQuery> query = CreateQuery(error);
  return query && query->ExecDirect(sql, error);
}

void CQorvTSql::FinishOpen(bool changed) {
  if (changed)
    CommitQuiet();
  else
    Rollback();
}

bool CQorvTSql::OpenWithVersion(void* owner, int32_t required, std::string& error) {
  if (!GetConnection(true, error) || !BeginTransaction(error)) return false;
  bool changed = false;
  int32_t version = 0;
  const bool read = GetDbVersion(version, error);
  if (!read || version == 0) {
    if (!read) {
      Rollback();
      if (!BeginTransaction(error)) return false;
    }
    if (!CreateSystemTables(error)) {
      Rollback();
      return false;
    }
    changed = true;
    if (!SetDbVersion(1, error)) {
      Rollback();
      return false;
    }
    if (!GetDbVersion(version, error)) {
      CommitQuiet();
      return false;
    }
  }
  if (required == version) {
    if (changed) return Commit(error);
    Rollback();  // nothing was written
    return true;
  }
  if (required < version) {
    error = TranslateFormat(kHighVersionKey, version, required);
    FinishOpen(changed);
    return false;
  }
  if (!m_UpgradeProc) {
    error = Translate("CQorvTSql->No upgrade procedure assigned.");
    FinishOpen(changed);
    return false;
  }
  return RunUpgrade(owner, version, changed, error);
}

bool CQorvTSql::RunUpgrade(void* owner, int32_t& version, bool changed, std::string& error) {
  // A new database keeps its system tables when the procedure fails, but none of the
  // procedure's own work: a half-applied step committed beside them would make every later
  // opening fail on the same step.
  static constexpr const char* kSavepoint = "qorv_upgrade_steps";
  if (changed && !ExecOnConnection(std::string("SAVEPOINT ") + kSavepoint, error)) {
    Rollback();
    return false;
  }
  const int32_t from = version;
  std::string procedureError;
  if (!m_UpgradeProc(owner, *this, version, procedureError)) {
    error = TranslateFormat(
        "CQorvTSql->Upgrade database %s from V%d to V%d fail,the error message is \"%s\".",
        GetDescription(), from, version, procedureError);
    // Undo everything when the procedure's work cannot be undone on its own.
    std::string ignored;
    const bool undone =
        changed && ExecOnConnection(std::string("ROLLBACK TO ") + kSavepoint, ignored);
    FinishOpen(undone);
    return false;
  }
  if (!Commit(error)) return false;
  if (version != from)
    QorvLog().Write(TranslateFormat("CQorvTSql->Upgrade database %s from V%d to V%d success.",
                                    GetDescription(), from, version));
  return true;
}
