/*
 * Tests the logic behind the payment page without a window. CheckStart gets one set of inputs
 * after another and must answer with a severity and a message, and AmountChanged must carry the
 * typed amount into the goods list in normal mode but leave a caller's goods alone. The fixture
 * sets up Weixin and saves the options before it loads the gateways.
 */
#include "pos/trade/TilloraPaymentPage.h"

#include "foundation/Qorvregistry.h"
#include "pos/bills/TilloraDatabase.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTill.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A till on a temporary database; its Weixin gateway is configured well enough to be used.
class CPaymentPageModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Weixin alone is filled in. Alipay stays without a merchant id, which one of the refusals
    // below depends on.
    CPayGatewayItem* weixin = m_Till->Options().FindPayGateway("Weixin");
    weixin->MerchantStringId = "1960298154";
    weixin->AppStringId = "wx79b8628f8bea9a76";
    weixin->LocalPrivateKey = std::string(32, 'k');
    std::string error;
    ASSERT_TRUE(m_Till->Options().Save(error)) << error;
    m_Till->Gateways().LoadGateways();
  }

  // m_Till is built with this clock, so the clock has to be declared first.
  CQorvManualClock m_Clock;
  CTestTill m_Till{m_Clock};
};

}  // namespace

TEST_F(CPaymentPageModelTest, BadInputIsRefusedWithItsMessageBeforeAnythingIsSent) {
  CPayBillItem recorded;
  recorded.SheetNo = "20240305100000000";
  std::string error;
  ASSERT_TRUE(CTilloraDatabase(m_Till->IniDb().GetSession(), m_Clock).InsertBill(recorded, error));
  // The limits are in hundredths: 0.004 comes to 0 and is refused as not above zero, while
  // 21474836.47 is 2147483647 hundredths, the largest signed 32-bit value, so 21474836.48 is one
  // too many.
  const struct {
    const char* gateway;
    const char* sheetNo;
    const char* amount;
    const char* subject;
    ETilloraCheck check;
    const char* message;
  } cases[] = {
      {"Weixin", "20240305100000000", "5", "Tea", ETilloraCheck::Error,
       "Order number \"20240305100000000\" already exist,please change to another."},
      {"Weixin", "1", "12.5.3", "Tea", ETilloraCheck::Error, "Payment value must large than zero."},
      {"Weixin", "1", "", "Tea", ETilloraCheck::Error, "Payment value must large than zero."},
      {"Weixin", "1", "-1", "Tea", ETilloraCheck::Error, "Payment value must large than zero."},
      {"Weixin", "1", "0.004", "Tea", ETilloraCheck::Error, "Payment value must large than zero."},
      {"Weixin", "1", "1e300", "Tea", ETilloraCheck::Error, "Payment value is too large."},
      {"Weixin", "1", "21474836.48", "Tea", ETilloraCheck::Error, "Payment value is too large."},
      {"", "1", "5", "Tea", ETilloraCheck::Error,
       "No payment interface selected,please select payment gateway first."},
      {"Alipay", "1", "5", "Tea", ETilloraCheck::Error, "Please set merchant id in options."},
      {"Weixin", "1", "5", "Tea, milk", ETilloraCheck::Information,
       "The payment subject can't involve special character."},
      {"Weixin", "1`2", "5", "Tea", ETilloraCheck::Information,
       "The sheet No. can't involve special character."},
      {"Weixin", "1", "21474836.47", "Tea", ETilloraCheck::Ok, ""},
      {"Weixin", "1", "12.345", "Tea", ETilloraCheck::Ok, ""},
  };
  CTilloraPaymentPage page(*m_Till);
  for (const auto& test : cases) {
    m_Till->Gateways().CurrentGatewayName = test.gateway;
    std::string message;
    EXPECT_EQ(page.CheckStart(test.sheetNo, test.amount, test.subject, message), test.check)
        << test.amount << " " << test.subject;
    EXPECT_EQ(message, test.message) << test.amount << " " << test.subject;
  }
}

TEST_F(CPaymentPageModelTest, InNormalModeTheAmountIsThePriceOfTheOneProduct) {
  CTilloraPaymentPage page(*m_Till);
  page.ResetGoods();
  EXPECT_TRUE(page.AmountChanged("12.5"));
  EXPECT_FALSE(page.AmountChanged("12.5.3"));
  EXPECT_EQ(page.Goods.Get(0)->Price, 0);
  // False does not mean the text was ignored: more than four decimals are rounded, 12.34567 to
  // 12.3457, and the price is still set. Text that is no number sets it to 0, while an empty field
  // is accepted and also counts as 0.
  EXPECT_FALSE(page.AmountChanged("12.34567"));
  EXPECT_EQ(page.Goods.Get(0)->Price, 12.3457);
  EXPECT_TRUE(page.AmountChanged(""));
  double sum = 0;
  EXPECT_EQ(page.GoodsLines(sum).front().Text, "Online Consume");
  EXPECT_EQ(sum, 0);

  // Caller mode keeps the caller's goods, whatever is typed.
  page.NormalMode = false;
  page.Goods.Add(new PayProductItem{"", "g2", "Tea", 2, 3.5});
  page.AmountChanged("99");
  page.ResetGoods();
  // The product from normal mode stays at index 0 with price 0, so the sum is the caller's 2 x 3.5
  // = 7.
  EXPECT_EQ(page.Goods.GetCount(), 2);
  EXPECT_EQ(page.Goods.Get(1)->Price, 3.5);
  page.GoodsLines(sum);
  EXPECT_EQ(sum, 7);
}
