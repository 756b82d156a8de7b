#include "printing/Qorvvcl.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvlocale.h"

#include <dlfcn.h>

CQorvVclDelegate::~CQorvVclDelegate() {
  Unload();
}

bool CQorvVclDelegate::Load(const std::string& path, std::string& error) {
  Unload();
  // Kept mapped when unloaded: the print spooler's library, which the probe brings in, keeps
  // allocations of its own that unmapping it would strand, once for every load.
  m_Library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!m_Library) {
    error = TranslateFormat("CQorvFileLib->Load file \"%s\" failed.", path);
    return false;
  }
  m_CheckPrinterExist =
      reinterpret_cast<QuilletCheckPrinterExist>(::dlsym(m_Library, "CheckPrinterExist"));
  return true;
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
