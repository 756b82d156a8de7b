#pragma once

#include <string>

// The user's folders and the private runtime folder.
namespace QorvPlatform {

std::string GetHomeDir();
// $XDG_DOCUMENTS_DIR, else ~/Documents.
std::string GetDocumentsDir();
// $XDG_CONFIG_HOME, else ~/.config.
std::string GetConfigDir();
// A folder only this user can use: $XDG_RUNTIME_DIR/tillora, else /tmp/tillora-<uid>, created
// with mode 0700. Empty when it cannot be made private.
std::string GetPrivateRuntimeDir();
// The full path of the running executable.
std::string GetExecutablePath();

}  // namespace QorvPlatform
