#include "foundation/platform/Qorvinstancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace QorvPlatform {

CQorvInstanceLock::~CQorvInstanceLock() {
  if (m_File >= 0) ::close(m_File);
}

bool CQorvInstanceLock::Acquire(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file < 0) return false;
  if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
    ::close(file);
    return false;
  }
  m_File = file;
  return true;
}

}  // namespace QorvPlatform
