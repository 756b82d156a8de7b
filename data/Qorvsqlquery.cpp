#include "data/Qorvsqlquery.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace {

// The parameter name without its ":", "@" or "$" prefix.
std::string_view PlainParamName(const char* name) {
  if (!name || !*name) return {};
  return std::string_view(name + 1);
}

}  // namespace

CQorvTSqlQuery::CQorvTSqlQuery(CQorvTSql* session, CQorvTSqlConnection* connection)
    : m_Session(session), m_Handle(connection ? connection->GetHandle() : nullptr) {}

CQorvTSqlQuery::~CQorvTSqlQuery() {
  Close();
  GiveBackStatement();
}

void CQorvTSqlQuery::ClearSql() {
  Close();
  m_SqlText.clear();
}

void CQorvTSqlQuery::AddSql(std::string_view line) {
  Close();
  if (!m_SqlText.empty()) m_SqlText += '\n';
  m_SqlText += line;
}

std::string CQorvTSqlQuery::GetSqlText() const {
  return m_SqlText;
}

bool CQorvTSqlQuery::SetParamText(std::string_view name, std::string_view text,
                                  std::string& error) {
  return SetParamValue(name, CQorvTSqlValue::FromText(text), error);
}

bool CQorvTSqlQuery::SetParamMemo(std::string_view name, std::string_view text,
                                  std::string& error) {
  return SetParamValue(name, CQorvTSqlValue::FromMemo(text), error);
}

bool CQorvTSqlQuery::SetParamInt64(std::string_view name, int64_t value, std::string& error) {
  return SetParamValue(name, CQorvTSqlValue::FromInt64(value), error);
}

bool CQorvTSqlQuery::SetParamBytes(std::string_view name, const void* bytes, size_t length,
                                   std::string& error) {
  return SetParamValue(name, CQorvTSqlValue::FromBytes(bytes, length), error);
}

bool CQorvTSqlQuery::SetParamValue(std::string_view name, int32_t value, std::string& error) {
  return SetParamValue(name, CQorvTSqlValue::FromInt64(value), error);
}

bool CQorvTSqlQuery::SetParamValue(std::string_view name, int64_t value, std::string& error) {
  return SetParamValue(name, CQorvTSqlValue::FromInt64(value), error);
}

bool CQorvTSqlQuery::SetParamValue(std::string_view name, double value, std::string& error) {
  return SetParamValue(name, CQorvTSqlValue::FromFloat(value), error);
}

bool CQorvTSqlQuery::SetParamDateTime(std::string_view name, double value, std::string& error) {
  return SetParamValue(name, CQorvTSqlValue::FromDateTime(value), error);
}

bool CQorvTSqlQuery::SetParamValue(std::string_view name, const CQorvTSqlValue& value,
                                   std::string& error) {
  if (!Prepare(error)) return false;
  if (!HasParam(name)) {
    error = TranslateFormat("CQorvTSql->Field %s not found.", name);
    return false;
  }
  m_Values.insert_or_assign(std::string(name), value);
  return true;
}

bool CQorvTSqlQuery::Prepare(std::string& error) {
  if (m_Compiled.Statement && m_Compiled.Sql == m_SqlText) return true;
  GiveBackStatement();
  if (!m_Handle) {
    error = Translate("CQorvTSql->No connection in pool.");
    return false;
  }
  return m_Handle->Statements().Take(m_SqlText, m_Compiled) || Compile(error);
}

bool CQorvTSqlQuery::Compile(std::string& error) {
  sqlite3* db = m_Handle->Db();
  const std::string& sql = m_SqlText;
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail) !=
      SQLITE_OK) {
    error = m_Handle->LastError();
    return false;
  }
  CQorvCompiledStatement compiled;
  compiled.Statement.reset(statement);
  if (!compiled.Statement) {
    error = Translate("CQorvTSql->The SQL text is empty.");
    return false;
  }
  // Whatever follows the first statement must be blanks or comments only.
  const int rest = static_cast<int>(sql.c_str() + sql.size() - tail);
  if (rest > 0) {
    sqlite3_stmt* second = nullptr;
    const int result = sqlite3_prepare_v2(db, tail, rest, &second, nullptr);
    const std::unique_ptr<sqlite3_stmt, CQorvStatementFree> extra(second);
    if (result != SQLITE_OK || extra) {
      error = Translate("CQorvTSql->A query can hold only one statement.");
      return false;
    }
  }
  for (int index = 1; index <= sqlite3_bind_parameter_count(statement); ++index)
    compiled.Params.emplace_back(PlainParamName(sqlite3_bind_parameter_name(statement, index)));
  compiled.Sql = sql;
  m_Compiled = std::move(compiled);
  ReadFields();
  return true;
}

