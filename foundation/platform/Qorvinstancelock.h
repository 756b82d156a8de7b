#pragma once

#include <string>

namespace QorvPlatform {

// An exclusive flock on a lock file, held until destruction (or the process ends).
class CQorvInstanceLock {
 public:
  CQorvInstanceLock() = default;
  ~CQorvInstanceLock();
  CQorvInstanceLock(const CQorvInstanceLock&) = delete;
  CQorvInstanceLock& operator=(const CQorvInstanceLock&) = delete;

  // False when another process holds the lock (or the file cannot be opened).
  bool Acquire(const std::string& path);

 private:
  int m_File = -1;
};

}  // namespace QorvPlatform
