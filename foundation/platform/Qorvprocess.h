#pragma once

#include <string>
#include <vector>

namespace QorvPlatform {

bool IsExecutableFile(const std::string& path);
// Splits at blanks; double quotation marks group blanks into one argument.
std::vector<std::string> SplitCommandLine(const std::string& text);
// Starts `program` (looked up on PATH when it has no "/") with an argument vector, in
// `directory` when not empty, without waiting for it.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& directory);

}  // namespace QorvPlatform
