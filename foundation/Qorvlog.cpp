#include "foundation/Qorvlog.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool WriteAll(int file, std::string_view bytes, size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

std::string EntryLine(const IQorvClock& clock, std::string_view text) {
  return CQorvAppUtil::NowText(clock) + " " + std::string(text) + "\r\n";
}

}  // namespace

CQorvLog::CQorvLog(const IQorvClock& clock) : m_Clock(clock) {}

CQorvLog::~CQorvLog() {
  if (m_File >= 0) ::close(m_File);
}

bool CQorvLog::OpenDefault(const std::string& name) {
  CQorvLockGuard guard(m_Lock);
  const std::string folder = GetLogDir();
  if (!CQorvFileLib::ForceDirectories(folder)) return false;
  const std::string base =
      name.empty() ? CQorvFileLib::GetFileNameWithoutExtension(GetAppFileName()) : name;
  return OpenLocked(CQorvFileLib::JoinPath(folder, base + ".log"));
}

bool CQorvLog::Open(const std::string& path) {
  CQorvLockGuard guard(m_Lock);
  return OpenLocked(path);
}

bool CQorvLog::OpenLocked(const std::string& path) {
  CloseLocked();
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) return false;
  const off_t size = ::lseek(file, 0, SEEK_END);
  if (size < 0) {
    ::close(file);
    return false;
  }
  m_File = file;
  m_FileName = path;
  m_Day = CQorvAppUtil::DateOf(m_Clock.Now());
  if (size == 0) {
    m_CurrentSize.Set(0);
    if (!WriteHeader()) {
      CloseLocked();
      return false;
    }
  }
  m_CurrentSize.Add(size);
  return true;
}

void CQorvLog::Close() {
  CQorvLockGuard guard(m_Lock);
  CloseLocked();
}

void CQorvLog::CloseLocked() {
  if (m_File < 0) return;
  ::close(m_File);
  m_File = -1;
  m_FileName.clear();
  m_CurrentSize.Set(0);
}

void CQorvLog::SetMaxSize(int64_t bytes) {
  m_MaxSize.Set(bytes);
}

bool CQorvLog::WriteHeader() {
  CQorvAppIdentity& identity = AppIdentity();
  return WriteBytesLocked(kByteOrderMark) &&
         WriteBytesLocked("#Software: " + identity.ProductName.Get() + "\r\n") &&
         WriteBytesLocked("#Version: " + identity.Version.Get() + "\r\n") &&
         WriteBytesLocked("#Date: " + CQorvAppUtil::NowText(m_Clock) + "\r\n") &&
         WriteBytesLocked("#Fields: " + m_Fields + "\r\n");
}

bool CQorvLog::WriteBytesLocked(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (m_File < 0) return false;
  const int64_t limit = m_MaxSize.Get();
  // A till runs for days: each day's entries start a file of their own.
  const bool newDay = CQorvAppUtil::DateOf(m_Clock.Now()) != m_Day;
  if ((newDay || (limit > 0 && m_CurrentSize.Get() >= limit)) && !RotateLocked()) return false;
  if (::lseek(m_File, 0, SEEK_END) < 0) return false;
  size_t written = 0;
  const bool complete = WriteAll(m_File, bytes, written);
  m_CurrentSize.Add(static_cast<int64_t>(written));
  return complete;
}

bool CQorvLog::RotateLocked() {
  const std::string path = m_FileName;
  const std::string base = CQorvFileLib::GetPathWithoutExtension(path);
  const std::string ext = CQorvFileLib::ExtractFileExt(path);
  // Named by the day of its entries.
  const std::string stem =
      (base.empty() ? path : base) + "_" + CQorvAppUtil::FormatDateTime("yyyymmdd", m_Day);
  std::string candidate = stem + ext;
  for (int i = 1; CQorvFileLib::FileExists(candidate); ++i)
    candidate = stem + "_" + std::to_string(i) + ext;
  CloseLocked();
  ::rename(path.c_str(), candidate.c_str());
  return OpenLocked(path);
}

bool CQorvLog::Write(std::string_view text) {
  CQorvLockGuard guard(m_Lock);
  return WriteBytesLocked(EntryLine(m_Clock, CQorvStrings::FromUtf8(text)));
}

bool CQorvLog::WriteUtf8(std::string_view bytes) {
  return Write(bytes);
}

bool CQorvLog::WriteStream(const CQorvStream& stream) {
  return Write(stream.View());
}

bool CQorvLog::WriteRaw(std::string_view text) {
  CQorvLockGuard guard(m_Lock);
  return WriteBytesLocked(CQorvStrings::FromUtf8(text));
}

std::string CQorvLog::GetFileName() {
  CQorvLockGuard guard(m_Lock);
  return m_FileName;
}

// Entries go straight to the file; there is no cache to write out.
bool CQorvLog::Flush() {
  return true;
}

CQorvLog& QorvLog() {
  static CQorvLog log;
  return log;
}

bool WriteEmergency(std::string_view message) {
  const std::string executable = GetAppFileName();
  if (executable.empty()) return false;
  const std::string base = CQorvFileLib::GetPathWithoutExtension(executable);
  const std::string path = (base.empty() ? executable : base) + ".log";
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (file < 0) return false;
  size_t written = 0;
  const bool ok = WriteAll(file, EntryLine(QorvSystemClock(), message), written);
  ::close(file);
  return ok;
}
