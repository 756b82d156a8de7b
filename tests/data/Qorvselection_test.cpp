#include "data/Qorvselection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::vector<std::pair<std::string, std::string>> Items(const CQorvSelectionContainer& container) {
  std::vector<std::pair<std::string, std::string>> items;
  for (int32_t i = 0; i < container.GetCount(); ++i)
    items.emplace_back(container.Get(i)->Text, container.Get(i)->Value);
  return items;
}

class CCountedItem : public CQorvBaseItem {
 public:
  explicit CCountedItem(int& alive) : m_Alive(alive) { ++m_Alive; }
  ~CCountedItem() override { --m_Alive; }

 private:
  int& m_Alive;
};

}  // namespace

TEST(SelectionContainerTest, SelectByTextPicksTheFirstExactMatch) {
  CQorvSelectionContainer container;
  ASSERT_TRUE(container.Add("Alipay", "alipay"));
  ASSERT_TRUE(container.Add("Weixin", "weixin-1"));
  ASSERT_TRUE(container.Add("Weixin", "weixin-2"));
  EXPECT_EQ(container.GetSelectedIndex(), -1);
  const std::pair<const char*, int32_t> cases[] = {
      {"Weixin", 1}, {"Alipay", 0}, {"weixin", -1}, {"Unionpay", -1}, {"", -1}};
  for (const auto& [text, index] : cases) {
    container.SelectByText(text);
    EXPECT_EQ(container.GetSelectedIndex(), index) << text;
  }
  container.SelectByText("Weixin");
  EXPECT_EQ(container.GetSelected()->Value, "weixin-1");
}

TEST(SelectionContainerTest, CopyFromReplacesItemsButNotTheSelection) {
  CQorvSelectionContainer source;
  ASSERT_TRUE(source.Add("COM1", "/dev/ttyS0"));
  ASSERT_TRUE(source.Add("LPT1", "/dev/lp0"));
  source.SelectByText("LPT1");
  CQorvSelectionContainer target;
  ASSERT_TRUE(target.Add("old", "old"));
  target.SetSelectedIndex(0);
  ASSERT_TRUE(target.CopyFrom(source));
  EXPECT_EQ(Items(target), Items(source));
  EXPECT_EQ(target.GetSelectedIndex(), 0);
  EXPECT_NE(target.Get(0), source.Get(0));  // copies, not shared items

  const CQorvSelectionContainer empty;
  ASSERT_TRUE(target.CopyFrom(empty));
  EXPECT_EQ(target.GetCount(), 0);
  EXPECT_EQ(target.GetSelected(), nullptr);
  ASSERT_TRUE(source.CopyFrom(source));
  EXPECT_EQ(source.GetCount(), 2);
}

TEST(BaseItemTest, OwnersDestroyAttachedDataThroughTheBase) {
  int alive = 0;
  {
    std::unique_ptr<CQorvBaseItem> tag = std::make_unique<CCountedItem>(alive);
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
}
