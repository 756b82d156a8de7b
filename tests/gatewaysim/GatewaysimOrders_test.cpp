#include "gatewaysim/GatewaysimOrders.h"

#include "foundation/Qorvdatetime.h"
#include "tests/support/PaymentCode.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

constexpr double kHour = 1.0 / 24;
// Two days and an hour: no order of the two-hourly series sits on the edge of the span.
constexpr double kKeepDays = 2 + kHour;

class CGatewaysimOrderBookTest : public ::testing::Test {
 protected:
  CGatewaysimOrderBookTest() {
    double start = 0;
    CQorvAppUtil::EncodeDateTime(2024, 3, 5, 9, 0, 0, 0, start);
    m_Clock.SetNow(start);
  }

  // A paid order of 3.00 made now under the number.
  static void Pay(CGatewaysimOrderBook& book, const std::string& outTradeNo) {
    SGatewaysimOrder order;
    order.Gateway = "Alipay";
    order.Merchant = "2088000000000001";
    order.OutTradeNo = outTradeNo;
    order.TradeNo = "T" + outTradeNo;
    order.PaymentCode = PaymentCode(0);
    order.TotalCents = 300;
    EXPECT_EQ(book.Pay(order), CGatewaysimOrderBook::EPay::Made);
  }
  static bool Answers(CGatewaysimOrderBook& book, const std::string& outTradeNo) {
    SGatewaysimOrder order;
    return book.Query("Alipay", "2088000000000001", {outTradeNo, "", ""}, order) &&
           order.State == EGatewaysimOrderState::Paid;
  }
  static size_t Lines(const std::string& file) {
    std::ifstream in(file);
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

  CTempDir m_Dir;
  CQorvManualClock m_Clock;
};

}  // namespace

TEST_F(CGatewaysimOrderBookTest, AWeekOfOrdersKeepsOnlyTheKeptSpanInTheBook) {
  const std::string file = m_Dir.File("orders.json");
  CGatewaysimOrderBook book(m_Clock, 2, kKeepDays);
  std::string error;
  ASSERT_TRUE(book.AttachFile(file, error)) << error;
  // An order every two hours for a week: the book never holds more than two days of them.
  constexpr int kOrders = 7 * 12;
  constexpr size_t kSpanOrders = 2 * 12 + 1;
  for (int i = 0; i < kOrders; ++i) {
    Pay(book, "order" + std::to_string(i));
    ASSERT_LE(book.Orders("Alipay").size(), kSpanOrders) << "after order " << i;
    m_Clock.SetNow(m_Clock.Now() + 2 * kHour);
  }
  EXPECT_EQ(book.Orders("Alipay").size(), kSpanOrders);

  // A recent order still answers; one older than the span has left for the archive.
  EXPECT_TRUE(Answers(book, "order" + std::to_string(kOrders - 1)));
  EXPECT_TRUE(Answers(book, "order" + std::to_string(kOrders - kSpanOrders + 1)));
  EXPECT_FALSE(Answers(book, "order0"));
  EXPECT_EQ(Lines(CGatewaysimOrderBook::ArchiveFileOf(file)), kOrders - kSpanOrders);
  EXPECT_EQ(CGatewaysimOrderBook::ArchiveFileOf(file), m_Dir.File("orders-archive.jsonl"));

  // A simulator started again days later loads only what is still in its span.
  m_Clock.SetNow(m_Clock.Now() + kKeepDays - 7 * kHour);
  CGatewaysimOrderBook later(m_Clock, 2, kKeepDays);
  ASSERT_TRUE(later.AttachFile(file, error)) << error;
  EXPECT_EQ(later.Orders("Alipay").size(), 3u);
  EXPECT_TRUE(Answers(later, "order" + std::to_string(kOrders - 1)));
  EXPECT_EQ(Lines(CGatewaysimOrderBook::ArchiveFileOf(file)), kOrders - 3u);
}

TEST_F(CGatewaysimOrderBookTest, ABookWithoutASpanKeepsEveryOrder) {
  CGatewaysimOrderBook book(m_Clock, 2);
  for (int i = 0; i < 30; ++i) {
    Pay(book, "order" + std::to_string(i));
    m_Clock.SetNow(m_Clock.Now() + 1);
  }
  EXPECT_EQ(book.Orders("Alipay").size(), 30u);
  EXPECT_TRUE(Answers(book, "order0"));
}
