#include "data/Qorvsqlitestatement.h"

#include "data/Qorvsqlitehandle.h"
#include "foundation/Qorvlocale.h"

#include <sqlite3.h>

namespace {

// The parameter name without its ":", "@" or "$" prefix.
std::string PlainParamName(const char* name) {
  if (!name || !*name) return {};
  return std::string(name + 1);
}

}  // namespace

std::unique_ptr<CQorvSqliteStatement> CQorvSqliteStatement::Compile(sqlite3* db,
                                                                    const std::string& sql,
                                                                    std::string& error) {
  sqlite3_stmt* compiled = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &compiled, &tail) !=
      SQLITE_OK) {
    error = CQorvSqliteHandle::ErrorOf(db);
    return nullptr;
  }
  if (!compiled) {
    error = Translate("CQorvTSql->The SQL text is empty.");
    return nullptr;
  }
  std::unique_ptr<CQorvSqliteStatement> statement(new CQorvSqliteStatement(db, compiled));
  // Whatever follows the first statement must be blanks or comments only.
  const int rest = static_cast<int>(sql.c_str() + sql.size() - tail);
  if (rest > 0) {
    sqlite3_stmt* second = nullptr;
    const int result = sqlite3_prepare_v2(db, tail, rest, &second, nullptr);
    sqlite3_finalize(second);
    if (result != SQLITE_OK || second) {
      error = Translate("CQorvTSql->A query can hold only one statement.");
      return nullptr;
    }
  }
  return statement;
}

CQorvSqliteStatement::CQorvSqliteStatement(sqlite3* db, sqlite3_stmt* statement)
    : m_Db(db), m_Statement(statement) {
  for (int index = 1; index <= sqlite3_bind_parameter_count(statement); ++index)
    m_Params.push_back(PlainParamName(sqlite3_bind_parameter_name(statement, index)));
  ReadFields();
  m_Reprepares = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
}

CQorvSqliteStatement::~CQorvSqliteStatement() {
  sqlite3_finalize(m_Statement);
}

bool CQorvSqliteStatement::Bind(int index, const CQorvTSqlValue* value) {
  if (!value) return sqlite3_bind_null(m_Statement, index) == SQLITE_OK;
  const std::string& text = value->AsText();
  switch (value->Kind()) {
    case CQorvTSqlValue::EKind::Null:
      return sqlite3_bind_null(m_Statement, index) == SQLITE_OK;
    case CQorvTSqlValue::EKind::Int64:
      return sqlite3_bind_int64(m_Statement, index, value->AsInt64()) == SQLITE_OK;
    case CQorvTSqlValue::EKind::Float:
      return sqlite3_bind_double(m_Statement, index, value->AsFloat()) == SQLITE_OK;
    case CQorvTSqlValue::EKind::DateTime:
    case CQorvTSqlValue::EKind::Text:
    case CQorvTSqlValue::EKind::Memo:
      return sqlite3_bind_text64(m_Statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8) == SQLITE_OK;
    case CQorvTSqlValue::EKind::Bytes:
      return sqlite3_bind_blob64(m_Statement, index, text.data(), text.size(), SQLITE_TRANSIENT) ==
             SQLITE_OK;
  }
  return false;
}

bool CQorvSqliteStatement::Execute(const std::vector<const CQorvTSqlValue*>& values,
                                   std::string& error) {
  sqlite3_reset(m_Statement);
  m_Changes = 0;
  for (size_t index = 0; index < values.size(); ++index) {
    if (!Bind(static_cast<int>(index) + 1, values[index])) {
      error = CQorvSqliteHandle::ErrorOf(m_Db);
      return false;
    }
  }
  m_ChangesBefore = sqlite3_total_changes64(m_Db);
  return true;
}

CQorvSqlStatement::EStep CQorvSqliteStatement::Step(std::string& error) {
  const int stepped = sqlite3_step(m_Statement);
  // Counted as a difference so that a statement that changes nothing reports 0, not the count
  // of an earlier one.
  m_Changes = sqlite3_total_changes64(m_Db) - m_ChangesBefore;
  if (stepped == SQLITE_ROW) {
    // A statement kept from before a schema change may have other columns now.
    const int reprepares = sqlite3_stmt_status(m_Statement, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (reprepares != m_Reprepares) {
      m_Reprepares = reprepares;
      ReadFields();
    }
    return EStep::Row;
  }
  if (stepped != SQLITE_DONE) error = CQorvSqliteHandle::ErrorOf(m_Db);
  // Resetting at the end lets the connection's read lock go at once.
  sqlite3_reset(m_Statement);
  return stepped == SQLITE_DONE ? EStep::Done : EStep::Failed;
}

void CQorvSqliteStatement::Rewind() {
  sqlite3_reset(m_Statement);  // the bound values stay
  m_ChangesBefore = sqlite3_total_changes64(m_Db);
}

void CQorvSqliteStatement::Reset() {
  sqlite3_reset(m_Statement);
  sqlite3_clear_bindings(m_Statement);
}

int CQorvSqliteStatement::ColumnCount() const {
  return sqlite3_column_count(m_Statement);
}

std::string CQorvSqliteStatement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(m_Statement, column);
  return name ? name : "";
}

EQorvSqlType CQorvSqliteStatement::ColumnType(int column) const {
  switch (sqlite3_column_type(m_Statement, column)) {
    case SQLITE_NULL:
      return EQorvSqlType::Null;
    case SQLITE_INTEGER:
      return EQorvSqlType::Integer;
    case SQLITE_FLOAT:
      return EQorvSqlType::Float;
    case SQLITE_BLOB:
      return EQorvSqlType::Blob;
    default:
      return EQorvSqlType::Text;
  }
}

int64_t CQorvSqliteStatement::ColumnInt64(int column) const {
  return sqlite3_column_int64(m_Statement, column);
}

double CQorvSqliteStatement::ColumnDouble(int column) const {
  return sqlite3_column_double(m_Statement, column);
}

std::string CQorvSqliteStatement::ColumnText(int column) const {
  const void* bytes = sqlite3_column_blob(m_Statement, column);
  const int length = sqlite3_column_bytes(m_Statement, column);
  return bytes ? std::string(static_cast<const char*>(bytes), length) : std::string();
}
