/*
 * Tests the list of payment gateways that the till offers: how it is built by a factory, filled
 * from the stored options, and how one gateway becomes the current one. Most tests first put
 * settings into the store of the fixture, then build a fresh list on that same store and load it,
 * so the settings travel through the store and not through memory. Loading reports its failures as
 * one text, which the fixture collects. Selecting by text and the button bar work on a loaded
 * list.
 */
#include "pos/till/OnlinePayItemsContainer.h"

#include "foundation/Qorvapp.h"
#include "tests/pos/PosTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class OnlinePayItemsContainerTest : public ::testing::Test {
 protected:
  // Saves options in which the Weixin gateway has the given merchant id and token key.
  void SaveWeixinSettings(const std::string& merchant, const std::string& tokenKey,
                          const std::string& alipayPublicKey = "") {
    // A container of its own writes the settings to the store that later lists read. It loads its
    // gateways first, because the FindPayGateway calls below need the records that this load sets
    // up.
    COnlinePayItemsContainer setup(TestGatewayFactory(), place.Store());
    setup.LoadGateways();
    setup.Options.TerminalStringId = "T-01";
    setup.Options.StoreStringId = "S-77";
    setup.Options.FindPayGateway("Weixin")->MerchantStringId = merchant;
    setup.Options.FindPayGateway("Weixin")->AppStringId = "wx-app";
    setup.Options.FindPayGateway("Weixin")->LocalPrivateKey = tokenKey;
    setup.Options.FindPayGateway("Alipay")->LocalPublicKey = alipayPublicKey;
    // Loading with nothing stored leaves a default operator; it is removed so that anna is the
    // first one, which is the one the gateways are given.
    setup.Options.Operators.FreeAll();
    auto* cashier = new COperatorItem;
    cashier->Username = "anna";
    cashier->OperatorStringId = "OP-1";
    setup.Options.Operators.Add(cashier);
    std::string error;
    ASSERT_TRUE(setup.Options.Save(error)) << error;
  }

  // Lists made in one test share the store, so each sees what was saved there before its load.
  std::unique_ptr<COnlinePayItemsContainer> MakeList(COnlinePayFactory factory) {
    return std::make_unique<COnlinePayItemsContainer>(std::move(factory), place.Store());
  }

  // Loads the list's gateways, keeping what the window would show of the failures.
  void Load(COnlinePayItemsContainer& list) {
    const std::string errors = list.LoadGateways();
    if (!errors.empty()) shown.push_back(errors);
  }

  CPosTestPlace place;
  // One entry for each load that reported something. It is not cleared between loads, so an empty
  // list speaks for every load so far.
  std::vector<std::string> shown;
};

}  // namespace

TEST_F(OnlinePayItemsContainerTest, TheListHoldsTheThreeGatewaysWithTheirLooks) {
  auto list = MakeList(TestGatewayFactory());
  Load(*list);
  const std::string skins = GetAppRootDir("skins", true);
  EXPECT_EQ(list->SkinsDir, skins);
  const struct {
    const char* name;
    const char* icon;
    const char* caption;
    const char* scene;
  } expected[] = {{"Alipay", "alipay", "Alipay Pay", "bar_code"},
                  {"Weixin", "weixin", "Weixin Wallet", ""},
                  {"Unionpay", "unionpay", "Unionpay Wallet", ""}};
  ASSERT_EQ(list->Gateways.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const COnlinePay* gateway = list->GetGateway(i);
    EXPECT_EQ(gateway->Name, expected[i].name);
    EXPECT_EQ(gateway->IconFile, skins + expected[i].icon + ".png");
    EXPECT_EQ(gateway->ActiveIconFile, skins + expected[i].icon + "_actived.png");
    EXPECT_EQ(gateway->Caption, expected[i].caption);
    EXPECT_EQ(gateway->Scene, expected[i].scene);
    EXPECT_FALSE(gateway->HttpClient->GetLogTraffic());
    EXPECT_EQ(list->FindGateway(expected[i].name), gateway);
  }
  // An index past either end gives null, and the lookup by name minds upper and lower case, unlike
  // SelectGatewayByText.
  EXPECT_EQ(list->GetGateway(3), nullptr);
  EXPECT_EQ(list->GetGateway(-1), nullptr);
  EXPECT_EQ(list->FindGateway("weixin"), nullptr);
  // Nothing configured: the first gateway is current, and nothing went wrong.
  EXPECT_EQ(list->CurrentGatewayName, "Alipay");
  EXPECT_TRUE(shown.empty());

  // Rebuilding keeps three, not six.
  Load(*list);
  EXPECT_EQ(list->Gateways.GetCount(), 3);
}

