#include "foundation/Qorvapp.h"

#include "foundation/Qorvapputil.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvstrings.h"
#include "foundation/Qorvsystem.h"
#include "foundation/Qorvthread.h"
#include "foundation/platform/Qorvuserdirs.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace {

std::atomic<CQorvApp*> g_Instance{nullptr};
std::atomic<uint64_t> g_AppStartTick{0};

struct CommandLine {
  std::mutex mutex;
  std::vector<std::string> arguments;
};

CommandLine& Arguments() {
  static CommandLine commandLine;
  return commandLine;
}

}  // namespace

CQorvAppIdentity& AppIdentity() {
  static CQorvAppIdentity identity;
  return identity;
}

CQorvApp::CQorvApp(IQorvAppPlatform& platform) : m_Platform(platform) {
  g_Instance = this;
}

CQorvApp::~CQorvApp() {
  CQorvApp* self = this;
  g_Instance.compare_exchange_strong(self, nullptr);
}

CQorvApp* CQorvApp::GetInstance() {
  return g_Instance;
}

int CQorvApp::Execute(int argc, char** argv) {
  m_ExitCode = 0;
  try {
    Run(argc, argv);
  } catch (const std::exception& e) {
    m_Platform.ShowException(e.what());
    WaitForLibraryThreads();
  } catch (...) {
    m_Platform.ShowException("");
    WaitForLibraryThreads();
  }
  m_Platform.Finalize();
  return m_ExitCode;
}

void CQorvApp::Run(int argc, char** argv) {
  SetCommandLine(argc, argv);
  m_Platform.Initialize(argc, argv);
  QorvLibraryStartup();
  if (OnBeforeRun()) {
    if (CQorvAppUtil::IsOtherInstanceRunning()) {
      m_OtherInstanceFound = true;
      OnOtherInstanceRunning();
    }
    if (!m_SingleInstance || !m_OtherInstanceFound) {
      g_AppStartTick = GetMilliseconds();
      m_ExitCode = OnRun();
      m_Platform.DestroyMainWindow();
    }
  }
  OnAfterRun();
  QorvRunLibraryShutdownSteps();
  CQorvLocale::ReleaseLanguages();
  QorvLog().Close();
  OnExit();
  WaitForLibraryThreads();
}

int CQorvApp::OnRun() {
  return 0;
}

bool CQorvApp::OnBeforeRun() {
  return true;
}

void CQorvApp::OnAfterRun() {}

void CQorvApp::OnExit() {}

void CQorvApp::OnOtherInstanceRunning() {}

void CQorvApp::SetTitle(const std::string& title) {
  m_Platform.SetTitle(title);
}

std::string CQorvApp::GetTitle() const {
  return m_Platform.GetTitle();
}

void SetCommandLine(int argc, char** argv) {
  CommandLine& commandLine = Arguments();
  std::lock_guard lock(commandLine.mutex);
  commandLine.arguments.assign(argv, argv + argc);
}

bool HasParam(std::string_view text, bool caseSensitive) {
  CommandLine& commandLine = Arguments();
  std::lock_guard lock(commandLine.mutex);
  for (size_t i = 1; i < commandLine.arguments.size(); ++i) {
    const std::string& argument = commandLine.arguments[i];
    if (caseSensitive ? argument == text : CQorvStrings::SameTextAscii(argument, text)) return true;
  }
  return false;
}

bool GetParam(int index, std::string& value) {
  CommandLine& commandLine = Arguments();
  std::lock_guard lock(commandLine.mutex);
  value.clear();
  if (index < 0 || static_cast<size_t>(index) >= commandLine.arguments.size()) return false;
  value = index == 0 ? GetAppFileName() : commandLine.arguments[index];
  return true;
}

std::string GetParam(int index) {
  std::string value;
  GetParam(index, value);
  return value;
}

int GetParamCount() {
  CommandLine& commandLine = Arguments();
  std::lock_guard lock(commandLine.mutex);
  return commandLine.arguments.empty() ? 0 : static_cast<int>(commandLine.arguments.size()) - 1;
}

uint64_t GetAppStartTick() {
  return g_AppStartTick;
}

std::string GetAppFileName() {
  return QorvPlatform::GetExecutablePath();
}

std::string GetAppDir() {
  std::string folder = CQorvFileLib::ExtractFilePathNoDelimiter(GetAppFileName());
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string GetAppRootDir(const std::string& subFolder, bool trailingDelimiter) {
  std::string root = GetAppDir() + "/../..";
  if (trailingDelimiter) root += "/";
  if (!subFolder.empty()) {
    if (!trailingDelimiter) root += "/";
    root += subFolder;
    if (trailingDelimiter) root += "/";
  }
  return root;
}

std::string GetAppDataDir() {
  CQorvAppIdentity& identity = AppIdentity();
  return QorvPlatform::GetDocumentsDir() + "/" + identity.CompanyName.Get() + "/" +
         identity.ProductName.Get();
}

std::string GetLogDir() {
  return GetAppDataDir() + "/logs/";
}
