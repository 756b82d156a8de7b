#pragma once

#include "foundation/Qorvmainloop.h"
#include "foundation/Qorvregistry.h"
#include "gatewaysim/GatewaysimMaterial.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/till/TilloraSimulatorMerchants.h"
#include "pos/till/TilloraTill.h"
#include "pos/trade/TilloraPaymentPage.h"
#include "pos/trade/TilloraTrade.h"
#include "printing/Qorvvcl.h"
#include "tests/gateways/GatewaysimFixture.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/printing/ReceiptFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

inline constexpr int kCom3Index = 4;  // LPT1, LPT2, COM1, COM2, COM3

inline uint64_t Bit(int bit) {
  return uint64_t{1} << bit;
}

inline size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A till on a temporary database whose three gateways are the simulator's test merchants and
// whose receipt printer is a pseudo-terminal on COM3; each test runs for every gateway.
class CTradeFlowTest : public CGatewaysimTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    CGatewaysimTest::SetUp();
    ASSERT_TRUE(m_Pty.IsOpen());
    SetMachineStorePath(m_Dir.File("machine.store"));
    OpenTill(m_Clock);
  }

  void TearDown() override {
    m_Till.reset();
    SetMachineStorePath("");
    CGatewaysimTest::TearDown();
  }

  void OpenTill(const IQorvClock& clock) {
    m_Till.reset();
    CTilloraTillSettings settings;
    settings.DatabaseFile = m_Dir.File("till.inidb");
    settings.ProbeLibraryFile = StageDir() + "/bin/linux64/libquillet.so";
    settings.Http = HttpSettings();
    m_Till = std::make_unique<CTilloraTill>(settings, clock, m_Probe);
    std::string error;
    ASSERT_TRUE(m_Till->Open(error)) << error;
    COnlinePayItemsContainer& gateways = m_Till->Gateways();
    gateways.LoadGateways();
    ASSERT_TRUE(UseSimulatorMerchants(
        gateways.Options, m_StateDir + "/" + CGatewaysimMaterial::kDescriptionFile, error))
        << error;
    gateways.Options.PrinterPortIndex = kCom3Index;
    gateways.Options.SerialSettings.PortMap.SetDevicePath("COM3", m_Pty.SlavePath());
    gateways.Options.PrinterSettings = ReceiptModel();
    gateways.Options.PrintCopies = "OneCopy";
    ASSERT_TRUE(gateways.Options.Save(error)) << error;
    gateways.LoadGateways();
  }

  // A trade of 12.50 at the gateway, prepared as the payment page prepares it, with a sheet
  // number of its own.
  std::unique_ptr<CTilloraTrade> NewTrade(const std::string& gateway) {
    m_Clock.Advance(1);
    m_Clock.SetNow(m_Clock.Now() + 1.0 / 86400);
    m_Till->Gateways().CurrentGatewayName = gateway;
    CTilloraPaymentPage page(*m_Till);
    page.ResetGoods();
    page.AmountChanged("12.50");
    m_SheetNo = page.NewSheetNo();
    EXPECT_TRUE(page.PrepareGateway("Coffee", m_SheetNo));
    return std::make_unique<CTilloraTrade>(*m_Till, *m_Till->Gateways().CurrentGateway(), m_Sleep);
  }

  // The recorded state bits of the trade; -1 when it is not recorded.
  int64_t StoredBits() {
    CTilloraDatabase bills(m_Till->IniDb().GetSession(), m_Clock);
    CPayBillItem bill;
    std::string error;
    if (!bills.GetBillBySheetNo(m_SheetNo, bill, error)) return -1;
    return static_cast<int64_t>(bill.Attributes);
  }

  // Polls until the thread's result has been taken over.
  bool Poll(CTilloraTrade& trade) {
    bool delivered = false;
    trade.StartPolling([&delivered] { delivered = true; });
    for (int i = 0; i < 2000 && !delivered; ++i) QorvMainLoop().ProcessEvents(10);
    return delivered;
  }

  std::string Printed() { return m_Pty.Read(1 << 16, 300); }

  CPtyPair m_Pty;
  // Polling waits on the tests' clock.
  CThreadCheckOrderStatus::CSleep m_Sleep = [this](unsigned ms) { m_Clock.Advance(ms); };
  CQorvVclDelegate m_Probe;
  std::unique_ptr<CTilloraTill> m_Till;
  std::string m_SheetNo;
};