// Weixin is second in the list, so it can only become current because it is configured and Alipay
// before it is not. The token key has 32 characters, since one of 31 is reported as a failure.
TEST_F(OnlinePayItemsContainerTest, TheFirstConfiguredGatewayBecomesCurrent) {
  SaveWeixinSettings("wx-merchant", std::string(32, 'k'));
  auto list = MakeList(TestGatewayFactory());
  Load(*list);
  EXPECT_EQ(list->CurrentGatewayName, "Weixin");
  EXPECT_TRUE(shown.empty());
  // The options reached every gateway, with the current operator (the first one).
  for (const COnlinePay* gateway : list->Gateways) {
    EXPECT_EQ(gateway->TerminalStringId, "T-01");
    EXPECT_EQ(gateway->StoreStringId, "S-77");
    EXPECT_EQ(gateway->Username, "anna");
    EXPECT_EQ(gateway->OperatorStringId, "OP-1");
  }
  EXPECT_EQ(list->FindGateway("Weixin")->MerchantStringId, "wx-merchant");

  // A gateway the factory cannot make is left out.
  auto partial = MakeList([](const std::string& name) {
    return name == "Weixin" ? nullptr : TestGatewayFactory(true)(name);
  });
  Load(*partial);
  // The missing gateway leaves no gap: Unionpay moves up from index 2 to 1. With Weixin gone, the
  // choice falls back on the first gateway.
  ASSERT_EQ(partial->Gateways.GetCount(), 2);
  EXPECT_EQ(partial->GetGateway(1)->Name, "Unionpay");
  EXPECT_EQ(partial->CurrentGatewayName, "Alipay");
}

// Two wrong settings are stored, an Alipay public key that cannot load and a token key one
// character short. The messages follow the order of the list, with a line break between them and
// none at the end.
TEST_F(OnlinePayItemsContainerTest, KeyMessagesAreStrictOrLenientAndJoinedByLineBreaks) {
  SaveWeixinSettings("wx-merchant", std::string(31, 'k'), "not a key");
  auto list = MakeList(TestGatewayFactory());
  Load(*list);
  const std::string strict =
      "Load local side public key of payment gateway \"Alipay Pay\" failed,if needn't it please "
      "change it to empty,please check your options.\r\n"
      "Load token key of payment gateway Weixin Wallet failed,please check your options.";
  EXPECT_EQ(shown, std::vector<std::string>{strict});

  // The old text must be replaced, not added to.
  std::string errors = "previous";
  EXPECT_FALSE(list->ApplyOptions(false, errors));
  EXPECT_EQ(errors, strict);
  // Lenient: a key that is simply wrong is no failure, a required one that cannot load is.
  EXPECT_FALSE(list->ApplyOptions(true, errors));
  EXPECT_EQ(errors,
            "Load local side public key of payment gateway \"Alipay Pay\" failed,if needn't it "
            "please change it to empty,please check your options.");
  // The list is not touched here, only the store, so the success below shows that ApplyOptions
  // reads the stored options again. The token key still has 31 characters, which the lenient mode
  // lets pass.
  SaveWeixinSettings("wx-merchant", std::string(31, 'k'));
  EXPECT_TRUE(list->ApplyOptions(true, errors));
  EXPECT_EQ(errors, "");
}

