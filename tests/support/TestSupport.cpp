#include "tests/support/TestSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

CTempDir::CTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tillora-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_Path = pattern;
}

CTempDir::~CTempDir() {
  std::error_code error;
  std::filesystem::remove_all(m_Path, error);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string StageDir() {
  return TILLORA_STAGE_DIR;
}

std::string SourceDir() {
  return TILLORA_SOURCE_DIR;
}

std::string BinaryDir() {
  return TILLORA_BINARY_DIR;
}

int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, read);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ZipEntry(const std::string& archive, const std::string& name, std::string& content) {
  zip_error_t failure;
  zip_error_init(&failure);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &failure);
  zip_t* zip = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &failure) : nullptr;
  zip_error_fini(&failure);
  if (zip == nullptr) {
    zip_source_free(source);
    return false;
  }
  zip_stat_t info;
  zip_file_t* file =
      zip_stat(zip, name.c_str(), 0, &info) == 0 ? zip_fopen(zip, name.c_str(), 0) : nullptr;
  if (file != nullptr) {
    content.resize(info.size);
    const zip_int64_t read = zip_fread(file, content.data(), info.size);
    zip_fclose(file);
    if (read != static_cast<zip_int64_t>(info.size)) file = nullptr;
  }
  zip_close(zip);
  return file != nullptr;
}

pid_t SpawnProcess(std::vector<std::string> arguments, std::vector<std::string> environment) {
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  std::vector<char*> argv, envp;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  for (std::string& variable : environment) envp.push_back(variable.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (argv[0] == nullptr ||
      ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
    return 0;
  return pid;
}
