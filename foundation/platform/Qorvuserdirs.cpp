#include "foundation/platform/Qorvuserdirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace QorvPlatform {

namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string();
}

// Creates the folder 0700 or accepts an existing one that this user owns and nobody else can
// enter.
bool EnsurePrivateDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != ::getuid()) return false;
  return (info.st_mode & 0077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

}  // namespace

std::string GetHomeDir() {
  std::string home = FromEnvironment("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

std::string GetDocumentsDir() {
  const std::string documents = FromEnvironment("XDG_DOCUMENTS_DIR");
  return documents.empty() ? GetHomeDir() + "/Documents" : documents;
}

std::string GetConfigDir() {
  const std::string config = FromEnvironment("XDG_CONFIG_HOME");
  return config.empty() ? GetHomeDir() + "/.config" : config;
}

std::string GetPrivateRuntimeDir() {
  const std::string runtime = FromEnvironment("XDG_RUNTIME_DIR");
  const std::string path =
      runtime.empty() ? "/tmp/tillora-" + std::to_string(::getuid()) : runtime + "/tillora";
  return EnsurePrivateDir(path) ? path : std::string();
}

std::string GetExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace QorvPlatform
