#pragma once

#include "foundation/Qorvlock.h"
#include "foundation/Qorvstringholder.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the application object needs from the windowing toolkit. The program passes the Qt
// implementation (ui/); tests pass a headless one.
class IQorvAppPlatform {
 public:
  virtual ~IQorvAppPlatform() = default;
  // Creates the toolkit's application object and installs its main loop.
  virtual void Initialize(int& argc, char** argv) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void DestroyMainWindow() = 0;
  // Raises the main window when it is visible; false when there is none.
  virtual bool ActivateMainWindow() = 0;
  virtual void ShowException(const std::string& message) = 0;
  virtual bool SetClipboardText(const std::string& text, std::string& error) = 0;
  virtual bool IsLeftShiftDown() const = 0;
  // Releases the toolkit's application object.
  virtual void Finalize() = 0;
};

// The six identity strings, readable from any thread; empty until the program sets them.
struct CQorvAppIdentity {
  CQorvSyncWideString CompanyName;
  CQorvSyncWideString ProductName;
  CQorvSyncWideString WebSite;
  CQorvSyncWideString Version;
  CQorvSyncWideString LegalNotice;
  CQorvSyncWideString SupportPlatforms;
};
CQorvAppIdentity& AppIdentity();

// The one application object of a process. Execute runs the whole life of the process:
// OnBeforeRun, the single-instance test, OnRun (unless another instance of a single-instance
// program runs), OnAfterRun, library shut-down, OnExit, and the wait for library threads.
class CQorvApp {
 public:
  explicit CQorvApp(IQorvAppPlatform& platform);
  virtual ~CQorvApp();
  CQorvApp(const CQorvApp&) = delete;
  CQorvApp& operator=(const CQorvApp&) = delete;

  // Returns the exit code.
  int Execute(int argc, char** argv);
  int GetExitCode() const { return m_ExitCode; }
  bool IsOtherInstanceFound() const { return m_OtherInstanceFound; }

  void SetTitle(const std::string& title);
  std::string GetTitle() const;
  IQorvAppPlatform& Platform() { return m_Platform; }

  // The process's application object; null before one is constructed.
  static CQorvApp* GetInstance();

 protected:
  virtual int OnRun();
  virtual bool OnBeforeRun();
  virtual void OnAfterRun();
  virtual void OnExit();
  virtual void OnOtherInstanceRunning();

  CQorvLock m_Lock;
  int32_t m_ExitCode = 0;
  bool m_OtherInstanceFound = false;
  bool m_SingleInstance = false;

 private:
  void Run(int argc, char** argv);

  IQorvAppPlatform& m_Platform;
};

// Command line of the process (argument 0 is the executable).
void SetCommandLine(int argc, char** argv);
// True when one of arguments 1 to N equals `text`.
bool HasParam(std::string_view text, bool caseSensitive);
// Argument `index`; false and empty text outside 0 to the argument count.
bool GetParam(int index, std::string& value);
std::string GetParam(int index);
int GetParamCount();

// Milliseconds of the start of OnRun.
uint64_t GetAppStartTick();

// Application paths; none is checked for existence.
std::string GetAppFileName();
std::string GetAppDir();
// GetAppDir + "/../.." with the optional sub-folder and trailing delimiter.
std::string GetAppRootDir(const std::string& subFolder, bool trailingDelimiter);
// Documents folder + "/" + CompanyName + "/" + ProductName.
std::string GetAppDataDir();
// GetAppDataDir + "/logs/".
std::string GetLogDir();
