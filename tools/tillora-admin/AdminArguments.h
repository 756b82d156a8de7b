#pragma once

#include <string>
#include <vector>

// The command line of tillora-admin: its options and the words of the command.
struct SAdminArguments {
  bool Training = false;
  bool Json = false;
  std::string Database;
  std::string Connect;
  std::string Store;
  std::string Gateway;
  std::string Day;
  std::vector<std::string> Words;
};

// Exit codes beside 0.
inline constexpr int kAdminFailed = 1;
// Printed with the usage, then exit code 2.
inline constexpr int kAdminUsage = -1;
