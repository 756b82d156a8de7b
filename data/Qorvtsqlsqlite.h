#pragma once

#include "data/Qorvtsql.h"

// The SQLite dialect: the session over SQLite database files.
class CQorvTSqlSqlite : public CQorvTSql {
 public:
  using CQorvTSql::CQorvTSql;

  bool SetConnectionParams(CQorvTSqlConnection& connection) override;
  std::string NowFunction() override;
  std::string IsEmptySql(std::string_view x) override;
  std::string LengthSql(std::string_view x) override;
  std::string IntSql(std::string_view x) override;
  std::string ContainsSql(std::string_view x, std::string_view y) override;
  std::string CollateSuffix() override;
  int GetDriverType() override;
  std::string LimitClause(const CQorvPager& pager) override;
};
