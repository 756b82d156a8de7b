/*
 * Tests what the gateway base class does itself: product totals, cent conversion, sheet numbers,
 * name matching, the path from query to bill, state texts and bill identity. A small derived
 * gateway stands in for the network by echoing the query's arguments into the response and from
 * there into the bill. That makes visible in the bill what the base class passed to the query.
 */
#include "gateways/OnlinePay.h"
#include "foundation/Qorvdatetime.h"
#include "tests/gateways/RefusingGateway.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The shared behaviour of every gateway, on a gateway whose network calls are not used here.
class CTestGateway final : public CRefusingGateway {
 public:
  CTestGateway(int32_t keyType, const IQorvClock& clock) : CRefusingGateway({}, clock) {
    KeyType = keyType;
  }
  // Echoes the order time as text, so a test can tell which time the base class handed over.
  bool QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response, std::string&,
                  int32_t& state, double orderTime) override {
    response.SetValue("sheet", sheetNo);
    response.SetValue("time", CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss", orderTime));
    state = kPayTradePaid;
    return true;
  }
  void FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) override {
    bill.SheetNo = response.GetString("sheet");
    bill.Remark = response.GetString("time");
  }
};

class CFixedTradeTimes final : public IPayTradeRecords {
 public:
  double GetTradeTime(const std::string& sheetNo) override {
    // Day number 43495.5 is noon on 2019-01-30, counted from 1899-12-30. Another sheet number gets
    // 1, a clearly different day.
    return sheetNo == "known" ? 43495.5 : 1;
  }
  std::string GetOnlineTradeNo(const std::string&) override { return {}; }
};

// Returns a new object that nothing here deletes; the array it is added to has to take it over.
PayProductItem* Product(double price, double quantity) {
  auto* product = new PayProductItem;
  product->Price = price;
  product->Quantity = quantity;
  return product;
}

}  // namespace

TEST(OnlinePayTest, MoneyAndProducts) {
  CTestGateway gateway(kPayKeyTypeRsa, QorvSystemClock());
  gateway.Products.Add(Product(0.335, 3));  // 1.005 rounds to 1.01 before it is added
  // 2.004 rounds to 2.00, so the total is 1.01 + 2.00 = 3.01.
  gateway.Products.Add(Product(2.004, 1));
  EXPECT_DOUBLE_EQ(gateway.GetProductsTotal(), 3.01);
  EXPECT_EQ(COnlinePay::AmountToCents(12.34), 1234);
  // The half cent goes up: 1034.5 becomes 1035, where plain truncation would give 1034.
  EXPECT_EQ(COnlinePay::AmountToCents(10.345), 1035);
  EXPECT_DOUBLE_EQ(COnlinePay::CentsToAmount(1034), 10.34);

  CQorvOwningArray<PayProductItem> products;
  products.Add(Product(7, 2));
  // The copy replaces the two earlier products, leaving one of 7 x 2 = 14. The pointers must
  // differ, as each array holds its own objects.
  ASSERT_TRUE(gateway.CopyProducts(products));
  ASSERT_EQ(gateway.Products.GetCount(), 1);
  EXPECT_NE(gateway.Products.Get(0), products.Get(0));
  EXPECT_DOUBLE_EQ(gateway.GetProductsTotal(), 14);
}

TEST(OnlinePayTest, SheetNumbersAndNames) {
  CQorvManualClock clock;
  double now = 0;
  // The last part is 45 milliseconds, which the sheet number pads to 045 after the 14 digits of
  // date and time.
  ASSERT_TRUE(CQorvAppUtil::EncodeDateTime(2024, 3, 5, 7, 8, 9, 45, now));
  clock.SetNow(now);
  CTestGateway gateway(kPayKeyTypeToken, clock);
  EXPECT_EQ(gateway.NewSheetNo(), "20240305070809045");

  gateway.Name = "Weixin";
  gateway.ChineseName = "微信";
  // Either name may appear anywhere in the text, and letter case is ignored for the Latin one.
  EXPECT_TRUE(gateway.MatchesName("pay by WEIXIN"));
  EXPECT_TRUE(gateway.MatchesName("用微信支付"));
  EXPECT_FALSE(gateway.MatchesName("alipay"));
  gateway.Name = "Unionpay";
  gateway.ChineseName = "银联";
  EXPECT_TRUE(gateway.MatchesName("银联钱包"));
}

TEST(OnlinePayTest, QueryToBillUsesTheRecordedTradeTime) {
  CTestGateway gateway(kPayKeyTypeRsa, QorvSystemClock());
  CFixedTradeTimes times;
  gateway.SetTradeRecords(&times);
  CPayBillItem bill;
  std::string error;
  // The base class looks up the trade time for "known", passes it to QueryOrder and fills the bill
  // from the response, so the remark shows the recorded time.
  ASSERT_TRUE(gateway.QueryOrderToBill("known", bill, error));
  EXPECT_EQ(bill.SheetNo, "known");
  EXPECT_EQ(bill.Remark, "2019-01-30 12:00:00");
}

TEST(OnlinePayTest, TradeStateTextTakesTheFirstBitInItsOrder) {
  CPayBillItem bill;
  EXPECT_EQ(GetTradeStateText(bill), "");
  // The bits are added and none is cleared, so each later text proves precedence: refund over
  // paid, paid over cancelled, cancelled over pending.
  bill.SetAttribute(kTradeStatePending, true);
  EXPECT_EQ(GetTradeStateText(bill), "Pending");
  bill.SetAttribute(kTradeStateCancelled, true);
  EXPECT_EQ(GetTradeStateText(bill), "Cancelled");
  bill.SetAttribute(kTradeStatePaid, true);
  EXPECT_EQ(GetTradeStateText(bill), "Payed");
  bill.SetAttribute(kTradeStateRefund, true);
  EXPECT_EQ(GetTradeStateText(bill), "Refund Success");
}

TEST(OnlinePayTest, FillBillIdentity) {
  CTestGateway gateway(kPayKeyTypeRsa, QorvSystemClock());
  gateway.Name = "Alipay";
  gateway.MerchantStringId = "m1";
  gateway.Subject = "Coffee";
  gateway.StoreStringId = "s1";
  gateway.TerminalStringId = "t1";
  gateway.Username = "user";
  gateway.OperatorStringId = "op7";
  CPayBillItem bill;
  gateway.FillBillIdentity(bill);
  EXPECT_EQ(bill.GatewayName, "Alipay");
  EXPECT_EQ(bill.MerchantStringId, "m1");
  EXPECT_EQ(bill.Subject, "Coffee");
  EXPECT_EQ(bill.StoreStringId, "s1");
  EXPECT_EQ(bill.TerminalStringId, "t1");
  EXPECT_EQ(bill.Username, "user");
  // The operator id lands in Realname, while Username keeps the gateway's user name.
  EXPECT_EQ(bill.Realname, "op7");
}
