#include "foundation/Qorvapp.h"
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvregistry.h"
#include "pos/windows/TilloraApp.h"
#include "tools/screenshots/ScreenshotSession.h"
#include "ui/platform/Qorvqtlook.h"
#include "ui/platform/Qorvqtmainloop.h"

#include <QApplication>
#include <QTemporaryDir>

#include <iostream>

// tillora-screenshots <folder>: the windows in English and in Chinese, as PNG files.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tillora-screenshots <output folder>\n";
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QorvApplyLook();
  CQorvQtMainLoop loop;
  QorvSetMainLoop(&loop);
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
  for (const char* language : {"enu", "chs"}) {
    if (!done) break;
    CQorvLocale::SetLanguage(language);
    const bool english = std::string(language) == "enu";
    CScreenshotSession session(work.path().toStdString(), argv[1], english ? "" : "_chs");
    done = session.Run(english, error);
  }
  QorvSetMainLoop(nullptr);
  if (done) return 0;
  std::cerr << error << "\n";
  return 1;
}
