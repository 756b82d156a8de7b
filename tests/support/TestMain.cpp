#include "foundation/Qorvlibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The library is started as the application object starts it, so locks work and the test
// thread is the main thread.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QorvLibraryStartup();
  return RUN_ALL_TESTS();
}
