#pragma once

#include <string>
#include <string_view>

// Process and window functions of the application (message-key prefix "CQorvAppUtil->").
namespace CQorvAppUtil {

// The lock-file name of an executable: lower case, ".", ":", "/" and "\" become "_".
std::string InstanceLockName(std::string_view executablePath);
// True when another process of the same executable file holds its instance lock. Computed
// once; the lock is kept for the life of the process.
bool IsOtherInstanceRunning();
// Raises the application's main window when it is visible.
bool ActivateMainWindow();

// Opens a file, folder or address with the desktop's handler, or runs an executable file
// with `parameters` (split like a command line, never given to a shell). Only the "open" verb
// (or none) is known.
bool ShellExecuteFile(const std::string& verb, const std::string& file,
                      const std::string& parameters, const std::string& directory);
bool OpenDocument(const std::string& file);
// Opens the folder that holds `path`.
bool SelectInExplorer(const std::string& path);
std::string GetLastErrorText();
std::string GetErrorText(int code);
bool SetClipboardText(const std::string& text, std::string& error);
bool IsLeftShiftDown();

}  // namespace CQorvAppUtil
