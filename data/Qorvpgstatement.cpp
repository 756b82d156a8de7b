#include "data/Qorvpgstatement.h"

#include "data/Qorvpgparams.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// Type identifiers of the server's built-in types.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kTimestamp = 1114;
constexpr Oid kNumeric = 1700;

// A number as its shortest text that reads back as the same double.
std::string ExactText(double value) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

// The text form of a value the server infers the type of.
std::string ValueText(const CQorvTSqlValue& value) {
  switch (value.Kind()) {
    case CQorvTSqlValue::EKind::Int64:
      return std::to_string(value.AsInt64());
    case CQorvTSqlValue::EKind::Float:
      return ExactText(value.AsFloat());
    default:
      return value.AsText();
  }
}

// The bytes of a bytea column's hex text ("\x0a1b...").
std::string HexBytes(const char* text) {
  std::string bytes;
  const size_t length = std::strlen(text);
  for (size_t i = 2; i + 1 < length; i += 2) {
    unsigned value = 0;
    std::from_chars(text + i, text + i + 2, value, 16);
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// The stored form "yyyy-mm-dd hh:nn:ss.zzz" of the server's ISO text of a timestamp, which
// leaves out zero fractions and may carry microseconds.
std::string StoredDateTime(std::string text) {
  constexpr size_t kSeconds = 19;
  if (text.size() < kSeconds) return text;
  std::string fraction = text.size() > kSeconds + 1 && text[kSeconds] == '.'
                             ? text.substr(kSeconds + 1)
                             : std::string();
  fraction.resize(3, '0');
  return text.substr(0, kSeconds) + "." + fraction;
}

}  // namespace

std::unique_ptr<CQorvPgStatement> CQorvPgStatement::Prepare(CQorvPgHandle& handle, std::string name,
                                                            const std::string& sql,
                                                            std::string& error) {
  std::unique_ptr<CQorvPgStatement> statement(new CQorvPgStatement(handle, std::move(name)));
  std::string text;
  QorvPgNumberParams(sql, text, statement->m_Params);
  const int count = static_cast<int>(statement->m_Params.size());
  const CQorvPgResult prepared(handle.Run([&](PGconn* conn) {
    return QorvPq().PQsendPrepare(conn, statement->m_Name.c_str(), text.c_str(), count, nullptr);
  }));
  if (QorvPq().PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
    error = handle.ErrorOf(prepared.get());
    statement->m_Prepared = false;
    return nullptr;
  }
  if (!statement->Describe(error)) return nullptr;
  return statement;
}

CQorvPgStatement::CQorvPgStatement(CQorvPgHandle& handle, std::string name)
    : m_Handle(handle), m_Name(std::move(name)) {}

CQorvPgStatement::~CQorvPgStatement() {
  m_Result.reset();
  if (m_Prepared) m_Handle.Deallocate(m_Name);
}

bool CQorvPgStatement::Describe(std::string& error) {
  const CQorvPgResult described(m_Handle.Run(
      [this](PGconn* conn) { return QorvPq().PQsendDescribePrepared(conn, m_Name.c_str()); }));
  if (QorvPq().PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
    error = m_Handle.ErrorOf(described.get());
    return false;
  }
  m_Columns.clear();
  for (int column = 0; column < QorvPq().PQnfields(described.get()); ++column)
    m_Columns.emplace_back(QorvPq().PQfname(described.get(), column));
  ReadFields();
  return true;
}

bool CQorvPgStatement::Execute(const std::vector<const CQorvTSqlValue*>& values,
                               std::string& error) {
  Reset();
  std::vector<std::string> texts(values.size());
  std::vector<const char*> pointers(values.size(), nullptr);
  std::vector<int> lengths(values.size(), 0);
  std::vector<int> formats(values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const CQorvTSqlValue* value = values[i];
    if (!value || value->Kind() == CQorvTSqlValue::EKind::Null) continue;
    const bool bytes = value->Kind() == CQorvTSqlValue::EKind::Bytes;
    texts[i] = bytes ? value->AsText() : ValueText(*value);
    pointers[i] = texts[i].c_str();
    lengths[i] = static_cast<int>(texts[i].size());
    formats[i] = bytes ? 1 : 0;
  }
  m_Result = m_Handle.Run([&](PGconn* conn) {
    return QorvPq().PQsendQueryPrepared(conn, m_Name.c_str(), static_cast<int>(values.size()),
                                        pointers.data(), lengths.data(), formats.data(), 0);
  });
  const ExecStatusType status = QorvPq().PQresultStatus(m_Result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    error = m_Handle.ErrorOf(m_Result.get());
    m_Result.reset();
    return false;
  }
  const char* changed = QorvPq().PQcmdTuples(m_Result.get());
  std::from_chars(changed, changed + std::strlen(changed), m_Changes);
  return true;
}

CQorvSqlStatement::EStep CQorvPgStatement::Step(std::string&) {
  if (!m_Result || m_Row + 1 >= QorvPq().PQntuples(m_Result.get())) {
    m_Row = QorvPq().PQntuples(m_Result.get());
    return EStep::Done;
  }
  ++m_Row;
  return EStep::Row;
}

void CQorvPgStatement::Reset() {
  m_Result.reset();
  m_Row = -1;
  m_Changes = 0;
}

EQorvSqlType CQorvPgStatement::ColumnType(int column) const {
  if (QorvPq().PQgetisnull(m_Result.get(), m_Row, column)) return EQorvSqlType::Null;
  switch (TypeOf(column)) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return EQorvSqlType::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return EQorvSqlType::Float;
    case kBytea:
      return EQorvSqlType::Blob;
    default:
      return EQorvSqlType::Text;
  }
}

int64_t CQorvPgStatement::ColumnInt64(int column) const {
  const char* text = ValueOf(column);
  if (TypeOf(column) == kBool) return *text == 't' ? 1 : 0;
  int64_t value = 0;
  std::from_chars(text, text + std::strlen(text), value);
  return value;
}

double CQorvPgStatement::ColumnDouble(int column) const {
  if (ColumnType(column) == EQorvSqlType::Integer) return static_cast<double>(ColumnInt64(column));
  const char* text = ValueOf(column);
  double value = 0;
  std::from_chars(text, text + std::strlen(text), value);
  return value;
}

std::string CQorvPgStatement::ColumnText(int column) const {
  const char* text = ValueOf(column);
  switch (TypeOf(column)) {
    case kBytea:
      return HexBytes(text);
    case kTimestamp:
      return StoredDateTime(text);
    default:
      return std::string(text, QorvPq().PQgetlength(m_Result.get(), m_Row, column));
  }
}
