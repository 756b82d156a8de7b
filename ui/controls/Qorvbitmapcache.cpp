#include "ui/controls/Qorvbitmapcache.h"

#include <system_error>

bool CQorvBitmapCache::Load(const std::string& fileName, bool force) {
  const CQorvLockGuard guard(m_Lock);
  const auto cached = m_Entries.find(fileName);
  if (cached != m_Entries.end() && !m_CheckFileTime && !force) return true;
  std::error_code failure;
  const auto fileTime = std::filesystem::last_write_time(fileName, failure);
  if (failure) return false;
  if (cached != m_Entries.end() && !force && cached->second.FileTime == fileTime) return true;
  QImage bitmap;
  if (!bitmap.load(QString::fromStdString(fileName))) return false;
  m_Entries.insert_or_assign(fileName, CEntry{std::move(bitmap), fileTime});
  return true;
}

bool CQorvBitmapCache::AssignTo(const std::string& fileName, QImage& target) {
  const CQorvLockGuard guard(m_Lock);
  if (!Load(fileName, false)) return false;
  const auto cached = m_Entries.find(fileName);
  if (cached == m_Entries.end()) return false;
  target = cached->second.Bitmap;
  return !target.isNull();
}

void CQorvBitmapCache::SetCheckFileTime(bool check) {
  const CQorvLockGuard guard(m_Lock);
  m_CheckFileTime = check;
}

size_t CQorvBitmapCache::GetCount() {
  const CQorvLockGuard guard(m_Lock);
  return m_Entries.size();
}

CQorvBitmapCache& QorvBitmapCache() {
  static CQorvBitmapCache cache;
  return cache;
}
