#include "pos/windows/TilloraApp.h"

int main(int argc, char** argv) {
  static CTilloraApp app;
  return app.Execute(argc, argv);
}
