#include "ui/controls/Qorvurllinklabel.h"

#include "tests/support/WindowTest.h"

#include <QImage>
#include <QLineEdit>

// A link is followed by a click, or by Space or Enter once Tab went to it; the click leaves the
// focus in the edit a cashier types into, and a disabled link follows nothing.
TEST_F(CWindowTest, ALinkIsFollowedByAClickOrByTheKeysOnceTabReachedIt) {
  QWidget window;
  auto* edit = new QLineEdit(&window);
  auto* link = new CQorvUrlLinkLabel(&window);
  link->SetText("Live Update");
  link->move(0, 40);
  int followed = 0;
  link->OnClick = [&followed] { ++followed; };
  ShowActive(&window);
  edit->setFocus();

  Tap(link);
  EXPECT_EQ(followed, 1);
  EXPECT_EQ(window.focusWidget(), edit);
  QTest::keyClick(edit, Qt::Key_Tab);
  ASSERT_EQ(window.focusWidget(), link);
  QTest::keyClick(link, Qt::Key_Space);
  QTest::keyClick(link, Qt::Key_Return);
  QTest::keyClick(link, Qt::Key_A);
  EXPECT_EQ(followed, 3);
  link->setEnabled(false);
  Tap(link);
  QTest::keyClick(link, Qt::Key_Space);
  EXPECT_EQ(followed, 3);
}

// The live update link waits disabled for an offer, and still reads as a link.
TEST_F(CWindowTest, ADisabledLinkIsStillDrawnInTheLinkColour) {
  CQorvUrlLinkLabel link;
  link.SetText("Live Update");
  link.setEnabled(false);
  QImage image(link.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  link.render(&image);
  int blue = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.blue() > 200 && pixel.red() < 100 && pixel.green() < 100) ++blue;
    }
  EXPECT_GT(blue, 0);
}
