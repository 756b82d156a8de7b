#include "ui/controls/Qorvbitmapcache.h"

#include "tests/support/TestSupport.h"
#include "ui/controls/Qorvimage.h"

#include <gtest/gtest.h>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

void WritePicture(const std::string& path, Qt::GlobalColor color) {
  QImage picture(2, 2, QImage::Format_ARGB32);
  picture.fill(color);
  ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
}

QRgb FirstPixel(CQorvBitmapCache& cache, const std::string& path) {
  QImage picture;
  return cache.AssignTo(path, picture) ? picture.pixel(0, 0) : 0;
}

}  // namespace

TEST(BitmapCacheTest, APictureIsReadOnceUntilItIsForced) {
  CTempDir dir;
  CQorvBitmapCache cache;
  const std::string missing = dir.File("missing.png");
  EXPECT_FALSE(cache.Load(missing, false));
  EXPECT_FALSE(cache.Load(missing, true));
  EXPECT_EQ(cache.GetCount(), 0u);

  const std::string path = dir.File("key.png");
  WritePicture(path, Qt::red);
  ASSERT_TRUE(cache.Load(path, false));
  WritePicture(path, Qt::blue);
  // Names are compared without regard to case: one entry, still the first reading.
  EXPECT_EQ(FirstPixel(cache, dir.File("KEY.PNG")), QColor(Qt::red).rgba());
  EXPECT_EQ(cache.GetCount(), 1u);
  ASSERT_TRUE(cache.Load(path, true));
  EXPECT_EQ(FirstPixel(cache, path), QColor(Qt::blue).rgba());

  // A file that is no picture leaves the cached one in place.
  WriteFileBytes(path, "not a picture");
  EXPECT_FALSE(cache.Load(path, true));
  EXPECT_EQ(FirstPixel(cache, path), QColor(Qt::blue).rgba());
}

TEST(BitmapCacheTest, WithTheFileTimeCheckAChangedFileIsReadAgain) {
  CTempDir dir;
  CQorvBitmapCache cache;
  cache.SetCheckFileTime(true);
  const std::string path = dir.File("key.png");
  WritePicture(path, Qt::red);
  ASSERT_TRUE(cache.Load(path, false));
  const auto written = std::filesystem::last_write_time(path);
  WritePicture(path, Qt::green);
  std::filesystem::last_write_time(path, written);
  EXPECT_EQ(FirstPixel(cache, path), QColor(Qt::red).rgba());
  std::filesystem::last_write_time(path, written + std::chrono::seconds(2));
  EXPECT_EQ(FirstPixel(cache, path), QColor(Qt::green).rgba());
}

TEST(BitmapCacheTest, PicturesReadInTheBackgroundAreFoundByLaterLoads) {
  CTempDir dir;
  const std::string red = dir.File("red.png");
  const std::string green = dir.File("green.png");
  WritePicture(red, Qt::red);
  WritePicture(green, Qt::green);
  {
    CQorvBitmapCache cache;
    cache.LoadInBackground({red, green, dir.File("missing.png"), red});
    // Read without a Load asking for them.
    for (int wait = 0; wait < 500 && cache.GetCount() < 2; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_EQ(FirstPixel(cache, green), QColor(Qt::green).rgba());
    EXPECT_EQ(FirstPixel(cache, red), QColor(Qt::red).rgba());
    EXPECT_FALSE(cache.Load(dir.File("missing.png"), false));
    EXPECT_EQ(cache.GetCount(), 2u);
  }
  // A cache that ends while its readings run waits for them.
  CQorvBitmapCache cache;
  cache.LoadInBackground({red, green});
}

TEST(BitmapCacheTest, APictureReadInTheBackgroundIsTakenWhenFirstAskedFor) {
  CTempDir dir;
  const std::string red = dir.File("red.png");
  const std::string green = dir.File("green.png");
  WritePicture(red, Qt::red);
  WritePicture(green, Qt::green);
  CQorvImage image;
  image.LoadPictureInBackground(red);
  EXPECT_EQ(image.GetPicture().pixel(0, 0), QColor(Qt::red).rgba());
  // A picture loaded later wins over one still pending.
  image.LoadPictureInBackground(green);
  ASSERT_TRUE(image.LoadPicture(red));
  EXPECT_EQ(image.GetPicture().pixel(0, 0), QColor(Qt::red).rgba());
  image.LoadPictureInBackground(dir.File("missing.png"));
  EXPECT_EQ(image.GetPicture().pixel(0, 0), QColor(Qt::red).rgba());
}