void CQorvTSqlQuery::ReadFields() {
  sqlite3_stmt* statement = m_Compiled.Statement.get();
  m_Compiled.Fields.clear();
  for (int column = sqlite3_column_count(statement) - 1; column >= 0; --column)
    m_Compiled.Fields[sqlite3_column_name(statement, column)] = column;  // the first of equal names
  m_Compiled.Reprepares = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
}

void CQorvTSqlQuery::GiveBackStatement() {
  if (m_Handle && m_Compiled.Statement) m_Handle->Statements().Keep(std::move(m_Compiled));
  m_Compiled = CQorvCompiledStatement();
}

bool CQorvTSqlQuery::HasParam(std::string_view name) const {
  return std::any_of(
      m_Compiled.Params.begin(), m_Compiled.Params.end(),
      [name](const std::string& param) { return CQorvStrings::SameTextAscii(param, name); });
}

bool CQorvTSqlQuery::Bind(std::string& error) {
  sqlite3_stmt* statement = m_Compiled.Statement.get();
  sqlite3_reset(statement);
  for (int index = 1; index <= static_cast<int>(m_Compiled.Params.size()); ++index) {
    const auto found = m_Values.find(m_Compiled.Params[index - 1]);
    int bound = SQLITE_OK;
    if (found == m_Values.end()) {
      bound = sqlite3_bind_null(statement, index);
    } else {
      const CQorvTSqlValue& value = found->second;
      const std::string& text = value.AsText();
      switch (value.Kind()) {
        case CQorvTSqlValue::EKind::Null:
          bound = sqlite3_bind_null(statement, index);
          break;
        case CQorvTSqlValue::EKind::Int64:
          bound = sqlite3_bind_int64(statement, index, value.AsInt64());
          break;
        case CQorvTSqlValue::EKind::Float:
          bound = sqlite3_bind_double(statement, index, value.AsFloat());
          break;
        case CQorvTSqlValue::EKind::DateTime:
        case CQorvTSqlValue::EKind::Text:
        case CQorvTSqlValue::EKind::Memo:
          bound = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                      SQLITE_UTF8);
          break;
        case CQorvTSqlValue::EKind::Bytes:
          bound = sqlite3_bind_blob64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT);
          break;
      }
    }
    if (bound != SQLITE_OK) {
      error = m_Handle->LastError();
      return false;
    }
  }
  return true;
}

bool CQorvTSqlQuery::ExecSqlCount(std::string& error, int64_t& rows) {
  rows = 0;
  Close();
  if (!Prepare(error) || !Bind(error)) return false;
  sqlite3* db = m_Handle->Db();
  const int64_t before = sqlite3_total_changes64(db);
  int stepped = SQLITE_ROW;
  while (stepped == SQLITE_ROW) stepped = sqlite3_step(m_Compiled.Statement.get());
  if (stepped != SQLITE_DONE) error = m_Handle->LastError();
  // Counted as a difference so that a statement that changes nothing reports 0, not the count
  // of an earlier one.
  rows = sqlite3_total_changes64(db) - before;
  sqlite3_reset(m_Compiled.Statement.get());
  return stepped == SQLITE_DONE;
}

bool CQorvTSqlQuery::ExecSql(std::string& error) {
  int64_t rows = 0;
  return ExecSqlCount(error, rows);
}

bool CQorvTSqlQuery::ExecDirect(std::string_view sql, std::string& error) {
  ClearSql();
  AddSql(sql);
  return ExecSql(error);
}

bool CQorvTSqlQuery::Open(std::string& error) {
  Close();
  if (!Prepare(error) || !Bind(error)) return false;
  m_FieldError.clear();
  m_Open = true;
  m_Handle->DataSetOpened();
  if (Step(error)) {
    // A statement kept from before a schema change may have other columns now.
    if (sqlite3_stmt_status(m_Compiled.Statement.get(), SQLITE_STMTSTATUS_REPREPARE, 0) !=
        m_Compiled.Reprepares)
      ReadFields();
    return true;
  }
  Close();
  return false;
}

bool CQorvTSqlQuery::Step(std::string& error) {
  const int stepped = sqlite3_step(m_Compiled.Statement.get());
  m_HasRow = stepped == SQLITE_ROW;
  if (m_HasRow) {
    ++m_RowNumber;
    return true;
  }
  if (stepped != SQLITE_DONE) error = m_Handle->LastError();
  // Resetting at the end lets the connection's read lock go at once.
  sqlite3_reset(m_Compiled.Statement.get());
  return stepped == SQLITE_DONE;
}

bool CQorvTSqlQuery::Next(std::string& error) {
  if (!m_Open) {
    error = Translate("CQorvTSql->The query is not open.");
    return false;
  }
  return !m_HasRow || Step(error);
}

bool CQorvTSqlQuery::Eof() const {
  return !m_Open || !m_HasRow;
}

bool CQorvTSqlQuery::First(std::string& error) {
  if (!m_Open) {
    error = Translate("CQorvTSql->The query is not open.");
    return false;
  }
  sqlite3_reset(m_Compiled.Statement.get());  // the bound values stay
  m_RowNumber = 0;
  return Step(error);
}

