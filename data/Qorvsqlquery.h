#pragma once

#include "data/Qorvsqlconnection.h"
#include "data/Qorvsqlvalue.h"
#include "foundation/Qorvmap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CQorvTSql;

// A statement on the connection it was created on. The SQL text is a list of lines holding one
// statement whose values are named parameters (":name", matched without case); parameter
// values survive a change of the text until ClearParams. A query stays on its creator's
// thread, and is deleted before its session.
//
// Open runs the statement and stands on its first row; the typed getters read the current
// row by field name (without case) or by the column's position. A getter that cannot read (no
// such field, or a value that does not convert) returns 0 or empty and keeps the first message
// for TakeFieldError, so a caller reads a whole row and checks once. At the end of the rows the
// getters return 0 or empty without a message.
//
// A statement is compiled once per connection and text: a query gives its compiled statement
// back to the connection when it moves to another text or is deleted, and a later query of the
// same text takes it again.
class CQorvTSqlQuery {
 public:
  CQorvTSqlQuery(CQorvTSql* session, CQorvTSqlConnection* connection);
  virtual ~CQorvTSqlQuery();
  CQorvTSqlQuery(const CQorvTSqlQuery&) = delete;
  CQorvTSqlQuery& operator=(const CQorvTSqlQuery&) = delete;

  CQorvTSql* GetSession() const { return m_Session; }
  bool HasConnection() const { return m_Handle != nullptr; }

  void ClearSql();
  void AddSql(std::string_view line);
  // The lines joined by line feeds.
  std::string GetSqlText() const;

  void ClearParams() { m_Values.clear(); }
  // False and "Field %s not found." when the statement has no such parameter; false and the
  // engine's message when the statement does not compile.
  bool SetParamText(std::string_view name, std::string_view text, std::string& error);
  bool SetParamMemo(std::string_view name, std::string_view text, std::string& error);
  bool SetParamInt64(std::string_view name, int64_t value, std::string& error);
  bool SetParamBytes(std::string_view name, const void* bytes, size_t length, std::string& error);
  bool SetParamValue(std::string_view name, const CQorvTSqlValue& value, std::string& error);
  bool SetParamValue(std::string_view name, int32_t value, std::string& error);
  bool SetParamValue(std::string_view name, int64_t value, std::string& error);
  bool SetParamValue(std::string_view name, double value, std::string& error);
  bool SetParamDateTime(std::string_view name, double value, std::string& error);

  int32_t GetInt(std::string_view field);
  int64_t GetInt64(std::string_view field);
  double GetFloat(std::string_view field);
  double GetDateTime(std::string_view field);
  // Numbers as their text, blobs as their bytes, NULL as empty.
  std::string GetText(std::string_view field);
  // The same by the 0-based position of the column in the result, for a caller that knows the
  // statement's columns; no name is looked up. A position outside the result is a field not
  // found, named by its number.
  int64_t GetInt64At(int column);
  double GetFloatAt(int column);
  double GetDateTimeAt(int column);
  std::string GetTextAt(int column);
  // True when a getter failed since the last call or the last Open; `error` gets the first
  // message and the record is cleared.
  bool TakeFieldError(std::string& error);

  // Runs the statement to its end; `rows` is the number of rows it inserted, changed or
  // deleted.
  virtual bool ExecSqlCount(std::string& error, int64_t& rows);
  virtual bool ExecSql(std::string& error);
  // Replaces the text by `sql` and runs it.
  virtual bool ExecDirect(std::string_view sql, std::string& error);
  // Closes the query if it is open and opens it; true with Eof when there is no row.
  virtual bool Open(std::string& error);
  virtual bool Next(std::string& error);
  virtual bool Eof() const;
  virtual bool First(std::string& error);
  void Close();
  bool IsOpen() const { return m_Open; }
  // 1-based number of the current row; 0 when there is none.
  int32_t RowNumber() const { return m_RowNumber; }

 private:
  // The statement of the text: the one in hand, one the connection kept, or a new one.
  bool Prepare(std::string& error);
  // Hands the compiled statement to the connection for a later query of the same text.
  void GiveBackStatement();
  bool HasParam(std::string_view name) const;
  // Binds the values and starts the statement.
  bool Execute(std::string& error);
  bool Step(std::string& error);
  using TextParser = bool (*)(std::string_view text, double& value);
  // A number column as it is, a text column through `parse`, NULL as 0. `field` names the
  // column in messages; empty, its name in the result does.
  double NumberAt(int column, std::string_view field, TextParser parse);
  int64_t Int64At(int column, std::string_view field);
  std::string TextAt(int column);
  // The column of the current row, or -1 (a missing field is recorded).
  int ColumnOf(std::string_view field);
  int ColumnAt(int column);
  void RecordFieldError(std::string message);
  void RecordConversionError(std::string_view field, int column);
  CQorvSqlStatement& Statement() const { return *m_Compiled.Statement; }

  CQorvTSql* const m_Session;
  // Declared before the statement, which goes back to it or is finalized first.
  std::shared_ptr<CQorvSqlHandle> m_Handle;
  std::string m_SqlText;
  std::map<std::string, CQorvTSqlValue, WSTR_IGNORE_CASE_LESS> m_Values;
  CQorvCompiledStatement m_Compiled;
  bool m_Open = false;
  bool m_HasRow = false;
  int32_t m_RowNumber = 0;
  std::string m_FieldError;
};
