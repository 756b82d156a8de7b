#pragma once

#include "data/Qorvsqlstatement.h"

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// A statement compiled by SQLite. A statement kept from before a schema change is compiled again
// by the engine when it runs, and its fields are read anew then.
class CQorvSqliteStatement final : public CQorvSqlStatement {
 public:
  // Compiles the first statement of `sql`; anything after it but blanks and comments fails.
  static std::unique_ptr<CQorvSqliteStatement> Compile(sqlite3* db, const std::string& sql,
                                                       std::string& error);
  ~CQorvSqliteStatement() override;

  bool Execute(const std::vector<const CQorvTSqlValue*>& values, std::string& error) override;
  EStep Step(std::string& error) override;
  void Rewind() override;
  void Reset() override;
  int64_t Changes() const override { return m_Changes; }
  int ColumnCount() const override;
  std::string ColumnName(int column) const override;
  EQorvSqlType ColumnType(int column) const override;
  int64_t ColumnInt64(int column) const override;
  double ColumnDouble(int column) const override;
  std::string ColumnText(int column) const override;

 private:
  CQorvSqliteStatement(sqlite3* db, sqlite3_stmt* statement);
  bool Bind(int index, const CQorvTSqlValue* value);

  sqlite3* const m_Db;
  sqlite3_stmt* const m_Statement;
  int m_Reprepares = 0;
  // The connection's change count when the statement started, then what the run changed.
  int64_t m_ChangesBefore = 0;
  int64_t m_Changes = 0;
};
