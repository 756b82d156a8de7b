/*
 * Checks that the factory hands a gateway list the three real gateways, and that an order query
 * takes its trade time from the source passed to the factory. A recording source logs the sheet
 * numbers it is asked for, and the second test compares that log with the gateways it queried, in
 * their order.
 */
#include "pos/till/TilloraGateways.h"

#include "gateways/AliPay.h"
#include "gateways/PayEndpoints.h"
#include "gateways/UnionPay.h"
#include "gateways/WeixinPay.h"
#include "tests/pos/PosTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class CRecordingTradeTimes final : public IPayTradeRecords {
 public:
  // The answer is the same for each sheet, as the tests look at which sheets were asked for and
  // not at the time returned.
  double GetTradeTime(const std::string& sheetNo) override {
    asked.push_back(sheetNo);
    return 45000.5;
  }
  std::string GetOnlineTradeNo(const std::string&) override { return {}; }
  std::vector<std::string> asked;
};

}  // namespace

TEST(TilloraGatewaysTest, TheListIsBuiltFromTheRealGatewaysWithAlipayCurrent) {
  CPosTestPlace place;
  CRecordingTradeTimes tradeRecords;
  COnlinePayItemsContainer list(TilloraGatewayFactory(tradeRecords, DefaultPayEndpoints()),
                                place.Store());
  const std::string errors = list.LoadGateways();

  ASSERT_EQ(list.Gateways.GetCount(), 3);
  // dynamic_cast gives null for a wrong type, so these lines check type and position together.
  EXPECT_NE(dynamic_cast<CAliPay*>(list.GetGateway(0)), nullptr);
  EXPECT_NE(dynamic_cast<CWeixinPay*>(list.GetGateway(1)), nullptr);
  EXPECT_NE(dynamic_cast<CUnionPay*>(list.GetGateway(2)), nullptr);
  EXPECT_EQ(list.CurrentGatewayName, "Alipay");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(TilloraGatewayFactory(tradeRecords, DefaultPayEndpoints())("Paypal"), nullptr);
}

TEST(TilloraGatewaysTest, OrderQueriesReadTheTradeTimeFromTheGivenSource) {
  CTempDir dir;
  {
    std::ofstream table(dir.File("endpoints.ini"));
    table << "[Endpoints]\n";
    // Port 1 on the loopback address acts as a service that cannot be reached, so QueryOrderToBill
    // has to return false without leaving the machine.
    for (const char* key : {"AlipayPayInterfaceUrl", "WeixinQueryOrderInterfaceUrl",
                            "UnionpayQueryOrderInterfaceUrl"})
      table << key << "=http://127.0.0.1:1/\n";
  }
  const CPayEndpoints endpoints(dir.File("endpoints.ini"));
  CRecordingTradeTimes tradeRecords;
  const COnlinePayFactory factory = TilloraGatewayFactory(tradeRecords, endpoints);
  for (const CTilloraGatewayKind& kind : kTilloraGateways) {
    const std::string name = kind.Name;
    const std::unique_ptr<COnlinePay> gateway = factory(name);
    ASSERT_NE(gateway, nullptr) << name;
    CPayBillItem bill;
    std::string error;
    EXPECT_FALSE(gateway->QueryOrderToBill("S-" + name, bill, error)) << name;
  }
  EXPECT_EQ(tradeRecords.asked, (std::vector<std::string>{"S-Alipay", "S-Weixin", "S-Unionpay"}));
}