void CQorvTSqlQuery::Close() {
  if (!m_Open) return;
  m_Open = false;
  m_HasRow = false;
  m_RowNumber = 0;
  sqlite3_reset(m_Compiled.Statement.get());
  m_Handle->DataSetClosed();
}

void CQorvTSqlQuery::RecordFieldError(std::string message) {
  if (m_FieldError.empty()) m_FieldError = std::move(message);
}

void CQorvTSqlQuery::RecordConversionError(std::string_view field, int column) {
  sqlite3_stmt* statement = m_Compiled.Statement.get();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  const char* name = sqlite3_column_name(statement, column);
  RecordFieldError(TranslateFormat("CQorvTSql->Field %s can not be converted from \"%s\".",
                                   field.empty() && name ? std::string_view(name) : field,
                                   text ? text : ""));
}

bool CQorvTSqlQuery::TakeFieldError(std::string& error) {
  if (m_FieldError.empty()) return false;
  error = std::move(m_FieldError);
  m_FieldError.clear();
  return true;
}

int CQorvTSqlQuery::ColumnOf(std::string_view field) {
  const auto found = m_Open ? m_Compiled.Fields.find(field) : m_Compiled.Fields.end();
  if (found == m_Compiled.Fields.end()) {
    RecordFieldError(TranslateFormat("CQorvTSql->Field %s not found.", field));
    return -1;
  }
  return m_HasRow ? found->second : -1;
}

int CQorvTSqlQuery::ColumnAt(int column) {
  if (!m_Open || column < 0 || column >= sqlite3_column_count(m_Compiled.Statement.get())) {
    RecordFieldError(TranslateFormat("CQorvTSql->Field %s not found.", std::to_string(column)));
    return -1;
  }
  return m_HasRow ? column : -1;
}

int64_t CQorvTSqlQuery::Int64At(int column, std::string_view field) {
  if (column < 0) return 0;
  sqlite3_stmt* statement = m_Compiled.Statement.get();
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT: {
      const double value = std::trunc(sqlite3_column_double(statement, column));
      if (value >= -9.2e18 && value <= 9.2e18) return static_cast<int64_t>(value);
      break;
    }
    case SQLITE_NULL:
      return 0;
    default: {
      int64_t value = 0;
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      if (text && CQorvStrings::TryParseInt64(text, value)) return value;
    }
  }
  RecordConversionError(field, column);
  return 0;
}

double CQorvTSqlQuery::NumberAt(int column, std::string_view field, TextParser parse) {
  if (column < 0) return 0;
  sqlite3_stmt* statement = m_Compiled.Statement.get();
  const int type = sqlite3_column_type(statement, column);
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
    return sqlite3_column_double(statement, column);
  if (type == SQLITE_NULL) return 0;
  double value = 0;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text && parse(text, value)) return value;
  RecordConversionError(field, column);
  return 0;
}

std::string CQorvTSqlQuery::TextAt(int column) {
  if (column < 0) return {};
  sqlite3_stmt* statement = m_Compiled.Statement.get();
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return CQorvStrings::FloatToText(sqlite3_column_double(statement, column));
    default: {
      const void* bytes = sqlite3_column_blob(statement, column);
      const int length = sqlite3_column_bytes(statement, column);
      return bytes ? std::string(static_cast<const char*>(bytes), length) : std::string();
    }
  }
}

int64_t CQorvTSqlQuery::GetInt64(std::string_view field) {
  return Int64At(ColumnOf(field), field);
}

int32_t CQorvTSqlQuery::GetInt(std::string_view field) {
  const int64_t value = GetInt64(field);
  if (value >= INT32_MIN && value <= INT32_MAX) return static_cast<int32_t>(value);
  RecordConversionError(field, ColumnOf(field));
  return 0;
}

double CQorvTSqlQuery::GetFloat(std::string_view field) {
  return NumberAt(ColumnOf(field), field, CQorvStrings::TryParseFloat);
}

// A number is taken as days since 1899-12-30, a text in the stored date-time form.
double CQorvTSqlQuery::GetDateTime(std::string_view field) {
  return NumberAt(ColumnOf(field), field, QorvParseSqlDateTime);
}

std::string CQorvTSqlQuery::GetText(std::string_view field) {
  return TextAt(ColumnOf(field));
}

int64_t CQorvTSqlQuery::GetInt64At(int column) {
  return Int64At(ColumnAt(column), {});
}

double CQorvTSqlQuery::GetFloatAt(int column) {
  return NumberAt(ColumnAt(column), {}, CQorvStrings::TryParseFloat);
}

double CQorvTSqlQuery::GetDateTimeAt(int column) {
  return NumberAt(ColumnAt(column), {}, QorvParseSqlDateTime);
}

std::string CQorvTSqlQuery::GetTextAt(int column) {
  return TextAt(ColumnAt(column));
}
