#include "data/Qorvtsqlsqlite.h"

bool CQorvTSqlSqlite::SetConnectionParams(CQorvTSqlConnection& connection) {
  connection.SetParam("DriverID", "SQLite");
  connection.SetParam("FailIfMissing", "True");
  connection.SetParam("Database", GetDatabase());
  connection.SetParam("CharacterSet", "utf8");
  connection.SetParam("User_Name", GetUserName());
  connection.SetParam("Password", GetPassword());
  connection.SetParam("LockingMode", "Normal");
  connection.SetParam("BusyTimeout", std::to_string(GetBusyTimeout()));
  return true;
}

std::string CQorvTSqlSqlite::NowFunction() {
  return "DATETIME()";
}

// SQLite has neither isnull(), len() nor int(): these three use its own functions.
std::string CQorvTSqlSqlite::IsEmptySql(std::string_view x) {
  const std::string e(x);
  return "(" + e + " IS NULL or length(trim(" + e + "))=0)";
}

std::string CQorvTSqlSqlite::LengthSql(std::string_view x) {
  return "length(" + std::string(x) + ")";
}

std::string CQorvTSqlSqlite::IntSql(std::string_view x) {
  return "CAST(" + std::string(x) + " AS INTEGER)";
}

std::string CQorvTSqlSqlite::ContainsSql(std::string_view x, std::string_view y) {
  return "(instr(lower(" + std::string(x) + "),lower(" + std::string(y) + "))<>0)";
}

std::string CQorvTSqlSqlite::CollateSuffix() {
  return " COLLATE NOCASE";
}

int CQorvTSqlSqlite::GetDriverType() {
  return 1;
}

std::string CQorvTSqlSqlite::LimitClause(const CQorvPager& pager) {
  if (pager.IsEmpty()) return {};
  return " LIMIT " + std::to_string(pager.PageSize()) + " OFFSET " +
         std::to_string(pager.FirstIndex());
}
