#include "foundation/Qorvapp.h"
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvregistry.h"
#include "pos/windows/TilloraApp.h"
#include "pos/windows/main/FormTilloraMain.h"
#include "tools/screenshots/ScreenshotSession.h"
#include "ui/platform/Qorvqtplatform.h"

#include <QTemporaryDir>

#include <iostream>

// tillora-screenshots <folder>: the windows in English and in Chinese, as PNG files.
// tillora-screenshots --main|--fill <folder> <suffix>: the main window alone, as it is at the
// scale Qt is given or filling the screen, saved as main<suffix>.png.
int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (argc != 2 && mode != "--main" && mode != "--fill") {
    std::cerr << "usage: tillora-screenshots [--main|--fill] <output folder> [suffix]\n";
    return 2;
  }
  const std::string folder = argv[argc == 2 ? 1 : 2];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  CQorvQtAppPlatform platform;
  platform.Initialize(argc, argv);
  const bool fill = mode == "--fill";
  if (!(fill ? platform.StartGuiFilling(TFormTilloraMain_Single_Instance::kDesignSize)
             : platform.StartGui())) {
    std::cerr << "No display\n";
    return 1;
  }
  SetCommandLine(argc, argv);
  QorvLibraryStartup();
  SetTilloraIdentity();

  QTemporaryDir work;
  // The windows listen for other processes: not where a till the user runs would hear them.
  qputenv("XDG_RUNTIME_DIR", work.path().toLocal8Bit());
  SetMachineStorePath(work.filePath("machine.store").toStdString());
  std::string error;
  bool done = CQorvLocale::LoadLanguageFile("chs", "qorv_lang.chs", error) &&
              CQorvLocale::LoadLanguageFile("chs", "tillora_lang.chs", error);
  if (done && !mode.empty()) {
    CQorvLocale::SetLanguage("enu");
    CScreenshotSession session(work.path().toStdString(), folder, argv[3]);
    session.MainOnly = true;
    session.Fill = fill;
    done = session.Run(false, error);
  }
  for (const char* language : {"enu", "chs"}) {
    if (!done || !mode.empty()) break;
    CQorvLocale::SetLanguage(language);
    const bool english = std::string(language) == "enu";
    CScreenshotSession session(work.path().toStdString(), folder, english ? "" : "_chs");
    done = session.Run(english, error);
  }
  if (done) return 0;
  std::cerr << error << "\n";
  return 1;
}
