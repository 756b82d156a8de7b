#pragma once

#include "quillet/Quillet.h"

#include <string>
#include <thread>

// The loader of the printer probe library (libquillet.so). The program loads it once at
// start-up from its own folder and asks it whether a usable system printer exists before it
// lists the printers. Used from the user-interface thread; a preload works on a thread of its own.
class CQorvVclDelegate {
 public:
  CQorvVclDelegate() = default;
  virtual ~CQorvVclDelegate();
  CQorvVclDelegate(const CQorvVclDelegate&) = delete;
  CQorvVclDelegate& operator=(const CQorvVclDelegate&) = delete;

  // Unloads what was loaded, loads the library at the path and looks up its export. A
  // library that loads is success even without the export. A library that does not load
  // gives false and "CQorvFileLib->Load file \"%s\" failed.".
  bool Load(const std::string& path, std::string& error);
  // Starts mapping the library at the path, and the print spooler's libraries it brings in, a
  // few milliseconds, on a thread of its own: a later Load of it finds the work done. Changes
  // nothing that Load or the probe answers.
  void Preload(const std::string& path);
  // Forgets the library; its code stays mapped until the process ends.
  void Unload();
  // The export's answer; without the export the flag is 0 and the result false.
  bool CheckPrinterExist(unsigned char& exists);
  // True only when the probe ran and found a printer.
  bool IsPrinterExist();

 private:
  // Waits for a preload and lets go of what it loaded.
  void EndPreload();

  void* m_Library = nullptr;
  std::thread m_Preload;
  // Written by the preload's thread until it is joined.
  void* m_Preloaded = nullptr;
  QuilletCheckPrinterExist m_CheckPrinterExist = nullptr;
};

// The process's one delegate; it unloads the library when the process ends.
CQorvVclDelegate& QorvVclDelegate();
// The probe library in the folder of the running executable.
std::string GetQuilletLibraryPath();
