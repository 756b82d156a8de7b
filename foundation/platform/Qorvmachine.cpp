#include "foundation/platform/Qorvmachine.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace QorvPlatform {

std::pair<int, int> GetKernelVersion() {
  utsname name{};
  if (uname(&name) != 0) return {0, 0};
  int major = 0, minor = 0;
  std::sscanf(name.release, "%d.%d", &major, &minor);
  return {major, minor};
}

std::string GetOSName() {
  utsname name{};
  if (uname(&name) != 0) return "Linux";
  return std::string(name.sysname) + " " + name.release;
}

Architecture GetArchitecture() {
#if defined(__x86_64__)
  return Architecture::X64;
#elif defined(__i386__)
  return Architecture::X86;
#elif defined(__aarch64__)
  return Architecture::Arm64;
#elif defined(__arm__)
  return Architecture::Arm32;
#else
  return Architecture::Unknown;
#endif
}

#if !defined(__i386__) && !defined(__x86_64__)
namespace {

// FNV-1a over the processor description, for processors without cpuid.
uint32_t HashText(std::string_view text, uint32_t seed) {
  uint32_t hash = seed;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

ProcessorWords WordsFromCpuinfo() {
  std::ifstream in("/proc/cpuinfo");
  std::string line, description;
  while (std::getline(in, line)) {
    if (line.rfind("processor", 0) == 0 && !description.empty()) break;  // first processor only
    description += line;
    description += '\n';
  }
  if (description.empty()) return {};
  return {HashText(description, 2166136261u), HashText(description, 0x01000193u), 0, 0};
}

}  // namespace
#endif

ProcessorWords ReadProcessorWords() {
#if defined(__i386__) || defined(__x86_64__)
  ProcessorWords words;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    words.leaf1Edx = edx;
    words.leaf1Eax = eax;
  }
  if (__get_cpuid(3, &eax, &ebx, &ecx, &edx)) {
    words.leaf3Edx = edx;
    words.leaf3Ecx = ecx;
  }
  return words;
#else
  return WordsFromCpuinfo();
#endif
}

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.pop_back();
  return line;
}

struct RootMount {
  std::string device;  // "major:minor"
  std::string source;
};

// The file system mounted at "/"; when several are, the last one hides the others.
RootMount FindRootMount(const std::string& mountinfo) {
  std::ifstream in(mountinfo);
  RootMount found;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, field;
    if (!(fields >> id >> parent >> device >> root >> mountPoint) || mountPoint != "/") continue;
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    fields >> type >> source;
    found = {device, source};
  }
  return found;
}

// Matched by device number; a file system whose device number is not the block device's
// (btrfs) is matched by the name of its source device instead.
std::string RootFileSystemUuid(const std::string& root) {
  namespace fs = std::filesystem;
  const RootMount mount = FindRootMount(root + "/proc/self/mountinfo");
  if (mount.device.empty()) return {};
  const std::string sourceName = fs::path(mount.source).filename().string();
  std::string byName;
  std::error_code error;
  for (fs::directory_iterator entry(root + "/dev/disk/by-uuid", error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code linkError;
    const std::string target = fs::read_symlink(entry->path(), linkError).filename().string();
    if (linkError || target.empty()) continue;
    const std::string uuid = entry->path().filename().string();
    if (FirstLine(root + "/sys/class/block/" + target + "/dev") == mount.device) return uuid;
    if (byName.empty() && target == sourceName) byName = uuid;
  }
  return byName;
}

}  // namespace

std::string ReadDiskIdentity(const std::string& root) {
  return FirstLine(root + "/etc/machine-id") + RootFileSystemUuid(root);
}

}  // namespace QorvPlatform
