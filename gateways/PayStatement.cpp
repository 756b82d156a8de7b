/*
 * Does a statement's arithmetic in integers, so that totals can be compared exactly. Amounts
 * become fen row by row, while fees are parsed from their decimal text into thousandths of a fen
 * and rounded once, when FeesFen is asked.
 */
#include "gateways/PayStatement.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr int kMillifenDecimals = 5;
// Below this a sum of millifen cannot overflow while digits are added.
constexpr int64_t kMillifenLimit = std::numeric_limits<int64_t>::max() / 10 - 9;

// Division truncates toward zero, so half is added on the side of the sign: 1500 gives 2, -1500
// gives -2 and 499 gives 0.
int64_t RoundMillifenToFen(int64_t millifen) {
  const int64_t half = millifen < 0 ? -500 : 500;
  return (millifen + half) / 1000;
}

}  // namespace

int64_t MoneyToFen(double amount) {
  return std::llround(amount * 100);
}

// The sign is written apart because -5 / 100 is 0 and would lose it.
std::string FenToYuanText(int64_t fen) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", fen < 0 ? "-" : "",
                static_cast<long long>(std::llabs(fen) / 100),
                static_cast<long long>(std::llabs(fen) % 100));
  return text;
}

void CPayStatement::Clear() {
  Rows.FreeAll();
  FeesMillifen = 0;
  TotalsExpected = false;
  HasTotals = false;
  Totals = {};
  RefundsNamed = true;
}

int64_t CPayStatement::FeesFen() const {
  return RoundMillifenToFen(FeesMillifen);
}

// Each amount is converted before subtracting, so no binary remainder builds up over the rows.
SPayStatementTotals CPayStatement::CountedTotals() const {
  SPayStatementTotals counted;
  counted.Rows = Rows.GetCount();
  for (const CPayBillItem* row : Rows)
    counted.NetFen += MoneyToFen(row->Income) - MoneyToFen(row->Outgo);
  counted.FeesMillifen = FeesMillifen;
  return counted;
}

// On failure the row still belongs to the unique_ptr and is freed on return.
bool CPayStatement::AddRow(std::unique_ptr<CPayBillItem> row, std::string& error) {
  if (!row || !Rows.Add(row.get())) {
    error = Translate("Memory not enough.");
    return false;
  }
  row.release();  // the array owns it now
  return true;
}

// Needs digits before the point, and after it if there is one: ".5" and "12." are refused. On
// failure `millifen` is left unchanged.
bool ParseMillifen(std::string_view text, int64_t& millifen) {
  text = CQorvStrings::TrimView(text);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || decimals.size() > kMillifenDecimals ||
      (point != std::string_view::npos && decimals.empty()))
    return false;
  int64_t value = 0;
  int digits = 0;
  const auto add = [&value](char c) {
    if (c < '0' || c > '9' || value > kMillifenLimit) return false;
    value = value * 10 + (c - '0');
    return true;
  };
  for (const char c : whole)
    if (!add(c)) return false;
  for (const char c : decimals) {
    if (!add(c)) return false;
    ++digits;
  }
  // Pads to five decimals: "12.5" has given 125, and four zeros make it 1250000.
  for (; digits < kMillifenDecimals; ++digits)
    if (!add('0')) return false;
  millifen = negative ? -value : value;
  return true;
}
