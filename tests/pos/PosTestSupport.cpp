#include "tests/pos/PosTestSupport.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvregistry.h"
#include "gateways/ScrambleText.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/options/OptionsKeys.h"

#include <gtest/gtest.h>

CTestGateway::CTestGateway(const std::string& name, const std::string& chineseName,
                           int32_t keyType) {
  Name = name;
  ChineseName = chineseName;
  KeyType = keyType;
}

bool CTestGateway::QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response,
                              std::string&, int32_t& tradeState, double orderTime) {
  LastOrderTime = orderTime;
  // FillBillFromQuery reads this same "sheet" key, so the two must change together.
  response.SetValue("sheet", sheetNo);
  tradeState = kPayTradePaid;
  return true;
}

void CTestGateway::FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) {
  bill.SheetNo = response.GetString("sheet");
}

COnlinePayFactory TestGatewayFactory(bool configured) {
  // The flag is captured by value because the returned factory outlives this call.
  return [configured](const std::string& name) -> std::unique_ptr<COnlinePay> {
    static const struct {
      const char* name;
      const char* chineseName;
      int32_t keyType;
    } kinds[] = {{"Alipay", "支付宝", kPayKeyTypeRsa},
                 {"Weixin", "微信", kPayKeyTypeToken},
                 {"Unionpay", "银联", kPayKeyTypeCertificate}};
    for (const auto& kind : kinds) {
      if (name != kind.name) continue;
      auto gateway = std::make_unique<CTestGateway>(kind.name, kind.chineseName, kind.keyType);
      if (configured) gateway->MerchantStringId = name + "-own";
      gateway->HttpClient->SetLogTraffic(true);
      return gateway;
    }
    return nullptr;
  };
}

CPosTestPlace::CPosTestPlace() {
  SetMachineStorePath(m_Dir.File("machine0.store"));
  std::string error;
  // EXPECT is used because the fatal ASSERT macros return from the function, which does not
  // compile in a constructor.
  EXPECT_TRUE(m_Store.Open(m_Dir.File("till.inidb"), kTilloraDatabaseVersion, error,
                           [](void*, CQorvTSql& session, int32_t& version, std::string& e) {
                             return CTilloraDatabase::UpgradeSchema(session, version, e);
                           }))
      << error;
}

CPosTestPlace::~CPosTestPlace() {
  m_Store.Close();
  SetMachineStorePath("");
}

std::string CPosTestPlace::StoredOptions() {
  std::string value, error;
  EXPECT_TRUE(m_Store.ReadText("Options", "", value, error)) << error;
  return value;
}

void CPosTestPlace::StoreOptionsDocument(const std::string& xml) {
  std::string scrambled, error;
  // The key is read at the time of the call, from the machine store that is current then.
  ASSERT_TRUE(ScrambleText(xml, GetOptionsKey(), scrambled));
  ASSERT_TRUE(m_Store.WriteText("Options", scrambled, error)) << error;
}

void CPosTestPlace::MoveToAnotherMachine() {
  // The counter goes up first, so the first move selects machine1.store and the next
  // machine2.store. The database stays open and unchanged.
  SetMachineStorePath(m_Dir.File("machine" + std::to_string(++m_Machine) + ".store"));
}
