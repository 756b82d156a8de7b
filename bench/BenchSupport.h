#pragma once

#include "foundation/Qorvlibrary.h"

#include <benchmark/benchmark.h>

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

// The body of a benchmark program's main: the library starts before any benchmark runs.
inline int RunBenchmarks(int argc, char** argv) {
  QorvLibraryStartup();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
