#include "data/Qorvpager.h"

#include <gtest/gtest.h>

#include <climits>

TEST(PagerTest, PageSizeIsCutToTheMaximumAndIndexesStayInRange) {
  const struct {
    int32_t page, size, pageSize, first, end;
    bool empty;
  } cases[] = {
      {0, 0, 0, 0, 0, true},
      {2, 20, 20, 40, 60, false},
      {0, 5000, 1000, 0, 1000, false},
      {-3, 20, 20, 0, 0, false},
      {-1, 20, 20, 0, 0, false},
      {3, -5, -5, 0, 0, true},
      {INT32_MAX, 1000, 1000, INT32_MAX, INT32_MAX, false},
  };
  for (const auto& c : cases) {
    CQorvPager pager;
    pager.SetPage(c.page);
    pager.SetPageSize(c.size);
    EXPECT_EQ(pager.PageSize(), c.pageSize) << c.page << "/" << c.size;
    EXPECT_EQ(pager.FirstIndex(), c.first) << c.page << "/" << c.size;
    EXPECT_EQ(pager.EndIndex(), c.end) << c.page << "/" << c.size;
    EXPECT_EQ(pager.IsEmpty(), c.empty);
  }
}
