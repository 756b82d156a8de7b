#pragma once

#include "foundation/Qorvlock.h"
#include "foundation/Qorvmap.h"

#include <QImage>

#include <filesystem>
#include <map>
#include <string>

// The pictures of the skins folder, each read once and kept by file name (compared without
// regard to case). Pictures are QImage, which any thread may hold and copy; every operation
// holds the cache's lock, so any thread may use the cache.
class CQorvBitmapCache {
 public:
  // Reads the file unless it is cached. With `force`, or with the file-time check on and a
  // changed modification time, reads it again. A missing or unreadable file gives false and
  // leaves the cache as it was.
  bool Load(const std::string& fileName, bool force);
  // Copies the picture into `target` after a Load without force.
  bool AssignTo(const std::string& fileName, QImage& target);
  void SetCheckFileTime(bool check);
  size_t GetCount();

 private:
  struct CEntry {
    QImage Bitmap;
    std::filesystem::file_time_type FileTime;
  };

  CQorvLock m_Lock;
  std::map<std::string, CEntry, WSTR_IGNORE_CASE_LESS> m_Entries;  // guarded by m_Lock
  bool m_CheckFileTime = false;                                    // guarded by m_Lock
};

// The process's picture cache.
CQorvBitmapCache& QorvBitmapCache();
