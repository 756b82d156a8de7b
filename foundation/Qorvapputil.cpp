#include "foundation/Qorvapputil.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "foundation/platform/Qorvinstancelock.h"
#include "foundation/platform/Qorvprocess.h"
#include "foundation/platform/Qorvuserdirs.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace CQorvAppUtil {

std::string InstanceLockName(std::string_view executablePath) {
  std::string name = CQorvStrings::LowerAscii(executablePath);
  for (char& c : name)
    if (c == '.' || c == ':' || c == '/' || c == '\\') c = '_';
  return name;
}

bool IsOtherInstanceRunning() {
  static std::once_flag once;
  static bool otherRunning = false;
  static QorvPlatform::CQorvInstanceLock lock;
  std::call_once(once, [] {
    const std::string folder = QorvPlatform::GetPrivateRuntimeDir();
    if (folder.empty()) return;
    const std::string name = InstanceLockName(GetAppFileName());
    otherRunning = !lock.Acquire(CQorvFileLib::JoinPath(folder, name + ".lock"));
  });
  return otherRunning;
}

bool ActivateMainWindow() {
  CQorvApp* app = CQorvApp::GetInstance();
  return app && app->Platform().ActivateMainWindow();
}

bool ShellExecuteFile(const std::string& verb, const std::string& file,
                      const std::string& parameters, const std::string& directory) {
  if (!verb.empty() && verb != "open") return false;
  if (QorvPlatform::IsExecutableFile(file))
    return QorvPlatform::SpawnDetached(file, QorvPlatform::SplitCommandLine(parameters), directory);
  return QorvPlatform::SpawnDetached("xdg-open", {file}, directory);
}

bool OpenDocument(const std::string& file) {
  return ShellExecuteFile("open", file, "", "");
}

bool SelectInExplorer(const std::string& path) {
  const std::string folder =
      CQorvFileLib::DirectoryExists(path) ? path : CQorvFileLib::ExtractFilePathNoDelimiter(path);
  return OpenDocument(folder.empty() ? "." : folder);
}

std::string GetLastErrorText() {
  return GetErrorText(errno);
}

std::string GetErrorText(int code) {
  char buffer[256];
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return text ? text : "";
}

bool SetClipboardText(const std::string& text, std::string& error) {
  CQorvApp* app = CQorvApp::GetInstance();
  if (!app) {
    error = Translate("CQorvAppUtil->The OS not support clipboard operation.");
    return false;
  }
  return app->Platform().SetClipboardText(text, error);
}

bool IsLeftShiftDown() {
  CQorvApp* app = CQorvApp::GetInstance();
  return app && app->Platform().IsLeftShiftDown();
}

}  // namespace CQorvAppUtil
