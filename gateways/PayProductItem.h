#pragma once

#include "foundation/Qorvarray.h"

#include <string>

// One product line of the trade in hand, as the cashier's page and a caller's request give it.
struct PayProductItem {
  std::string Category;
  std::string GoodsId;
  std::string GoodsName;
  double Quantity = 0;
  double Price = 0;  // money
};

// A line's money: quantity times price, rounded to cents.
double PayProductLineTotal(const PayProductItem& product);
// The goods' money: the sum of their lines, rounded to cents.
double PayProductsTotal(const CQorvOwningArray<PayProductItem>& products);
