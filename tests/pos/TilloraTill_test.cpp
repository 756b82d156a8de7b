#include "pos/till/TilloraTill.h"

#include "foundation/Qorvfilelib.h"
#include "gateways/PayEndpoints.h"
#include "tests/pos/PosTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string ProbeLibrary() {
  return StageDir() + "/bin/linux64/libquillet.so";
}

// The "data" folder is only named here, not created, so each test decides what Open finds at that
// path.
CTilloraTillSettings SettingsIn(const CTempDir& dir) {
  CTilloraTillSettings settings;
  settings.DatabaseFile = dir.File("data/till.inidb");
  settings.ProbeLibraryFile = ProbeLibrary();
  return settings;
}

}  // namespace

TEST(TilloraTillTest, OpensTheDatabaseInANewFolderAndKeepsBillsAndOptionsInIt) {
  CPosTestPlace machine;
  CTempDir dir;
  CQorvVclDelegate probe;
  CQorvManualClock clock;
  clock.SetNow(45000.25);
  CTilloraTill till(SettingsIn(dir), clock, probe);
  std::string error;
  ASSERT_TRUE(till.Open(error)) << error;
  EXPECT_TRUE(till.IsOpen());
  EXPECT_TRUE(CQorvFileLib::FileExists(dir.File("data/till.inidb")));

  CPayBillItem bill;
  bill.SheetNo = "20240305070809045";
  // Differs from the clock's 45000.25, so the trade time looked up below can only come from the
  // stored bill, not from the current time.
  bill.TradeTime = 45356.5;
  CTilloraDatabase bills(till.IniDb().GetSession(), clock);
  ASSERT_TRUE(bills.InsertBill(bill, error)) << error;

  till.Gateways().LoadGateways();
  ASSERT_EQ(till.Gateways().Gateways.GetCount(), 3);
  // The trade times of order queries come from the till's own database.
  EXPECT_EQ(CTilloraTradeRecords(till.IniDb(), clock).GetTradeTime(bill.SheetNo), 45356.5);
  EXPECT_TRUE(till.Options().Save(error)) << error;
  std::string stored;
  EXPECT_TRUE(till.IniDb().ReadText("Options", "", stored, error));
  EXPECT_FALSE(stored.empty());
}

TEST(TilloraTillTest, TheFirstFailureIsKeptAndNothingAfterItOpens) {
  CTempDir dir;
  std::filesystem::create_directories(dir.File("data/till.inidb"));
  CQorvVclDelegate probe;
  CTilloraTill till(SettingsIn(dir), QorvSystemClock(), probe);
  std::string error;
  EXPECT_FALSE(till.Open(error));
  EXPECT_FALSE(till.IsOpen());
  EXPECT_NE(error.find("unable to open database file"), std::string::npos) << error;
  std::string again;
  EXPECT_FALSE(till.FinishOpen(again));
  EXPECT_EQ(again, error);
  EXPECT_FALSE(till.IniDb().IsOpen());

  CTempDir other;
  CTilloraTillSettings settings = SettingsIn(other);
  settings.ProbeLibraryFile = other.File("libquillet.so");
  CTilloraTill withoutProbe(settings, QorvSystemClock(), probe);
  EXPECT_FALSE(withoutProbe.Open(error));
  EXPECT_EQ(error, "Load file \"" + settings.ProbeLibraryFile + "\" failed.");
  EXPECT_FALSE(withoutProbe.IniDb().IsOpen());
}

TEST(TilloraTillTest, TheTillsGatewaysUseItsOwnEndpointTable) {
  CTempDir dir;
  CTilloraTillSettings settings = SettingsIn(dir);
  settings.EndpointTableFile = dir.File("endpoints.ini");
  // The table has to exist before Open and LoadGateways, and its one entry gives Alipay an address
  // that can be told from a built-in one.
  WriteFileBytes(settings.EndpointTableFile,
                 "[Endpoints]\nAlipayUserProfileUrl=https://till.example/alipay\n");
  CQorvVclDelegate probe;
  CTilloraTill till(settings, QorvSystemClock(), probe);
  std::string error;
  ASSERT_TRUE(till.Open(error)) << error;
  till.Gateways().LoadGateways();
  EXPECT_EQ(till.Endpoints().File(), settings.EndpointTableFile);
  ASSERT_NE(till.Gateways().FindGateway("Alipay"), nullptr);
  EXPECT_EQ(till.Gateways().FindGateway("Alipay")->GetUserProfileUrl(),
            "https://till.example/alipay");
  // The process's table is not the till's.
  EXPECT_NE(GetEndpointTableFile(), settings.EndpointTableFile);
}
