#include "ui/platform/Qorvqtlook.h"

#include "tests/support/WindowTest.h"

#include <QApplication>
#include <QPalette>
#include <QPushButton>

#include <malloc.h>

namespace {

size_t HeapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

// A window with a palette of its own and a button the style draws, painted once.
void PaintWindow(int shade) {
  QWidget window;
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(shade % 250, 40, 40));
  window.setPalette(palette);
  auto* button = new QPushButton("OK", &window);
  button->setGeometry(10, 10, 120, 40);
  window.resize(200, 80);
  window.grab();
}

}  // namespace

// The style keys the pictures it keeps by palette, and Qt holds the key of every picture it ever
// kept: a till opening dialogs with palettes of their own all day grew by a key each.
TEST_F(CWindowTest, WindowsWithPalettesOfTheirOwnLeaveNothingInTheStyle) {
  if (HeapInUse() == 0) GTEST_SKIP() << "the allocator reports no heap";
  constexpr int kWarmUp = 50;
  constexpr int kWindows = 300;
  for (int i = 0; i < kWarmUp; ++i) PaintWindow(i);
  const size_t before = HeapInUse();
  for (int i = kWarmUp; i < kWarmUp + kWindows; ++i) PaintWindow(i);
  const size_t after = HeapInUse();
  // A key and its entry are about 200 bytes.
  EXPECT_LT(after, before + kWindows * 100);
}
