#pragma once

#include "foundation/Qorvlibrary.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything in it.
class CBenchDir {
 public:
  CBenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tillora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_Path = pattern;
  }
  ~CBenchDir() {
    std::error_code error;
    if (!m_Path.empty()) std::filesystem::remove_all(m_Path, error);
  }
  CBenchDir(const CBenchDir&) = delete;
  CBenchDir& operator=(const CBenchDir&) = delete;

  std::string File(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

// A till's private folders for the run, set in this process's environment before the till
// reads it, so that started programs inherit them and the channel paths agree. The windows go
// offscreen unless a platform is already chosen.
class CTillBenchEnvironment {
 public:
  CTillBenchEnvironment() {
    const std::string runtime = m_Dir.File("run");
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", m_Dir.File("config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", m_Dir.File("documents").c_str(), 1);
    ::setenv("TILLORA_MACHINE_STORE", m_Dir.File("machine.store").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }

 private:
  CBenchDir m_Dir;
};

// The body of a benchmark program's main: the library starts before any benchmark runs.
inline int RunBenchmarks(int argc, char** argv) {
  QorvLibraryStartup();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
