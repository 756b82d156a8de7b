#include "data/Qorvsqlquery.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"

#include <sqlite3.h>

#include <cmath>

namespace {

// The parameter name without its ":", "@" or "$" prefix.
std::string_view PlainParamName(const char* name) {
  if (!name || !*name) return {};
  return std::string_view(name + 1);
}

}  // namespace

void CQorvTSqlQuery::StatementDeleter::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

CQorvTSqlQuery::CQorvTSqlQuery(CQorvTSql* session, CQorvTSqlConnection* connection)
    : m_Session(session), m_Handle(connection ? connection->GetHandle() : nullptr) {}

CQorvTSqlQuery::~CQorvTSqlQuery() {
  Close();
}

void CQorvTSqlQuery::ClearSql() {
  Close();
  m_Lines.clear();
}

void CQorvTSqlQuery::AddSql(std::string_view line) {
  Close();
  m_Lines.emplace_back(line);
}

std::string CQorvTSqlQuery::GetSqlText() const {
  std::string text;
  for (const auto& line : m_Lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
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
  const std::string sql = GetSqlText();
  if (m_Statement && sql == m_PreparedSql) return true;
  m_Statement.reset();
  m_Fields.clear();
  if (!m_Handle) {
    error = Translate("CQorvTSql->No connection in pool.");
    return false;
  }
  sqlite3* db = m_Handle->Db();
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail) !=
      SQLITE_OK) {
    error = m_Handle->LastError();
    return false;
  }
  std::unique_ptr<sqlite3_stmt, StatementDeleter> prepared(statement);
  if (!prepared) {
    error = Translate("CQorvTSql->The SQL text is empty.");
    return false;
  }
  // Whatever follows the first statement must be blanks or comments only.
  const int rest = static_cast<int>(sql.c_str() + sql.size() - tail);
  if (rest > 0) {
    sqlite3_stmt* second = nullptr;
    const int compiled = sqlite3_prepare_v2(db, tail, rest, &second, nullptr);
    std::unique_ptr<sqlite3_stmt, StatementDeleter> extra(second);
    if (compiled != SQLITE_OK || extra) {
      error = Translate("CQorvTSql->A query can hold only one statement.");
      return false;
    }
  }
  for (int column = sqlite3_column_count(statement) - 1; column >= 0; --column)
    m_Fields[sqlite3_column_name(statement, column)] = column;  // the first of equal names wins
  m_Statement = std::move(prepared);
  m_PreparedSql = sql;
  return true;
}

bool CQorvTSqlQuery::HasParam(std::string_view name) const {
  sqlite3_stmt* statement = m_Statement.get();
  const int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) {
    if (CQorvStrings::SameTextAscii(PlainParamName(sqlite3_bind_parameter_name(statement, index)),
                                    name))
      return true;
  }
  return false;
}

bool CQorvTSqlQuery::Bind(std::string& error) {
  sqlite3_stmt* statement = m_Statement.get();
  sqlite3_reset(statement);
  const int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) {
    const auto found = m_Values.find(PlainParamName(sqlite3_bind_parameter_name(statement, index)));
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
  while (stepped == SQLITE_ROW) stepped = sqlite3_step(m_Statement.get());
  if (stepped != SQLITE_DONE) error = m_Handle->LastError();
  // Counted as a difference so that a statement that changes nothing reports 0, not the count
  // of an earlier one.
  rows = sqlite3_total_changes64(db) - before;
  sqlite3_reset(m_Statement.get());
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
  if (Step(error)) return true;
  Close();
  return false;
}

bool CQorvTSqlQuery::Step(std::string& error) {
  const int stepped = sqlite3_step(m_Statement.get());
  m_HasRow = stepped == SQLITE_ROW;
  if (m_HasRow) {
    ++m_RowNumber;
    return true;
  }
  if (stepped != SQLITE_DONE) error = m_Handle->LastError();
  // Resetting at the end lets the connection's read lock go at once.
  sqlite3_reset(m_Statement.get());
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
  sqlite3_reset(m_Statement.get());  // the bound values stay
  m_RowNumber = 0;
  return Step(error);
}

void CQorvTSqlQuery::Close() {
  if (!m_Open) return;
  m_Open = false;
  m_HasRow = false;
  m_RowNumber = 0;
  sqlite3_reset(m_Statement.get());
  m_Handle->DataSetClosed();
}

void CQorvTSqlQuery::RecordFieldError(std::string message) {
  if (m_FieldError.empty()) m_FieldError = std::move(message);
}

void CQorvTSqlQuery::RecordConversionError(std::string_view field, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_Statement.get(), column));
  RecordFieldError(TranslateFormat("CQorvTSql->Field %s can not be converted from \"%s\".", field,
                                   text ? text : ""));
}

bool CQorvTSqlQuery::TakeFieldError(std::string& error) {
  if (m_FieldError.empty()) return false;
  error = std::move(m_FieldError);
  m_FieldError.clear();
  return true;
}

int CQorvTSqlQuery::ColumnOf(std::string_view field) {
  const auto found = m_Open ? m_Fields.find(field) : m_Fields.end();
  if (found == m_Fields.end()) {
    RecordFieldError(TranslateFormat("CQorvTSql->Field %s not found.", field));
    return -1;
  }
  return m_HasRow ? found->second : -1;
}

int64_t CQorvTSqlQuery::GetInt64(std::string_view field) {
  const int column = ColumnOf(field);
  if (column < 0) return 0;
  sqlite3_stmt* statement = m_Statement.get();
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

int32_t CQorvTSqlQuery::GetInt(std::string_view field) {
  const int64_t value = GetInt64(field);
  if (value >= INT32_MIN && value <= INT32_MAX) return static_cast<int32_t>(value);
  RecordConversionError(field, ColumnOf(field));
  return 0;
}

double CQorvTSqlQuery::GetNumber(std::string_view field, TextParser parse) {
  const int column = ColumnOf(field);
  if (column < 0) return 0;
  sqlite3_stmt* statement = m_Statement.get();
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

double CQorvTSqlQuery::GetFloat(std::string_view field) {
  return GetNumber(field, CQorvStrings::TryParseFloat);
}

// A number is taken as days since 1899-12-30, a text in the stored date-time form.
double CQorvTSqlQuery::GetDateTime(std::string_view field) {
  return GetNumber(field, QorvParseSqlDateTime);
}

std::string CQorvTSqlQuery::GetText(std::string_view field) {
  const int column = ColumnOf(field);
  if (column < 0) return {};
  sqlite3_stmt* statement = m_Statement.get();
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
