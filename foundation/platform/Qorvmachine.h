#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Machine facts read from the operating system (uname, cpuid, /proc/cpuinfo).
namespace QorvPlatform {

enum class Architecture { X86, X64, Arm32, Arm64, Unknown };

struct ProcessorWords {
  uint32_t leaf1Edx = 0;
  uint32_t leaf1Eax = 0;
  uint32_t leaf3Edx = 0;
  uint32_t leaf3Ecx = 0;
};

// Major and minor numbers of the running kernel's release.
std::pair<int, int> GetKernelVersion();
// The system's name and release, for example "Linux 6.1.0-18-amd64".
std::string GetOSName();
Architecture GetArchitecture();
// Leaves 1 and 3 of the processor identification; on processors without cpuid the
// identification words are derived from /proc/cpuinfo, or all zero.
ProcessorWords ReadProcessorWords();
// The machine id (/etc/machine-id) followed by the UUID of the file system mounted at "/"
// (found through /proc/self/mountinfo, /dev/disk/by-uuid and /sys/class/block); a part that
// cannot be read is left out. `root` is prefixed to every path (tests give a fake tree).
std::string ReadDiskIdentity(const std::string& root = "");

}  // namespace QorvPlatform
