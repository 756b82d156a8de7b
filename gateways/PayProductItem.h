#pragma once

#include <string>

// One product line of the trade in hand.
struct PayProductItem {
  std::string Category;
  std::string GoodsId;
  std::string GoodsName;
  double Quantity = 0;
  double Price = 0;  // money
};
