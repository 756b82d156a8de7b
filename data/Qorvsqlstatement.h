#pragma once

#include "data/Qorvsqlvalue.h"
#include "foundation/Qorvmap.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The kind of a value in a result row, as the query converts it.
enum class EQorvSqlType { Null, Integer, Float, Text, Blob };

// One compiled statement of an engine connection, behind CQorvTSqlQuery: it binds the values
// of its named parameters, runs, and steps through its result rows. It is used by one thread
// at a time and is deleted before the connection handle it was compiled on.
class CQorvSqlStatement {
 public:
  enum class EStep { Row, Done, Failed };

  virtual ~CQorvSqlStatement() = default;
  CQorvSqlStatement(const CQorvSqlStatement&) = delete;
  CQorvSqlStatement& operator=(const CQorvSqlStatement&) = delete;

  // The parameter names without their ":" in binding order, each once.
  const std::vector<std::string>& Params() const { return m_Params; }
  // The column of each result name, without case; the first of equal names.
  const std::map<std::string, int, WSTR_IGNORE_CASE_LESS>& Fields() const { return m_Fields; }

  // Binds one value per parameter (null: SQL NULL) and starts the statement; Step then moves
  // to its first row.
  virtual bool Execute(const std::vector<const CQorvTSqlValue*>& values, std::string& error) = 0;
  virtual EStep Step(std::string& error) = 0;
  // Back before the first row with the same values.
  virtual void Rewind() = 0;
  // Lets go of the result and the bound values.
  virtual void Reset() = 0;
  // The rows the last run inserted, changed or deleted.
  virtual int64_t Changes() const = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int column) const = 0;
  // The current row's values; text gives numbers as the engine wrote them and blobs as bytes.
  virtual EQorvSqlType ColumnType(int column) const = 0;
  virtual int64_t ColumnInt64(int column) const = 0;
  virtual double ColumnDouble(int column) const = 0;
  virtual std::string ColumnText(int column) const = 0;

 protected:
  CQorvSqlStatement() = default;
  // Sets Fields from the result's column names.
  void ReadFields();

  std::vector<std::string> m_Params;
  std::map<std::string, int, WSTR_IGNORE_CASE_LESS> m_Fields;
};
