#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CQorvMath {

// Rounds halves away from zero; a fraction down to 0.49999999 also rounds up, so doubles a hair
// below a half (2.675, -1.005) round as written. Negative digits return x unchanged.
double RoundTo(int digits, double x);
// RoundTo, then fixed decimals with "."; from 3 digits on, trailing zeros are dropped down to
// two decimals.
std::string FormatDecimals(int digits, double x);
std::string FormatMoney(double x);

// Uniform in [from, to).
int32_t RandomRange(int32_t from, int32_t to);
int32_t RandomInt();
// Seeds the random generators of every thread from now on.
void SeedRandom();

int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// Pivot quicksort: items comparing equal keep their input order. `compare` returns <0, 0, >0.
template <typename T, typename Compare>
bool QuickSort(std::vector<T>& items, const Compare& compare) {
  const size_t count = items.size();
  if (count <= 1) return true;
  if (count == 2) {
    if (compare(items[0], items[1]) > 0) std::swap(items[0], items[1]);
    return true;
  }
  std::vector<T> before, equal, after;
  for (size_t i = 1; i < count; ++i) {
    const int order = compare(items[0], items[i]);
    (order > 0 ? before : order == 0 ? equal : after).push_back(std::move(items[i]));
  }
  if (!QuickSort(before, compare) || !QuickSort(after, compare)) return false;
  T pivot = std::move(items[0]);
  items.clear();
  for (auto& item : before) items.push_back(std::move(item));
  items.push_back(std::move(pivot));
  for (auto& item : equal) items.push_back(std::move(item));
  for (auto& item : after) items.push_back(std::move(item));
  return true;
}

}  // namespace CQorvMath
