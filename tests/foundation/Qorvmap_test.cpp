#include "foundation/Qorvmap.h"

#include <gtest/gtest.h>

TEST(ObjectMapTest, ReplacingDestroysTheOldObjectAndEmptyNamesAreRefused) {
  CQorvNameObjectMap<std::string> map;
  std::unique_ptr<std::string> orphan(new std::string("x"));
  EXPECT_FALSE(map.Add("", orphan.get()));
  EXPECT_TRUE(map.Add("a", new std::string("1")));
  EXPECT_TRUE(map.Add("a", new std::string("2")));
  EXPECT_EQ(map.GetCount(), 1);
  EXPECT_EQ(*map.Find("a"), "2");
  std::unique_ptr<std::string> detached(map.Remove("a", false));
  EXPECT_EQ(*detached, "2");
  EXPECT_TRUE(map.IsEmpty());
}

TEST(ObjectMapTest, IgnoreCaseFoldsOnlyAsciiLetters) {
  CQorvNameIgnoreCaseObjectMap<int> map;
  map.Add("CHS", new int(1));
  EXPECT_NE(map.Find("chs"), nullptr);
  map.Add("Ä", new int(2));
  EXPECT_EQ(map.Find("ä"), nullptr);
  EXPECT_EQ(map.GetCount(), 2);
}

TEST(ObjectMapTest, CursorWalksInUtf16OrderAndSurvivesRemoval) {
  CQorvNameObjectMap<int> map;
  map.Add("\xEE\x80\x80", new int(3));      // U+E000
  map.Add("\xF0\x9F\x98\x80", new int(2));  // U+1F600 sorts before it in UTF-16
  map.Add("a", new int(1));
  std::vector<int> order;
  for (map.First(); !map.IsEnd(); map.Next()) order.push_back(*map.CurrentObject());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  map.First();
  map.Remove("a", true);
  ASSERT_FALSE(map.IsEnd());
  EXPECT_EQ(*map.CurrentObject(), 2);
  map.Clear();
  EXPECT_TRUE(map.IsEnd());
  EXPECT_EQ(map.CurrentObject(), nullptr);
  EXPECT_EQ(map.CurrentName(), "");
}

TEST(ObjectMapTest, IdMapAndStringMap) {
  CQorvIdObjectMap<std::string> ids;
  ids.Add(-5, new std::string("minus"));
  ids.Add(7, new std::string("seven"));
  ids.First();
  EXPECT_EQ(ids.CurrentName(), -5);
  CQorvStringMap strings;
  std::string value = "x";
  EXPECT_FALSE(strings.Get("k", value));
  EXPECT_EQ(value, "");
  strings.Set("k", "v");
  EXPECT_TRUE(strings.Get("k", value));
  EXPECT_EQ(value, "v");
}
