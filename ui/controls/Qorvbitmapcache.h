#pragma once

#include "foundation/Qorvmap.h"

#include <QImage>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The pictures of the skins folder, each read once and kept by file name (compared without
// regard to case). Pictures are QImage, which any thread may hold and copy; the cache's state is
// guarded by its mutex and files are decoded outside it, so any thread may use the cache. A file
// being read is read once: a Load of it waits for that reading.
class CQorvBitmapCache {
 public:
  CQorvBitmapCache() = default;
  // Waits for the readings under way, which hold the cache.
  ~CQorvBitmapCache();
  CQorvBitmapCache(const CQorvBitmapCache&) = delete;
  CQorvBitmapCache& operator=(const CQorvBitmapCache&) = delete;

  // Reads the file unless it is cached. With `force`, or with the file-time check on and a
  // changed modification time, reads it again. A missing or unreadable file gives false and
  // leaves the cache as it was.
  bool Load(const std::string& fileName, bool force);
  // Starts reading the files that are neither cached nor being read on a library thread, so
  // that a later Load finds them read or waits for less.
  void LoadInBackground(const std::vector<std::string>& fileNames);
  // Copies the picture into `target` after a Load without force.
  bool AssignTo(const std::string& fileName, QImage& target);
  void SetCheckFileTime(bool check);
  size_t GetCount();

 private:
  struct CEntry {
    QImage Bitmap;
    std::filesystem::file_time_type FileTime;
  };

  // Decodes a file marked as being read, keeps it when readable and ends the mark.
  bool Read(const std::string& fileName, std::filesystem::file_time_type fileTime);

  std::mutex m_Mutex;
  // Signalled whenever a reading ends.
  std::condition_variable m_ReadingEnded;
  std::map<std::string, CEntry, WSTR_IGNORE_CASE_LESS> m_Entries;  // guarded by m_Mutex
  std::set<std::string, WSTR_IGNORE_CASE_LESS> m_Reading;          // guarded by m_Mutex
  bool m_CheckFileTime = false;                                    // guarded by m_Mutex
};

// The process's picture cache.
CQorvBitmapCache& QorvBitmapCache();
