#include "foundation/Qorvmath.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <random>

namespace CQorvMath {

namespace {

std::atomic<uint64_t> g_RandomSeed{0};
std::atomic<uint64_t> g_RandomGeneration{0};

std::mt19937& ThreadEngine() {
  thread_local std::mt19937 engine;
  thread_local uint64_t generation = UINT64_MAX;
  if (generation != g_RandomGeneration) {
    generation = g_RandomGeneration;
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(g_RandomSeed.load())};
    engine.seed(seed);
  }
  return engine;
}

}  // namespace

double RoundTo(int digits, double x) {
  if (x == 0 || digits < 0) return x;
  double power = 1;
  for (int i = 0; i < digits; ++i) power *= 10;
  double b = std::fabs(x) * power;
  if (b - std::floor(b) >= 0.49999999) b += 1;
  b = std::floor(b);
  const double result = b / power;
  if (result == 0) return 0;
  return x < 0 ? -result : result;
}

std::string FormatDecimals(int digits, double x) {
  const double rounded = RoundTo(digits, x);
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, rounded == 0 ? 0.0 : rounded,
                                 std::chars_format::fixed, std::max(digits, 0))
                       .ptr;
  std::string text(buffer, end);
  if (digits < 3) return text;
  const size_t point = text.find('.');
  size_t keep = text.size();
  while (keep > point + 3 && text[keep - 1] == '0') --keep;
  return text.substr(0, keep);
}

std::string FormatMoney(double x) {
  return FormatDecimals(2, x);
}

int32_t RandomRange(int32_t from, int32_t to) {
  if (to <= from) return from;
  std::uniform_int_distribution<int64_t> distribution(from, static_cast<int64_t>(to) - 1);
  return static_cast<int32_t>(distribution(ThreadEngine()));
}

int32_t RandomInt() {
  return RandomRange(-2147483647, 2147483647);
}

void SeedRandom() {
  g_RandomSeed = static_cast<uint64_t>(std::random_device{}());
  ++g_RandomGeneration;
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return IsLeapYear(year) ? 29 : 28;
    default:
      return 0;
  }
}

}  // namespace CQorvMath
