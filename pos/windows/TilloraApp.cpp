#include "pos/windows/TilloraApp.h"

#include "TilloraVersion.h"
#include "foundation/Qorvdigest.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "foundation/Qorvthread.h"
#include "gateways/PayEndpoints.h"
#include "pos/caller/TilloraCallerMessage.h"
#include "pos/windows/main/FormTilloraMain.h"
#include "printing/Qorvvcl.h"

#include <malloc.h>

#include <cstdio>

namespace {

constexpr int64_t kLogSizeLimit = 104857600;
// A first instance listens once its window is shown; a second start waits that long for it.
constexpr unsigned kStartingTillWaitMs = 10000;

// Threads take malloc arenas of their own (up to eight a core) on their first block: what the
// trades leave alive then lies spread over many arenas, each keeping pages resident for a few
// objects. A few arenas keep it together; the till's threads seldom allocate at once, but at start
// the fonts, the printer probe and the pictures are read on threads beside the user-interface
// thread, and with fewer arenas than those four they took turns at an arena's lock for every block.
//
// Pictures (a window's backing store, a receipt's image) are blocks of a megabyte and more. glibc
// hands a block above its mmap threshold out as a mapping of its own, but raises the threshold to
// the size of the first such block freed: from then on each picture came from the heap and left a
// hole there that later small blocks pinned, and the till grew a megabyte at a time. A fixed
// threshold keeps big blocks as mappings, which go back to the system when freed.
//
// Set before a second thread allocates, as the arena limit is read only then.
void ShapeMalloc() {
  constexpr int kArenas = 4;
  constexpr int kMappedBlockBytes = 128 * 1024;
  mallopt(M_ARENA_MAX, kArenas);
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);
}

}  // namespace

CTilloraApp::CTilloraApp() : CQorvApp(m_QtPlatform) {
  m_SingleInstance = true;
  ShapeMalloc();
}

bool CTilloraApp::OnBeforeRun() {
  if (!HasParam("/SHUTDOWN", false)) return true;
  int32_t result = 0;
  SendToTillWindow(WindowCommandMessage("shutdown_app"), result);
  return false;
}

void CTilloraApp::OnOtherInstanceRunning() {
  const bool call = GetParam(1) == "/call";
  int32_t result = 0;
  if (!SendToTillWindow(WindowCommandMessage("activate_app"), result, kStartingTillWaitMs)) {
    // Only a request is lost: the running till shows itself when it is ready.
    if (call)
      Fail(Translate("Tillora->The running till does not answer, the request was not sent."));
    return;
  }
  if (result != 0) Fail(Translate("Tillora->Send data to caller application failed."));
  if (!call) return;
  std::string request, error;
  if (!NormalizeRequest(GetParam(2), request, error)) {
    Fail(error);
    return;
  }
  if (!SendToTillWindow(request, result) || result != 0)
    Fail(Translate("Tillora->Send data to caller application failed."));
}

void SetTilloraIdentity() {
  CQorvAppIdentity& identity = AppIdentity();
  identity.CompanyName.Set("Quendal");
  identity.ProductName.Set("Tillora");
  identity.WebSite.Set(GetEndpointUrl("WebSiteUrl"));
  identity.Version.Set(kTilloraVersion);
  identity.LegalNotice.Set("Copyright (C) 2015-2019 Quendal. All rights reserved.");
  identity.SupportPlatforms.Set("Debian 12 and later, x86-64");
}

int CTilloraApp::OnRun() {
  // OpenSSL reads its configuration and finds its digests when first used, about a
  // millisecond; the options need MD5 as soon as the database is open. That first use happens
  // here, beside Qt's start.
  QorvRunDetached("TilloraDigestWarmup", [] { CQorvDigest::Md5Hex({}); });
  SetTilloraIdentity();
  if (!m_QtPlatform.StartGui()) {
    ShowError(Translate("Tillora->No display is set up to show the till on."));
    return 1;
  }
  // The till's open loads the printer probe, a few milliseconds that can pass beside the
  // languages, the database and the main window's building. Not before Qt starts: it loads its
  // platform's library then, and would wait for the probe's.
  QorvVclDelegate().Preload(GetQuilletLibraryPath());

  if (QorvLog().OpenDefault("")) QorvLog().SetMaxSize(kLogSizeLimit);
  SetTitle(Translate("Tillora"));
  std::string error;
  CQorvLocale::LoadLanguageSettings(error);
  if (!CQorvLocale::LoadLanguageFile("chs", "tillora_lang.chs", error)) return 0;

  CTilloraTillSettings settings;
  settings.Training = HasParam("--training", false);
  settings.CheckForUpdates = true;
  m_Till = std::make_unique<CTilloraTill>(settings);
  m_QtPlatform.FormContext().StateStore = &m_Till->IniDb();
  // The main window finishes the open and shows a failure, which ends the program.
  m_Till->BeginOpen(error);
  const bool fill = HasParam("--fullscreen", false) || m_Till->FillsScreen();
  if (fill) m_QtPlatform.StartGuiFilling(TFormTilloraMain_Single_Instance::kDesignSize);
  m_QtPlatform.CreateMainWindowAndRun([this, fill] {
    auto* window = new TFormTilloraMain_Single_Instance(m_QtPlatform.FormContext(), *m_Till);
    if (fill) window->FillScreen();
    return window;
  });
  return 0;
}

void CTilloraApp::OnAfterRun() {
  // Work still running off the user-interface thread may use the till's gateways.
  WaitForLibraryThreads();
  m_QtPlatform.FormContext().StateStore = nullptr;
  m_Till.reset();
}

void CTilloraApp::ShowError(const std::string& text) {
  if (m_QtPlatform.StartGui())
    m_QtPlatform.Dialogs().ShowMainErrorBox(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

void CTilloraApp::Fail(const std::string& text) {
  ShowError(text);
  m_ExitCode = 1;
}
