#pragma once

#include "data/Qorvpghandle.h"
#include "data/Qorvsqlstatement.h"

#include <memory>
#include <string>
#include <vector>

// A statement the server prepared under a name of its own connection. The named parameters go
// to the server as numbered parameters with their values apart from the text; the server infers
// their types from where they stand, and bytes are sent as they are. A run fetches its whole
// result, which Step then walks.
class CQorvPgStatement final : public CQorvSqlStatement {
 public:
  static std::unique_ptr<CQorvPgStatement> Prepare(CQorvPgHandle& handle, std::string name,
                                                   const std::string& sql, std::string& error);
  ~CQorvPgStatement() override;

  bool Execute(const std::vector<const CQorvTSqlValue*>& values, std::string& error) override;
  EStep Step(std::string& error) override;
  void Rewind() override { m_Row = -1; }
  void Reset() override;
  int64_t Changes() const override { return m_Changes; }
  int ColumnCount() const override { return static_cast<int>(m_Columns.size()); }
  std::string ColumnName(int column) const override { return m_Columns[column]; }
  EQorvSqlType ColumnType(int column) const override;
  int64_t ColumnInt64(int column) const override;
  double ColumnDouble(int column) const override;
  std::string ColumnText(int column) const override;

 private:
  CQorvPgStatement(CQorvPgHandle& handle, std::string name);
  // Reads the parameters and result columns of the prepared statement.
  bool Describe(std::string& error);
  Oid TypeOf(int column) const { return QorvPq().PQftype(m_Result.get(), column); }
  const char* ValueOf(int column) const {
    return QorvPq().PQgetvalue(m_Result.get(), m_Row, column);
  }

  CQorvPgHandle& m_Handle;
  const std::string m_Name;
  std::vector<std::string> m_Columns;
  CQorvPgResult m_Result;
  int m_Row = -1;
  int64_t m_Changes = 0;
  // The server knows the name, and forgets it when the statement is deleted.
  bool m_Prepared = true;
};
