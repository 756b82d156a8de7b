#include "foundation/Qorvarray.h"

#include <gtest/gtest.h>

namespace {

// Counts destructions, so ownership mistakes show.
struct Tracked {
  explicit Tracked(int* destroyed) : destroyed(destroyed) {}
  ~Tracked() { ++*destroyed; }
  int* destroyed;
};

}  // namespace

TEST(ArrayTest, GrowsByAThirdWithAMinimumOfTen) {
  CQorvOwningArray<int> array;
  std::vector<int> capacities;
  for (int i = 0; i < 94; ++i) {
    ASSERT_TRUE(array.Add(new int(i)));
    if (capacities.empty() || capacities.back() != array.GetCapacity())
      capacities.push_back(array.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{10, 20, 30, 40, 53, 70, 93, 124}));
  EXPECT_EQ(*array.Get(93), 93);
}

TEST(ArrayTest, IndexesOutsideTheRangeAreRefused) {
  int destroyed = 0;
  CQorvArray<Tracked> array;
  array.Add(new Tracked(&destroyed));
  array.Add(new Tracked(&destroyed));
  EXPECT_EQ(array.Get(-1), nullptr);
  EXPECT_EQ(array.Get(2), nullptr);
  EXPECT_FALSE(array.Delete(2, true));
  EXPECT_EQ(destroyed, 0);

  Tracked* second = array.Get(1);
  EXPECT_TRUE(array.Delete(0, true));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(array.Get(0), second);
  array.FreeAll();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.GetCapacity(), 0);
}
