#include "foundation/platform/Qorvprocess.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace QorvPlatform {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> SplitCommandLine(const std::string& text) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false, pending = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      pending = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (pending) arguments.push_back(current);
      current.clear();
      pending = false;
    } else {
      current += c;
      pending = true;
    }
  }
  if (pending) arguments.push_back(current);
  return arguments;
}

bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory) {
  // The child runs in its own session and is not waited for; SIGCHLD is left to the caller.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  for (auto& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    // A grandchild does the work, so nobody has to reap it.
    if (::fork() != 0) ::_exit(0);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(127);
    if (program.find('/') != std::string::npos)
      ::execv(program.c_str(), pointers.data());
    else
      ::execvp(program.c_str(), pointers.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace QorvPlatform
