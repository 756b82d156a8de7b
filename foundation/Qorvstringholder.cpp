#include "foundation/Qorvstringholder.h"

bool CQorvSyncWideString::Set(std::string_view text) {
  CQorvLockGuard guard(m_Lock);
  m_Text = text;
  return true;
}

std::string CQorvSyncWideString::Get() {
  CQorvLockGuard guard(m_Lock);
  return m_Text;
}

void CQorvSyncWideString::Clear() {
  CQorvLockGuard guard(m_Lock);
  m_Text.clear();
  m_Text.shrink_to_fit();
}

bool CQorvStringList::Add(std::string_view text) {
  m_Items.emplace_back(text);
  return true;
}

std::string CQorvStringList::Get(int32_t index) const {
  if (index < 0 || index >= GetCount()) return {};
  return m_Items[index];
}
