#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvthread.h"
#include "ui/platform/Qorvqtlook.h"
#include "ui/platform/Qorvqtmainloop.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <cstdlib>
#include <filesystem>

namespace {

QtMessageHandler g_QtHandler = nullptr;

// The offscreen platform warns about every fixed-size window; real platforms do not.
void DropOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith("This plugin does not support")) return;
  g_QtHandler(type, context, text);
}

}  // namespace

// Window tests run offscreen on a real QApplication whose loop the library posts to, with the
// library started as the application object starts it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Windows listen for other processes: keep their sockets away from a till the user runs.
  char runtime[] = "/tmp/tillora-ui-tests-XXXXXX";
  if (!mkdtemp(runtime)) return 1;
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  g_QtHandler = qInstallMessageHandler(DropOffscreenNoise);
  QApplication application(argc, argv);
  QorvApplyLook();
  CQorvQtMainLoop loop;
  QorvSetMainLoop(&loop);
  QorvLibraryStartup();
  const int result = RUN_ALL_TESTS();
  // As the program does: no library thread may outlive the process's statics.
  WaitForLibraryThreads();
  QorvSetMainLoop(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}