TEST_F(OnlinePayItemsContainerTest, OptionsThatFailToLoadAreShownOnceAndTheGatewaysStay) {
  std::string error;
  ASSERT_TRUE(place.Store().WriteText("Options", "garbage that is no options", error)) << error;
  auto list = MakeList(TestGatewayFactory(true));
  Load(*list);
  EXPECT_EQ(list->Gateways.GetCount(), 3);
  EXPECT_EQ(shown, std::vector<std::string>{"Load options failed."});
  EXPECT_EQ(list->CurrentGatewayName, "Alipay");
  // The merchant id comes from the factory, which was asked for gateways with settings of their
  // own; the failed load must not wipe them.
  EXPECT_EQ(list->FindGateway("Unionpay")->MerchantStringId, "Unionpay-own");
}

// The merchant id survives the move but the token key does not. The key was a valid one when
// saved, so the failing CheckOptions can only be due to its loss.
TEST_F(OnlinePayItemsContainerTest, OptionsFromAnotherMachineAskForTheSecretsAgain) {
  SaveWeixinSettings("wx-merchant", std::string(32, 'k'));
  place.MoveToAnotherMachine();
  auto list = MakeList(TestGatewayFactory());
  Load(*list);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "Load secure data failed,maybe caused by change machine,please set it in options.");
  EXPECT_EQ(list->FindGateway("Weixin")->MerchantStringId, "wx-merchant");
  EXPECT_EQ(list->FindGateway("Weixin")->LocalPrivateKey, "");
  std::string error;
  EXPECT_FALSE(list->FindGateway("Weixin")->CheckOptions(error));
  EXPECT_EQ(error, "Please set valid token key in options.");
}

TEST_F(OnlinePayItemsContainerTest, AGatewayIsSelectedByItsNameInAText) {
  auto list = MakeList(TestGatewayFactory());
  Load(*list);
  // The steps build on each other: each starts from the gateway the one before left current,
  // beginning with Alipay. The second repeats the first, so it matches but changes nothing, and
  // "cash" matches nothing and leaves Weixin current.
  const struct {
    const char* text;
    bool matched;
    bool changed;
    const char* current;
  } steps[] = {
      {"刷银联卡", true, true, "Unionpay"},       {"刷银联卡", true, false, "Unionpay"},
      {"pay by WEIXIN", true, true, "Weixin"},    {"cash", false, false, "Weixin"},
      {"alipay or weixin", true, true, "Alipay"},
  };
  for (const auto& step : steps) {
    // Starts as the opposite of the expected value, so the call has to set it even when no gateway
    // matches.
    bool changed = !step.changed;
    EXPECT_EQ(list->SelectGatewayByText(step.text, changed), step.matched) << step.text;
    EXPECT_EQ(changed, step.changed) << step.text;
    EXPECT_EQ(list->CurrentGatewayName, step.current) << step.text;
  }
}

TEST_F(OnlinePayItemsContainerTest, TheButtonBarGetsOneButtonPerGatewayWithTheCurrentMarked) {
  auto list = MakeList(TestGatewayFactory());
  Load(*list);
  bool changed = false;
  // Weixin is chosen because it is not the default, so the mark must follow the selection and
  // cannot simply sit on the first button.
  ASSERT_TRUE(list->SelectGatewayByText("Weixin", changed));
  const std::vector<COnlinePayButtonItem> filled = list->GetGatewayButtons();
  ASSERT_EQ(filled.size(), 3u);
  for (size_t i = 0; i < filled.size(); ++i) {
    const COnlinePay* gateway = list->GetGateway(static_cast<int32_t>(i));
    EXPECT_EQ(filled[i].Tag, gateway->Name);
    // The buttons share one command, so the gateway name in Tag is what tells them apart.
    EXPECT_EQ(filled[i].CommandName, "SelectPay");
    EXPECT_EQ(filled[i].Caption, gateway->Caption);
    EXPECT_EQ(filled[i].IconFile, gateway->IconFile);
    EXPECT_EQ(filled[i].ActiveIconFile, gateway->ActiveIconFile);
    EXPECT_EQ(filled[i].Selected, gateway->Name == "Weixin");
  }
}
