#include "foundation/platform/Qorvmachine.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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

}  // namespace QorvPlatform
