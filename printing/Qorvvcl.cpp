#include "printing/Qorvvcl.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvlocale.h"

#include <dlfcn.h>

#include <system_error>

namespace {

// Kept mapped when unloaded: the print spooler's library, which the probe brings in, keeps
// allocations of its own that unmapping it would strand, once for every load.
constexpr int kLoadFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

}  // namespace

CQorvVclDelegate::~CQorvVclDelegate() {
  EndPreload();
  Unload();
}

bool CQorvVclDelegate::Load(const std::string& path, std::string& error) {
  Unload();
  m_Library = ::dlopen(path.c_str(), kLoadFlags);
  // The library stays loaded through the preload's hold until the load's own is taken.
  EndPreload();
  if (!m_Library) {
    error = TranslateFormat("CQorvFileLib->Load file \"%s\" failed.", path);
    return false;
  }
  m_CheckPrinterExist =
      reinterpret_cast<QuilletCheckPrinterExist>(::dlsym(m_Library, "CheckPrinterExist"));
  return true;
}

void CQorvVclDelegate::Preload(const std::string& path) {
  EndPreload();
  // Without a thread to spare the load does all the work.
  try {
    m_Preload = std::thread([this, path] { m_Preloaded = ::dlopen(path.c_str(), kLoadFlags); });
  } catch (const std::system_error&) {
  }
}

void CQorvVclDelegate::EndPreload() {
  if (m_Preload.joinable()) m_Preload.join();
  if (m_Preloaded) ::dlclose(m_Preloaded);
  m_Preloaded = nullptr;
}

void CQorvVclDelegate::Unload() {
  if (m_Library) ::dlclose(m_Library);
  m_Library = nullptr;
  m_CheckPrinterExist = nullptr;
}

bool CQorvVclDelegate::CheckPrinterExist(unsigned char& exists) {
  exists = 0;
  return m_CheckPrinterExist && m_CheckPrinterExist(&exists);
}

bool CQorvVclDelegate::IsPrinterExist() {
  unsigned char exists = 0;
  return CheckPrinterExist(exists) && exists != 0;
}

CQorvVclDelegate& QorvVclDelegate() {
  static CQorvVclDelegate delegate;
  return delegate;
}

std::string GetQuilletLibraryPath() {
  return GetAppDir() + "/libquillet.so";
}
