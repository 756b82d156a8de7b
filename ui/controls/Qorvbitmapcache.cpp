#include "ui/controls/Qorvbitmapcache.h"

#include "foundation/Qorvthread.h"

#include <system_error>
#include <utility>

CQorvBitmapCache::~CQorvBitmapCache() {
  std::unique_lock lock(m_Mutex);
  m_ReadingEnded.wait(lock, [this] { return m_Reading.empty(); });
}

bool CQorvBitmapCache::Load(const std::string& fileName, bool force) {
  std::unique_lock lock(m_Mutex);
  m_ReadingEnded.wait(lock, [&] { return !m_Reading.contains(fileName); });
  const auto cached = m_Entries.find(fileName);
  if (cached != m_Entries.end() && !m_CheckFileTime && !force) return true;
  std::error_code failure;
  const auto fileTime = std::filesystem::last_write_time(fileName, failure);
  if (failure) return false;
  if (cached != m_Entries.end() && !force && cached->second.FileTime == fileTime) return true;
  m_Reading.insert(fileName);
  lock.unlock();
  return Read(fileName, fileTime);
}

void CQorvBitmapCache::LoadInBackground(const std::vector<std::string>& fileNames) {
  std::vector<std::pair<std::string, std::filesystem::file_time_type>> marked;
  {
    const std::lock_guard guard(m_Mutex);
    for (const std::string& fileName : fileNames) {
      if (m_Entries.contains(fileName) || m_Reading.contains(fileName)) continue;
      std::error_code failure;
      const auto fileTime = std::filesystem::last_write_time(fileName, failure);
      if (!failure && m_Reading.insert(fileName).second) marked.emplace_back(fileName, fileTime);
    }
  }
  if (marked.empty()) return;
  if (QorvRunDetached("QorvBitmapCache", [this, marked] {
        for (const auto& [fileName, fileTime] : marked) Read(fileName, fileTime);
      }))
    return;
  const std::lock_guard guard(m_Mutex);
  for (const auto& [fileName, fileTime] : marked) m_Reading.erase(fileName);
  m_ReadingEnded.notify_all();
}

bool CQorvBitmapCache::Read(const std::string& fileName, std::filesystem::file_time_type fileTime) {
  QImage bitmap;
  const bool read = bitmap.load(QString::fromStdString(fileName));
  // Signalled under the mutex: a waiting destructor cannot end the cache before it is told.
  const std::lock_guard guard(m_Mutex);
  if (read) m_Entries.insert_or_assign(fileName, CEntry{std::move(bitmap), fileTime});
  m_Reading.erase(fileName);
  m_ReadingEnded.notify_all();
  return read;
}

bool CQorvBitmapCache::AssignTo(const std::string& fileName, QImage& target) {
  if (!Load(fileName, false)) return false;
  const std::lock_guard guard(m_Mutex);
  const auto cached = m_Entries.find(fileName);
  if (cached == m_Entries.end()) return false;
  target = cached->second.Bitmap;
  return !target.isNull();
}

void CQorvBitmapCache::SetCheckFileTime(bool check) {
  const std::lock_guard guard(m_Mutex);
  m_CheckFileTime = check;
}

size_t CQorvBitmapCache::GetCount() {
  const std::lock_guard guard(m_Mutex);
  return m_Entries.size();
}

CQorvBitmapCache& QorvBitmapCache() {
  static CQorvBitmapCache cache;
  return cache;
}
