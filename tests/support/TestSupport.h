#pragma once

#include "foundation/Qorvsystem.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

// A clock the test moves by hand.
class CQorvManualClock final : public IQorvClock {
 public:
  uint32_t Tick() const override { return static_cast<uint32_t>(m_Milliseconds.load()); }
  uint64_t Milliseconds() const override { return m_Milliseconds; }
  // The machine started this long before the counter's zero.
  uint64_t BootMilliseconds() const override { return m_BootOffset + m_Milliseconds; }
  double Now() const override { return m_Now; }

  void SetMilliseconds(uint64_t value) { m_Milliseconds = value; }
  void Advance(uint64_t milliseconds) { m_Milliseconds += milliseconds; }
  void SetNow(double value) { m_Now = value; }
  void SetBootOffset(uint64_t milliseconds) { m_BootOffset = milliseconds; }

 private:
  std::atomic<uint64_t> m_BootOffset{0};
  std::atomic<uint64_t> m_Milliseconds{0};
  std::atomic<double> m_Now{0};
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class CTempDir {
 public:
  CTempDir();
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;

  const std::string& Path() const { return m_Path; }
  std::string File(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The staged run layout of the build (stage/bin/linux64, lang, skins, others).
std::string StageDir();
// The source tree the tests were built from.
std::string SourceDir();
// The build folder of the tests (its install rules and package configuration).
std::string BinaryDir();
// Runs `command` through the shell with its standard error joined to `output`; its exit code,
// or -1 when it could not run or did not exit.
int RunCommand(const std::string& command, std::string& output);
// Starts `arguments[0]` with `arguments` and exactly `environment`, plus this process's sanitizer
// option variables, so that a sanitizer build checks the program as it checks the tests. Its
// process id, or 0 when it did not start.
pid_t SpawnProcess(std::vector<std::string> arguments, std::vector<std::string> environment);

// The entry of a ZIP archive held in memory; false when it is missing.
bool ZipEntry(const std::string& archive, const std::string& name, std::string& content);
