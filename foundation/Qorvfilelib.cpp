#include "foundation/Qorvfilelib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace CQorvFileLib {

namespace {

bool IsDelimiter(char c) {
  return c == '/' || c == '\\' || c == ':';
}

size_t LastDelimiter(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsDelimiter(path[i - 1])) return i - 1;
  return std::string_view::npos;
}

bool WriteAll(int file, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t count = ::write(file, bytes.data() + done, bytes.size() - done);
    if (count > 0)
      done += static_cast<size_t>(count);
    else if (count == 0 || errno != EINTR)
      return false;
  }
  return true;
}

}  // namespace

std::string GetPathDelimiter() {
  return "/";
}

std::string ExtractFilePathNoDelimiter(std::string_view path) {
  const size_t last = LastDelimiter(path);
  if (last == std::string_view::npos) return {};
  std::string folder(path.substr(0, last + 1));
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

std::string ExpandFileName(std::string_view path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(path), error);
  if (error) return std::string(path);
  return absolute.lexically_normal().string();
}

std::string ExtractFileName(std::string_view path) {
  const size_t last = LastDelimiter(path);
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string ExtractFileExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string GetFileNameWithoutExtension(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetPathWithoutExtension(std::string_view path) {
  for (size_t i = path.size(); i > 1; --i) {
    const char c = path[i - 1];
    if (c == '.') return std::string(path.substr(0, i - 1));
    if (IsDelimiter(c)) return {};
  }
  return {};
}

std::string IncludeTrailingDelimiter(std::string_view path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return std::string(path);
  return std::string(path) + "/";
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  return IncludeTrailingDelimiter(folder) + std::string(name);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ForceDirectories(const std::string& path) {
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    const std::string prefix = path.substr(0, i);
    if (prefix.empty() || DirectoryExists(prefix)) continue;
    if (::mkdir(prefix.c_str(), 0777) != 0 && !DirectoryExists(prefix)) return false;
  }
  return true;
}

bool DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool CopyFile(const std::string& source, const std::string& target, bool overwrite) {
  std::error_code error;
  const auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  return fs::copy_file(source, target, options, error) && !error;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  return WriteFileAtomicInPieces(path, [bytes](const CFileWriter& write) { return write(bytes); });
}

bool WriteFileAtomicInPieces(const std::string& path, const CFileFiller& fill) {
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  struct stat info {};
  const bool replacing = ::stat(path.c_str(), &info) == 0;
  // A replacement is the owner's alone until it is whole, then gets the target's permissions:
  // a private file is never readable by others while it is written. A new file is made as the
  // process's umask says.
  ::unlink(temporary.c_str());
  const int file =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
  if (file < 0) return false;
  bool written = fill([file](std::string_view bytes) { return WriteAll(file, bytes); });
  if (replacing) written = written && ::fchmod(file, info.st_mode & 07777) == 0;
  written = ::close(file) == 0 && written;
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string GetShortcutExtension() {
  return ".lnk";
}

bool ResolveShortcut(const std::string& path, std::string& target) {
  target.clear();
  std::error_code error;
  if (!fs::is_symlink(path, error)) return false;
  const fs::path resolved = fs::canonical(path, error);
  if (error) return false;
  target = resolved.string();
  return true;
}

}  // namespace CQorvFileLib
