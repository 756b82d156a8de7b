#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A private folder under the system's temporary folder for targets that read files, removed
// with its contents when the run ends.
class CFuzzScratchDir {
 public:
  CFuzzScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tillora-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) __builtin_trap();
    m_Path = pattern;
  }
  ~CFuzzScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
  }
  CFuzzScratchDir(const CFuzzScratchDir&) = delete;
  CFuzzScratchDir& operator=(const CFuzzScratchDir&) = delete;

  std::string File(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};
