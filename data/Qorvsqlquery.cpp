#include "data/Qorvsqlquery.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"

#include <algorithm>
#include <cmath>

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
  if (m_Handle->Statements().Take(m_SqlText, m_Compiled)) return true;
  std::unique_ptr<CQorvSqlStatement> statement = m_Handle->Compile(m_SqlText, error);
  if (!statement) return false;
  m_Compiled.Sql = m_SqlText;
  m_Compiled.Statement = std::move(statement);
  return true;
}

void CQorvTSqlQuery::GiveBackStatement() {
  if (m_Handle && m_Compiled.Statement) m_Handle->Statements().Keep(std::move(m_Compiled));
  m_Compiled = CQorvCompiledStatement();
}

bool CQorvTSqlQuery::HasParam(std::string_view name) const {
  const auto& params = Statement().Params();
  return std::any_of(params.begin(), params.end(), [name](const std::string& param) {
    return CQorvStrings::SameTextAscii(param, name);
  });
}

bool CQorvTSqlQuery::Execute(std::string& error) {
  if (!Prepare(error)) return false;
  std::vector<const CQorvTSqlValue*> values;
  for (const std::string& param : Statement().Params()) {
    const auto found = m_Values.find(param);
    values.push_back(found == m_Values.end() ? nullptr : &found->second);
  }
  return Statement().Execute(values, error);
}

bool CQorvTSqlQuery::ExecSqlCount(std::string& error, int64_t& rows) {
  rows = 0;
  Close();
  if (!Execute(error)) return false;
  CQorvSqlStatement::EStep stepped = CQorvSqlStatement::EStep::Row;
  while (stepped == CQorvSqlStatement::EStep::Row) stepped = Statement().Step(error);
  rows = Statement().Changes();
  Statement().Rewind();
  return stepped == CQorvSqlStatement::EStep::Done;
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
  if (!Execute(error)) return false;
  m_FieldError.clear();
  m_Open = true;
  m_Handle->DataSetOpened();
  if (Step(error)) return true;
  Close();
  return false;
}

bool CQorvTSqlQuery::Step(std::string& error) {
  const CQorvSqlStatement::EStep stepped = Statement().Step(error);
  m_HasRow = stepped == CQorvSqlStatement::EStep::Row;
  if (m_HasRow) ++m_RowNumber;
  return stepped != CQorvSqlStatement::EStep::Failed;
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
  Statement().Rewind();
  m_RowNumber = 0;
  return Step(error);
}

void CQorvTSqlQuery::Close() {
  if (!m_Open) return;
  m_Open = false;
  m_HasRow = false;
  m_RowNumber = 0;
  Statement().Rewind();
  m_Handle->DataSetClosed();
}

void CQorvTSqlQuery::RecordFieldError(std::string message) {
  if (m_FieldError.empty()) m_FieldError = std::move(message);
}

void CQorvTSqlQuery::RecordConversionError(std::string_view field, int column) {
  const std::string name = field.empty() ? Statement().ColumnName(column) : std::string(field);
  RecordFieldError(TranslateFormat("CQorvTSql->Field %s can not be converted from \"%s\".", name,
                                   TextAt(column)));
}

bool CQorvTSqlQuery::TakeFieldError(std::string& error) {
  if (m_FieldError.empty()) return false;
  error = std::move(m_FieldError);
  m_FieldError.clear();
  return true;
}

int CQorvTSqlQuery::ColumnOf(std::string_view field) {
  if (m_Open) {
    const auto& fields = Statement().Fields();
    const auto found = fields.find(field);
    if (found != fields.end()) return m_HasRow ? found->second : -1;
  }
  RecordFieldError(TranslateFormat("CQorvTSql->Field %s not found.", field));
  return -1;
}

int CQorvTSqlQuery::ColumnAt(int column) {
  if (!m_Open || column < 0 || column >= Statement().ColumnCount()) {
    RecordFieldError(TranslateFormat("CQorvTSql->Field %s not found.", std::to_string(column)));
    return -1;
  }
  return m_HasRow ? column : -1;
}

int64_t CQorvTSqlQuery::Int64At(int column, std::string_view field) {
  if (column < 0) return 0;
  switch (Statement().ColumnType(column)) {
    case EQorvSqlType::Integer:
      return Statement().ColumnInt64(column);
    case EQorvSqlType::Float: {
      const double value = std::trunc(Statement().ColumnDouble(column));
      if (value >= -9.2e18 && value <= 9.2e18) return static_cast<int64_t>(value);
      break;
    }
    case EQorvSqlType::Null:
      return 0;
    default: {
      int64_t value = 0;
      if (CQorvStrings::TryParseInt64(Statement().ColumnText(column), value)) return value;
    }
  }
  RecordConversionError(field, column);
  return 0;
}

double CQorvTSqlQuery::NumberAt(int column, std::string_view field, TextParser parse) {
  if (column < 0) return 0;
  const EQorvSqlType type = Statement().ColumnType(column);
  if (type == EQorvSqlType::Integer || type == EQorvSqlType::Float)
    return Statement().ColumnDouble(column);
  if (type == EQorvSqlType::Null) return 0;
  double value = 0;
  if (parse(Statement().ColumnText(column), value)) return value;
  RecordConversionError(field, column);
  return 0;
}

std::string CQorvTSqlQuery::TextAt(int column) {
  if (column < 0) return {};
  switch (Statement().ColumnType(column)) {
    case EQorvSqlType::Null:
      return {};
    case EQorvSqlType::Integer:
      return std::to_string(Statement().ColumnInt64(column));
    case EQorvSqlType::Float:
      return CQorvStrings::FloatToText(Statement().ColumnDouble(column));
    default:
      return Statement().ColumnText(column);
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
