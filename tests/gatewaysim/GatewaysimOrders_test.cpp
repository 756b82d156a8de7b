#include "gatewaysim/GatewaysimOrders.h"

#include "foundation/Qorvdatetime.h"
#include "tests/support/PaymentCode.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

constexpr double kHour = 1.0 / 24;
// Two days and an hour: no order of the two-hourly series sits on the edge of the span.
constexpr double kKeepDays = 2 + kHour;
constexpr double kSecond = kHour / 3600;
constexpr const char* kMerchant = "2088000000000001";

class CGatewaysimOrderBookTest : public ::testing::Test {
 protected:
  CGatewaysimOrderBookTest() {
    double start = 0;
    CQorvAppUtil::EncodeDateTime(2024, 3, 5, 9, 0, 0, 0, start);
    m_Clock.SetNow(start);
  }

  // An order of 3.00 made now under the number, paid at once unless the code's last digit says
  // otherwise.
  static void Pay(CGatewaysimOrderBook& book, const std::string& outTradeNo, int digit = 0) {
    SGatewaysimOrder order;
    order.Gateway = "Alipay";
    order.Merchant = kMerchant;
    order.OutTradeNo = outTradeNo;
    order.TradeNo = "T" + outTradeNo;
    order.PaymentCode = PaymentCode(digit);
    order.Subject = "咖啡 \"大杯\"";
    order.TotalCents = 300;
    EXPECT_EQ(book.Pay(order), CGatewaysimOrderBook::EPay::Made) << outTradeNo;
  }
  static SGatewaysimOrder Found(const CGatewaysimOrderBook& book, const std::string& outTradeNo) {
    SGatewaysimOrder order;
    EXPECT_TRUE(book.Find("Alipay", kMerchant, {outTradeNo, "", ""}, order)) << outTradeNo;
    return order;
  }
  static bool Answers(CGatewaysimOrderBook& book, const std::string& outTradeNo) {
    SGatewaysimOrder order;
    return book.Query("Alipay", kMerchant, {outTradeNo, "", ""}, order) &&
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

// A busy day: the book keeps only its newest orders in memory, and every older one still answers
// queries, cancels, refunds and the statement, from the file, and keeps its changes there.
TEST_F(CGatewaysimOrderBookTest, ALongDayKeepsOnlyTheNewestOrdersInMemory) {
  const std::string file = m_Dir.File("orders.json");
  CGatewaysimOrderBook book(m_Clock, 2, kKeepDays);
  std::string error;
  ASSERT_TRUE(book.AttachFile(file, error)) << error;
  constexpr size_t kOrders = 3 * CGatewaysimOrderBook::kRecentOrders;
  Pay(book, "waiting", 1);
  Pay(book, "retried", 3);  // the code had expired: failed
  for (size_t i = 2; i < kOrders; ++i) {
    Pay(book, "order" + std::to_string(i));
    m_Clock.SetNow(m_Clock.Now() + kSecond);
  }
  EXPECT_LE(book.OrdersInMemory(), CGatewaysimOrderBook::kRecentOrders);

  // The waiting order counts its queries in the file and is paid after the second.
  EXPECT_FALSE(Answers(book, "waiting"));
  EXPECT_FALSE(Answers(book, "waiting"));
  EXPECT_TRUE(Answers(book, "waiting"));
  // The failed order is made again under its number.
  Pay(book, "retried");
  EXPECT_TRUE(Answers(book, "retried"));
  SGatewaysimOrder order;
  SGatewaysimRefund reversal;
  EXPECT_EQ(book.Cancel("Alipay", kMerchant, {"order2", "", ""}, reversal, order),
            CGatewaysimOrderBook::ECancel::Reversed);
  SGatewaysimRefund refund;
  refund.RequestNo = "R3";
  refund.Cents = 100;
  EXPECT_EQ(book.Refund("Alipay", kMerchant, {"order3", "", ""}, refund, order),
            CGatewaysimOrderBook::ERefund::Done);
  EXPECT_EQ(book.Refund("Alipay", kMerchant, {"order3", "", ""}, refund, order),
            CGatewaysimOrderBook::ERefund::Repeated);
  SGatewaysimRefund foundRefund;
  ASSERT_TRUE(book.FindByRefund("Alipay", kMerchant, "R3", "", order, foundRefund));
  EXPECT_EQ(order.OutTradeNo, "order3");
  EXPECT_EQ(foundRefund.Cents, 100);
  EXPECT_LE(book.OrdersInMemory(), CGatewaysimOrderBook::kRecentOrders);

  const std::vector<SGatewaysimOrder> orders = book.Orders("Alipay");
  ASSERT_EQ(orders.size(), kOrders);
  EXPECT_EQ(orders[0].OutTradeNo, "waiting");
  EXPECT_EQ(orders[kOrders - 1].OutTradeNo, "order" + std::to_string(kOrders - 1));
  EXPECT_EQ(orders[2].State, EGatewaysimOrderState::Reversed);
  EXPECT_EQ(orders[3].RefundedCents(), 100);
  EXPECT_EQ(orders[3].Subject, "咖啡 \"大杯\"");

  // The file stays one JSON array of all of them, and a book started on it finds the changes.
  std::ifstream in(file);
  const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(document.is_array());
  EXPECT_EQ(document.size(), kOrders);
  CGatewaysimOrderBook later(m_Clock, 2, kKeepDays);
  ASSERT_TRUE(later.AttachFile(file, error)) << error;
  EXPECT_LE(later.OrdersInMemory(), CGatewaysimOrderBook::kRecentOrders);
  EXPECT_EQ(Found(later, "waiting").State, EGatewaysimOrderState::Paid);
  EXPECT_EQ(Found(later, "order2").State, EGatewaysimOrderState::Reversed);
  EXPECT_EQ(Found(later, "order3").RefundedCents(), 100);
  EXPECT_EQ(later.Orders("Alipay").size(), kOrders);
}

// A save that cannot read the orders it keeps on file (here: no descriptor left once its new
// file is open) leaves the file as it was, rather than write only the ones held in memory.
TEST_F(CGatewaysimOrderBookTest, ASaveThatCannotReadTheFiledOrdersKeepsThem) {
  const std::string file = m_Dir.File("orders.json");
  CGatewaysimOrderBook book(m_Clock, 2, kKeepDays);
  std::string error;
  ASSERT_TRUE(book.AttachFile(file, error)) << error;
  const size_t orders = CGatewaysimOrderBook::kRecentOrders + 5;
  for (size_t i = 0; i < orders; ++i) Pay(book, "order" + std::to_string(i));
  const size_t lines = Lines(file);

  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const int lowest = ::dup(0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit one = limit;
  one.rlim_cur = static_cast<rlim_t>(lowest) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &one), 0);
  Pay(book, "starved");
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(Lines(file), lines);

  // The next save writes them all.
  Pay(book, "later");
  EXPECT_EQ(book.Orders("Alipay").size(), orders + 2);
  CGatewaysimOrderBook reread(m_Clock, 2, kKeepDays);
  ASSERT_TRUE(reread.AttachFile(file, error)) << error;
  EXPECT_EQ(reread.Orders("Alipay").size(), orders + 2);
  EXPECT_EQ(Found(reread, "order0").State, EGatewaysimOrderState::Paid);
}

TEST_F(CGatewaysimOrderBookTest, AnOrderFileOfAnyArrayLayoutLoads) {
  const std::string file = m_Dir.File("orders.json");
  // As the book wrote it before: each order spread over lines.
  std::ofstream(file)
      << "[\n{\n \"gateway\": \"Alipay\",\n \"merchant\": \"2088000000000001\",\n"
         " \"out_trade_no\": \"first\",\n \"state\": \"paid\",\n \"refunds\": []\n},\n"
         "{\"gateway\": \"Alipay\", \"merchant\": \"2088000000000001\", "
         "\"out_trade_no\": \"second\", \"state\": \"paid\"}\n]";
  CGatewaysimOrderBook book(m_Clock, 2);
  std::string error;
  ASSERT_TRUE(book.AttachFile(file, error)) << error;
  EXPECT_TRUE(Answers(book, "first"));
  EXPECT_TRUE(Answers(book, "second"));
  Pay(book, "third");
  EXPECT_EQ(book.Orders("Alipay").size(), 3u);

  // A file that is no array of orders is refused and left as it is.
  for (const char* text : {"{\"gateway\": \"Alipay\"}", "[1, 2]", "[{\"gateway\": 7}]", "[{"}) {
    std::ofstream(file, std::ios::trunc) << text;
    CGatewaysimOrderBook refused(m_Clock, 2);
    EXPECT_FALSE(refused.AttachFile(file, error)) << text;
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  }
}

// A text that is no UTF-8 (a caller's subject in another code page) is kept with U+FFFD in its
// place; before, writing it failed every later save of the book.
TEST_F(CGatewaysimOrderBookTest, AnOrderWhoseTextIsNoUtf8StillLetsTheBookBeSaved) {
  const std::string file = m_Dir.File("orders.json");
  CGatewaysimOrderBook book(m_Clock, 2);
  std::string error;
  ASSERT_TRUE(book.AttachFile(file, error)) << error;
  SGatewaysimOrder order;
  order.Gateway = "Alipay";
  order.Merchant = kMerchant;
  order.OutTradeNo = "gbk";
  order.PaymentCode = PaymentCode(0);
  order.Subject = "\xbf\xa7\xb7\xc8";  // GBK bytes
  ASSERT_EQ(book.Pay(order), CGatewaysimOrderBook::EPay::Made);
  Pay(book, "after");

  CGatewaysimOrderBook later(m_Clock, 2);
  ASSERT_TRUE(later.AttachFile(file, error)) << error;
  EXPECT_EQ(Found(later, "gbk").Subject, "\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_TRUE(Answers(later, "after"));
}
