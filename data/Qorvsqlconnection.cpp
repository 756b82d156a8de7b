#include "data/Qorvsqlconnection.h"

#include "data/Qorvpghandle.h"
#include "data/Qorvsqlitehandle.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"

void CQorvTSqlConnection::SetParam(std::string_view name, std::string_view value) {
  for (auto& item : m_Params) {
    if (CQorvStrings::SameTextAscii(item.name, name)) {
      item.value = value;
      return;
    }
  }
  m_Params.push_back({std::string(name), std::string(value)});
}

std::string CQorvTSqlConnection::GetParam(std::string_view name) const {
  for (const auto& item : m_Params)
    if (CQorvStrings::SameTextAscii(item.name, name)) return item.value;
  return {};
}

std::string CQorvTSqlConnection::GetParamsText() const {
  std::string text;
  for (const auto& item : m_Params) text += item.name + "=" + item.value + "\n";
  return text;
}

void CQorvTSqlConnection::SetParamsText(std::string_view text) {
  m_Params.clear();
  std::vector<std::string> lines;
  CQorvStrings::SplitText(text, "\n", lines);
  for (const auto& line : lines) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) SetParam(line.substr(0, equals), line.substr(equals + 1));
  }
}

bool CQorvTSqlConnection::Connect(std::string& error) {
  Disconnect();
  if (CQorvStrings::SameTextAscii(GetParam("DriverID"), "PG"))
    m_Handle = CQorvPgHandle::Open(*this, error);
  else
    m_Handle = CQorvSqliteHandle::Open(*this, error);
  return m_Handle != nullptr;
}

bool CQorvTSqlConnection::InTransaction() const {
  return m_Handle && m_Handle->InTransaction();
}

bool CQorvTSqlConnection::StartTransaction(std::string& error) {
  if (!IsConnected() && !Connect(error)) return false;
  return m_Handle->Begin(error);
}

bool CQorvTSqlConnection::Commit(std::string& error) {
  if (!m_Handle) return NotConnected(error);
  return m_Handle->Commit(error);
}

bool CQorvTSqlConnection::Rollback(std::string& error) {
  if (!m_Handle) return NotConnected(error);
  return m_Handle->Rollback(error);
}

bool CQorvTSqlConnection::NotConnected(std::string& error) {
  error = Translate("CQorvTSql->No connection in pool.");
  return false;
}
