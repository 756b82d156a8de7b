/*
 * Checks that till options survive a trip through the store, and what a load yields when the
 * stored text is missing, incomplete, damaged or written under another key. The tests share a
 * pattern: fill or hand-write the options, save or store them, load them into a second container
 * on the same store, and compare the two as flat lists of text. Two keys are involved: the options
 * key scrambles the whole XML document, and the machine key scrambles the gateway secrets inside
 * it. Operators are renumbered on loading, so expected lists pass through AsLoaded before they are
 * compared. Gateway objects supply the names and defaults against which stored gateway elements
 * are matched.
 */
#include "pos/options/OptionsContainer.h"

#include "foundation/Qorvregistry.h"
#include "gateways/ScrambleText.h"
#include "pos/options/OptionsKeys.h"
#include "tests/pos/PosTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The three test gateways, in list order.
class CGatewayObjects {
 public:
  // The factory returns an owning pointer; release() gives it up, so the array is the sole owner
  // from then on. Objects are added in the order of kTilloraGateways, which is also the order of
  // the records the tests expect after a load.
  CGatewayObjects() {
    const COnlinePayFactory factory = TestGatewayFactory(true);
    for (const CTilloraGatewayKind& kind : kTilloraGateways)
      Gateways.Add(factory(kind.Name).release());
  }
  CQorvOwningArray<COnlinePay> Gateways;
};

// Every field of the options as "name=value", in a fixed order.
std::vector<std::string> Fields(const COptionsContainer& options) {
  const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  const CQorvSerialCommSettings& port = options.SerialSettings;
  const CQorvPosPinterSettings& model = options.PrinterSettings;
  // Name and value stay together in one string, so a failed comparison shows which setting
  // differs. An empty value still leaves an entry such as "PrintCopies=", which keeps the
  // positions of the later entries the same.
  std::vector<std::string> fields = {
      "Username=" + options.Username,
      "TerminalStringId=" + options.TerminalStringId,
      "StoreStringId=" + options.StoreStringId,
      "PrinterTitle=" + options.PrinterTitle,
      "DefaultPayTitle=" + options.DefaultPayTitle,
      "FillScreen=" + flag(options.FillScreen),
      "PrintCopies=" + options.PrintCopies,
      "PrinterPortIndex=" + std::to_string(options.PrinterPortIndex),
      "Port=" + std::to_string(port.Port),
      "BaudRate=" + std::to_string(port.BaudRate),
      "DataBit=" + std::to_string(port.DataBit),
      "Verify=" + std::to_string(port.Verify),
      "StopBit=" + std::to_string(port.StopBit),
      "FlowControl=" + std::to_string(port.FlowControl),
      "PortMap=" + port.PortMap.ToText(),
      "Section=" + model.Section,
      "MaxWidthChars=" + std::to_string(model.MaxWidthChars),
      "PrintInitCommand=" + model.PrintInitCommand,
      "PrintEndCommand=" + model.PrintEndCommand,
      "PaperHeadLineFeedCount=" + std::to_string(model.PaperHeadLineFeedCount),
      "PaperEndLineFeedCount=" + std::to_string(model.PaperEndLineFeedCount),
      "SupportCashBoxCommand=" + flag(model.SupportCashBoxCommand),
      "CashBoxOpenCommand=" + model.CashBoxOpenCommand,
      "CashBoxCloseCommand=" + model.CashBoxCloseCommand,
      "SupportCutPaper=" + flag(model.SupportCutPaper),
      "CutPaperCommand=" + model.CutPaperCommand,
      "PrinterEmptyLineOmitted=" + flag(model.PrinterEmptyLineOmitted),
      "AntiWisePrint=" + flag(model.AntiWisePrint),
  };
  // The id must stay directly behind "Operator=" and end at the first bar, because AsLoaded
  // replaces exactly that part.
  for (const COperatorItem* item : options.Operators)
    fields.push_back("Operator=" + std::to_string(item->Id) + "|" + item->Username + "|" +
                     item->Password + "|" + item->OperatorStringId);
  // The secrets appear here in plain form, so one dropped on loading shows up as nothing between
  // two bars.
  for (const CPayGatewayItem* record : options.PayGateways)
    fields.push_back(
        "Gateway=" + record->Name + "|" + record->ChineseName + "|" + record->MerchantStringId +
        "|" + record->SubMerchantStringId + "|" + record->AppStringId + "|" +
        record->SubAppStringId + "|" + record->LocalPublicKey + "|" + record->LocalPrivateKey +
        "|" + record->RemotePublicKey + "|" + record->SignCert + "|" + record->SignCertPassword +
        "|" + record->RootCert + "|" + record->MiddleCert + "|" +
        std::to_string(record->RsaBitLen) + "|" + std::to_string(record->KeyType));
  return fields;
}

// Options with every field away from its default; the secrets hold line breaks and non-ASCII.
void FillOptions(COptionsContainer& options, const CQorvArray<COnlinePay>& gateways) {
  // Operators and gateways are appended below, not replaced, so the container must have empty
  // lists when this is called.
  options.TerminalStringId = "T-01";
  options.StoreStringId = "S-77";
  options.PrinterTitle = "Receipts";
  // Quotes, markup and a literal "&amp;" show whether escaping is done and undone exactly once; a
  // second unescaping would turn "&amp;" into "&".
  options.DefaultPayTitle = "Say \"hi\" <b>&amp; 'bye'</b>";
  options.FillScreen = true;
  options.PrintCopies = "TwoCopies";
  options.PrinterPortIndex = 4;
  options.SerialSettings.Port = 2;
  options.SerialSettings.BaudRate = 12;
  options.SerialSettings.DataBit = 3;
  options.SerialSettings.Verify = 2;
  options.SerialSettings.StopBit = 1;
  options.SerialSettings.FlowControl = 2;
  options.SerialSettings.PortMap.SetDevicePath("COM3", "/dev/ttyUSB0");
  options.PrinterSettings.Section = "Model58";
  options.PrinterSettings.MaxWidthChars = 42;
  options.PrinterSettings.PrintInitCommand = "1B40";
  options.PrinterSettings.PrintEndCommand = "chr(27)chr(112)000A0A";
  options.PrinterSettings.PaperHeadLineFeedCount = 2;
  options.PrinterSettings.PaperEndLineFeedCount = 5;
  options.PrinterSettings.SupportCashBoxCommand = true;
  options.PrinterSettings.CashBoxOpenCommand = "1B700019FA";
  options.PrinterSettings.CashBoxCloseCommand = "1B7001";
  options.PrinterSettings.SupportCutPaper = true;
  options.PrinterSettings.CutPaperCommand = "1B69";
  options.PrinterSettings.PrinterEmptyLineOmitted = true;
  options.PrinterSettings.AntiWisePrint = true;
  const char* const users[][3] = {{"anna", "0c9669ec677a29edba9daea8a68227df", "OP-1"},
                                  {"bo", "", "OP-2"}};
  for (const auto& user : users) {
    auto* item = new COperatorItem;
    // Both operators get the same id on purpose: loading must number them 1 and 2 whatever was
    // saved.
    item->Id = 40;
    item->Username = user[0];
    item->Password = user[1];
    item->OperatorStringId = user[2];
    options.Operators.Add(item);
  }
  // This must name the first operator added, since a load makes the first operator the current
  // user and AsLoaded does not alter the "Username=" entry.
  options.Username = "anna";
  int n = 0;
  for (const COnlinePay* gateway : gateways) {
    auto* record = new CPayGatewayItem;
    // The copy comes first because the assignments below overwrite part of it; what they leave
    // alone, such as the name and the key type, stays as the gateway has it.
    record->CopySettingsFrom(*gateway);
    // The tag makes each record's values distinct, so a value that lands in the wrong record is
    // noticed. Weixin is second in the list and gets "m2", "sm2" and so on.
    const std::string tag = std::to_string(++n);
    record->MerchantStringId = "m" + tag;
    record->SubMerchantStringId = "sm" + tag;
    record->AppStringId = "a" + tag;
    record->SubAppStringId = "sa" + tag;
    record->LocalPublicKey =
        "-----BEGIN PUBLIC KEY-----\r\nAAA" + tag + "\r\n-----END PUBLIC KEY-----";
    record->LocalPrivateKey = "private\r\nkey " + tag + " 密钥";
    record->RemotePublicKey = "remote" + tag;
    record->SignCert = "MIIC" + tag;
    record->SignCertPassword = "pa\"ss<" + tag;
    record->RootCert = "root" + tag;
    record->MiddleCert = "middle" + tag;
    record->RsaBitLen = 2048;
    options.PayGateways.Add(record);
  }
}

// Operators take their running number and the current user is the first one.
std::vector<std::string> AsLoaded(std::vector<std::string> fields) {
  // For example, "Operator=40|bo||OP-2" as the second operator becomes "Operator=2|bo||OP-2": the
  // text from the first bar on is kept. Entries that do not begin with "Operator=" pass through
  // unchanged and do not advance the number.
  int id = 0;
  for (auto& field : fields) {
    if (field.rfind("Operator=", 0) != 0) continue;
    field = "Operator=" + std::to_string(++id) + field.substr(field.find('|'));
  }
  return fields;
}

// Removes only the outer layer, the one under the options key; the gateway secrets in the returned
// XML are still scrambled with the machine key. A failure is recorded without ending the test, so
// the caller goes on with whatever text came out.
std::string Decipher(const std::string& stored) {
  std::string xml;
  EXPECT_TRUE(UnscrambleText(stored, GetOptionsKey(), xml));
  return xml;
}

// Names come in document order, so comparing the list checks the order as well as the set. A null
// element gives an empty list, which makes the comparison fail instead of crashing.
std::vector<std::string> AttributeNames(const tinyxml2::XMLElement* element) {
  std::vector<std::string> names;
  for (const tinyxml2::XMLAttribute* a = element ? element->FirstAttribute() : nullptr; a;
       a = a->Next())
    names.push_back(a->Name());
  return names;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own place and
// its own gateway objects. Containers made from place.Store() within one test see what the others
// saved.
class OptionsContainerTest : public ::testing::Test {
 protected:
  bool Load(COptionsContainer& options, bool& lost, std::string& error) {
    return options.Load(objects.Gateways, lost, error);
  }

  CPosTestPlace place;
  CGatewayObjects objects;
};

}  // namespace

TEST_F(OptionsContainerTest, SavedOptionsLoadBackUnchanged) {
  COptionsContainer saved(place.Store());
  FillOptions(saved, objects.Gateways);
  std::string error;
  ASSERT_TRUE(saved.Save(error)) << error;

  COptionsContainer loaded(place.Store());
  // Starts as true so that the check after the load proves that Load itself sets it to false.
  bool lost = true;
  ASSERT_TRUE(Load(loaded, lost, error)) << error;
  EXPECT_FALSE(lost);
  EXPECT_EQ(Fields(loaded), AsLoaded(Fields(saved)));
  // Loading again replaces the content rather than adding to it.
  ASSERT_TRUE(Load(loaded, lost, error)) << error;
  EXPECT_EQ(Fields(loaded), AsLoaded(Fields(saved)));
}

// Pins the stored form itself rather than the round trip: names, order and line length are
// compared exactly. Renaming or reordering an attribute would still load back in this program, but
// it changes what other readers of the document meet.
TEST_F(OptionsContainerTest, TheStoredDocumentHasTheShapeOtherTillsRead) {
  COptionsContainer saved(place.Store());
  FillOptions(saved, objects.Gateways);
  std::string error;
  ASSERT_TRUE(saved.Save(error)) << error;

  const std::string stored = place.StoredOptions();
  // Base64 with CR LF after every 76 characters.
  const size_t firstBreak = stored.find("\r\n");
  // The position counts from 0, so a first break at 76 means that exactly 76 characters stand
  // before it.
  ASSERT_EQ(firstBreak, 76u);
  EXPECT_EQ(stored.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n"),
            std::string::npos);
  CQorvTinyXmlDoc document;
  ASSERT_TRUE(document.ParseText(Decipher(stored), error)) << error;
  const tinyxml2::XMLElement* root = document.RootElement();
  ASSERT_STREQ(root->Name(), "TilloraOptions");
  std::vector<std::string> children;
  for (const auto* child = root->FirstChildElement(); child; child = child->NextSiblingElement())
    children.push_back(child->Name());
  EXPECT_EQ(children, (std::vector<std::string>{"BaseInfos", "Operators", "PayGateways", "Print",
                                                "HeadOffice"}));
  EXPECT_EQ(AttributeNames(root->FirstChildElement("BaseInfos")),
            (std::vector<std::string>{"terminal_string_id", "store_string_id", "DefaultPayTitle",
                                      "fill_screen"}));
  const auto* oper = root->FirstChildElement("Operators")->FirstChildElement();
  ASSERT_STREQ(oper->Name(), "Operator");
  EXPECT_EQ(AttributeNames(oper),
            (std::vector<std::string>{"id", "username", "password", "operator_string_id"}));
  // The operator's password attribute holds the member's value as it is; only the outer layer
  // covers it, unlike the gateway secrets checked below.
  EXPECT_STREQ(oper->Attribute("password"), "0c9669ec677a29edba9daea8a68227df");
  const auto* weixin = root->FirstChildElement("PayGateways")->FirstChildElement("Weixin");
  ASSERT_NE(weixin, nullptr);
  EXPECT_STREQ(weixin->Attribute("merchant_string_id"), "m2");
  // The secrets are scrambled with the machine key, never stored as they are.
  std::string secret;
  // A second key is needed here: Decipher opened the document with the options key, while this
  // attribute opens with the machine key of the container that saved it.
  ASSERT_TRUE(
      UnscrambleText(weixin->Attribute("sign_cert_password"), saved.GetMachineKey(), secret));
  EXPECT_EQ(secret, "pa\"ss<2");
  EXPECT_EQ(Decipher(place.StoredOptions()).find("pa\"ss"), std::string::npos);
  EXPECT_EQ(AttributeNames(root->FirstChildElement("Print")),
            (std::vector<std::string>{"Print_PrinterModel",
                                      "Print_SelectedPrinterPortTitle",
                                      "Print_PrintCopies",
                                      "Print_SelectedPrinterPortIndex",
                                      "Print_PrinterPortBaudRate",
                                      "Print_PrinterPortDataBit",
                                      "Print_PrinterPortParity",
                                      "Print_PrinterPortStopBit",
                                      "Print_PrinterPortFlowControl",
                                      "Print_PrinterMaxWidthBytes",
                                      "Print_PrintInitCommand",
                                      "Print_PrintEndCommand",
                                      "Print_PaperHeadLineFeedCount",
                                      "Print_PaperEndLineFeedCount",
                                      "Print_SupportCashBox",
                                      "Print_CashBoxOpenCommand",
                                      "Print_CashBoxCloseCommand",
                                      "Print_SupportCutPaper",
                                      "Print_CutPaperCommand",
                                      "Print_EmptyLineOmitted",
                                      "Print_AntiWisePrint",
                                      "Print_PrinterPortMap"}));
  // Flags are written as the word "true", although reading accepts shorter forms too, as the test
  // of the reading rules shows.
  EXPECT_STREQ(root->FirstChildElement("Print")->Attribute("Print_SupportCutPaper"), "true");
}

TEST_F(OptionsContainerTest, NothingStoredLoadsTheDefaults) {
  COptionsContainer options(place.Store());
  bool lost = true;
  // Holds text beforehand so that the check below proves a successful load clears an earlier
  // message.
  std::string error = "previous";
  ASSERT_TRUE(Load(options, lost, error));
  EXPECT_FALSE(lost);
  EXPECT_EQ(error, "");
  ASSERT_EQ(options.Operators.GetCount(), 1);
  EXPECT_EQ(options.Operators.Get(0)->Id, 1);
  EXPECT_EQ(options.Operators.Get(0)->Username, "user");
  EXPECT_EQ(options.Operators.Get(0)->Password, "");
  EXPECT_EQ(options.Username, "user");
  // An index of -1 means that no port is selected, which is why UsesPrinterPort is false here.
  EXPECT_EQ(options.PrinterPortIndex, -1);
  EXPECT_EQ(options.PrintCopies, "");
  EXPECT_FALSE(options.UsesPrinterPort());
  ASSERT_EQ(options.PayGateways.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const COnlinePay* gateway = objects.Gateways.Get(i);
    const CPayGatewayItem* record = options.PayGateways.Get(i);
    EXPECT_EQ(record->Name, gateway->Name);
    EXPECT_EQ(record->ChineseName, gateway->ChineseName);
    // With nothing stored, each record takes its settings from the gateway object of the same
    // position, so the merchant id is the gateway's own.
    EXPECT_EQ(record->MerchantStringId, gateway->Name + "-own");
    EXPECT_EQ(record->KeyType, gateway->KeyType);
    EXPECT_EQ(options.FindPayGateway(gateway->Name), record);
  }
  // Both lookups are case-sensitive: "alipay" does not find "Alipay", and "User" does not find
  // "user". A miss gives a null pointer.
  EXPECT_EQ(options.FindPayGateway("alipay"), nullptr);
  EXPECT_EQ(options.FindOperator("user"), options.Operators.Get(0));
  EXPECT_EQ(options.FindOperator("User"), nullptr);
}

// The stored ids 7, 3 and x9 give way to 1, 2 and 3, and an operator is read whatever its element
// is called, as the Cashier shows. Gateways work the other way round: the element name decides,
// and one that matches no gateway object is dropped.
TEST_F(OptionsContainerTest, OperatorsAreNumberedInDocumentOrderAndUnknownGatewaysIgnored) {
  place.StoreOptionsDocument(
      "<TilloraOptions><Operators>"
      "<Operator id=\"7\" username=\"seven\" operator_string_id=\"OP7\"/>"
      "<Operator id=\"3\" username=\"three\"/>"
      "<Cashier id=\"x9\" username=\"nine\" password=\"abc\"/>"
      "</Operators><PayGateways>"
      "<Paypal name=\"Paypal\" merchant_string_id=\"pp\"/>"
      "<Weixin name=\"Weixin\" merchant_string_id=\"wx-stored\"/>"
      "</PayGateways></TilloraOptions>");
  COptionsContainer options(place.Store());
  bool lost = true;
  std::string error;
  ASSERT_TRUE(Load(options, lost, error)) << error;
  EXPECT_FALSE(lost);
  std::vector<std::string> operators;
  for (const COperatorItem* item : options.Operators)
    operators.push_back(std::to_string(item->Id) + " " + item->Username + " " + item->Password +
                        " " + item->OperatorStringId);
  // The doubled spaces are empty passwords: an attribute that is absent reads as empty text.
  EXPECT_EQ(operators, (std::vector<std::string>{"1 seven  OP7", "2 three  ", "3 nine abc "}));
  EXPECT_EQ(options.Username, "seven");
  // There are three records though the document names only two gateways: Paypal is left out, and
  // Alipay and Unionpay, which have no element, are filled from their gateway objects.
  ASSERT_EQ(options.PayGateways.GetCount(), 3);
  EXPECT_EQ(options.FindPayGateway("Paypal"), nullptr);
  EXPECT_EQ(options.FindPayGateway("Weixin")->MerchantStringId, "wx-stored");
  EXPECT_EQ(options.FindPayGateway("Alipay")->MerchantStringId, "Alipay-own");
}

// Each case stores a document with a single Print element and loads it into a container whose
// values were set beforehand, so that a kept value can be told from a reset one.
TEST_F(OptionsContainerTest, PrintAttributesFollowTheReadingRules) {
  const struct {
    const char* print;
    // Expected index after the load: -1 when the attribute is empty or absent, but 0 when it holds
    // text that is not a number.
    int32_t index;
    // Expected port number: index 0 gives 16, 1 gives 17, 2 gives 0 and 17 gives 15. For 18 and -1
    // it stays at the 5 set before the load.
    int port;
    int endFeeds;
    bool cut;
    int baudRate;
    // Expected map as text. Device names come back in upper case and an entry without "=" is
    // dropped, so "com3=/dev/ttyUSB1;junk" becomes "COM3=/dev/ttyUSB1".
    const char* portMap;
  } cases[] = {
      // The printer index selects the port; other indexes keep it.
      {R"(Print_SelectedPrinterPortIndex="0")", 0, 16, 9, false, 6, ""},
      {R"(Print_SelectedPrinterPortIndex="1")", 1, 17, 9, false, 6, ""},
      {R"(Print_SelectedPrinterPortIndex="2")", 2, 0, 9, false, 6, ""},
      {R"(Print_SelectedPrinterPortIndex="17")", 17, 15, 9, false, 6, ""},
      {R"(Print_SelectedPrinterPortIndex="18")", 18, 5, 9, false, 6, ""},
      {R"(Print_SelectedPrinterPortIndex="")", -1, 5, 9, false, 6, ""},
      // Numbers that are not numbers give 0; flags read "t" and "1" as on.
      {R"(Print_SelectedPrinterPortIndex="LPT" Print_PaperEndLineFeedCount="x"
          Print_PrinterPortBaudRate="12" Print_SupportCutPaper="t")",
       0, 16, 0, true, 12, ""},
      {R"(Print_PaperEndLineFeedCount="4" Print_SupportCutPaper="1"
          Print_PrinterPortMap="com3=/dev/ttyUSB1;junk")",
       -1, 5, 4, true, 6, "COM3=/dev/ttyUSB1"},
  };
  for (const auto& c : cases) {
    place.StoreOptionsDocument(std::string("<TilloraOptions><Print ") + c.print +
                               "/></TilloraOptions>");
    COptionsContainer options(place.Store());
    // Values a missing attribute keeps.
    options.SerialSettings.Port = 5;
    // Neither 9 here nor the port 5 above is a value that any case sets through an attribute, so
    // finding it afterwards means that it was kept.
    options.PrinterSettings.PaperEndLineFeedCount = 9;
    // The flag and the port map are set to prove the opposite: without their attributes the load
    // turns the flag off and empties the map.
    options.PrinterSettings.SupportCutPaper = true;
    options.SerialSettings.PortMap.SetDevicePath("LPT1", "/dev/usb/lp0");
    bool lost = false;
    std::string error;
    ASSERT_TRUE(Load(options, lost, error)) << error;
    EXPECT_EQ(options.PrinterPortIndex, c.index) << c.print;
    EXPECT_EQ(options.SerialSettings.Port, c.port) << c.print;
    // Only indexes 0 to 17 stand for a printer port, so both -1 and 18 must give false.
    EXPECT_EQ(options.UsesPrinterPort(), c.index >= 0 && c.index <= 17) << c.print;
    EXPECT_EQ(options.PrinterSettings.PaperEndLineFeedCount, c.endFeeds) << c.print;
    EXPECT_EQ(options.PrinterSettings.SupportCutPaper, c.cut) << c.print;
    EXPECT_EQ(options.SerialSettings.BaudRate, c.baudRate) << c.print;
    EXPECT_EQ(options.SerialSettings.PortMap.ToText(), c.portMap) << c.print;
    EXPECT_EQ(options.PrinterSettings.MaxWidthChars, 56) << c.print;
  }
}

// The options key still fits on the other machine, so the document opens and the load succeeds;
// only the values under the machine key are lost. The test expects those to come back empty,
// everything else unchanged, and the loss to be reported.
TEST_F(OptionsContainerTest, OptionsFromAnotherMachineLoadWithoutTheirSecrets) {
  COptionsContainer saved(place.Store());
  FillOptions(saved, objects.Gateways);
  saved.HeadOffice.Host = "office";
  saved.HeadOffice.Password = "pw";
  std::string error;
  ASSERT_TRUE(saved.Save(error)) << error;
  const std::string firstKey = saved.GetMachineKey();

  // Changes only the copy in memory, after the save, to turn it into the expected result. These
  // three are the gateway fields that are lost; the public keys, the root and middle certificates
  // and the ids must still arrive.
  for (CPayGatewayItem* record : saved.PayGateways) {
    record->LocalPrivateKey.clear();
    record->SignCert.clear();
    record->SignCertPassword.clear();
  }
  // Another machine's key now and then unscrambles a short secret into valid text; each of many
  // machines must still drop every secret.
  constexpr int kMachines = 300;
  for (int machine = 0; machine < kMachines; ++machine) {
    place.MoveToAnotherMachine();
    COptionsContainer loaded(place.Store());
    ASSERT_NE(loaded.GetMachineKey(), firstKey);
    bool lost = false;
    ASSERT_TRUE(Load(loaded, lost, error)) << error;
    EXPECT_TRUE(lost);
    ASSERT_EQ(Fields(loaded), AsLoaded(Fields(saved))) << "machine " << machine;
    // The head office settings are not among the entries of Fields, so they are checked
    // separately: the host survives and the password does not.
    ASSERT_EQ(loaded.HeadOffice.Host, "office");
    ASSERT_EQ(loaded.HeadOffice.Password, "") << "machine " << machine;
  }
}

TEST_F(OptionsContainerTest, ClearAllForgetsTheSeedAndTheOptions) {
  COptionsContainer options(place.Store());
  FillOptions(options, objects.Gateways);
  std::string error;
  ASSERT_TRUE(options.Save(error)) << error;
  const std::string key = options.GetMachineKey();
  // Asking twice must give the same key, otherwise secrets saved under the first answer could not
  // be read again.
  ASSERT_EQ(options.GetMachineKey(), key);

  ASSERT_TRUE(options.ClearAll(error)) << error;
  EXPECT_EQ(options.Operators.GetCount(), 2);  // memory is left alone
  EXPECT_EQ(place.StoredOptions(), "");
  // The machine key depends on this seed. Once it is gone, the next request for the key makes a
  // different one, and secrets scrambled under the old key can no longer be read.
  EXPECT_EQ(RegistryReadString(QorvRegistryRoot::LocalMachine, GetMachineSeedKeyPath(), "Seed"),
            "");
  const std::string newKey = options.GetMachineKey();
  EXPECT_NE(newKey, key);
  EXPECT_EQ(newKey.size(), 32u);

  COptionsContainer loaded(place.Store());
  bool lost = true;
  ASSERT_TRUE(Load(loaded, lost, error)) << error;
  EXPECT_FALSE(lost);
  ASSERT_EQ(loaded.Operators.GetCount(), 1);
  EXPECT_EQ(loaded.Operators.Get(0)->Username, "user");
  EXPECT_EQ(loaded.PrintCopies, "");
  EXPECT_EQ(loaded.FindPayGateway("Alipay")->LocalPrivateKey, "");
}

// Covers two stages of failure. The first three texts fail before there is any XML, while the last
// unscrambles properly with the options key but holds a document that breaks off, hence its
// different message.
TEST_F(OptionsContainerTest, StoredOptionsThatCannotBeReadFailTheLoadWithEmptyLists) {
  std::string scrambledElsewhere;
  ASSERT_TRUE(ScrambleText("<TilloraOptions/>", "another key", scrambledElsewhere));
  std::string notXml;
  ASSERT_TRUE(ScrambleText("<TilloraOptions><BaseInfos", GetOptionsKey(), notXml));
  const struct {
    std::string stored;
    const char* message;
  } cases[] = {
      {scrambledElsewhere, "Load options failed."},
      {"%%% not base64 %%%", "Load options failed."},
      {"QUJD", "Load options failed."},
      {notXml, "Parse XML text failed."},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(place.Store().WriteText("Options", c.stored, error)) << error;
    COptionsContainer options(place.Store());
    // Filled beforehand so that the empty lists below prove that a failed load clears them instead
    // of leaving the earlier content.
    FillOptions(options, objects.Gateways);
    bool lost = true;
    EXPECT_FALSE(Load(options, lost, error));
    EXPECT_EQ(error, c.message) << c.stored;
    // Lost secrets are reported only for options that did load; a load that fails altogether sets
    // the flag to false.
    EXPECT_FALSE(lost);
    EXPECT_EQ(options.Operators.GetCount(), 0);
    EXPECT_EQ(options.PayGateways.GetCount(), 0);
  }
}

TEST_F(OptionsContainerTest, AnotherOptionsKeySettingMakesEarlierOptionsUnreadable) {
  COptionsContainer options(place.Store());
  FillOptions(options, objects.Gateways);
  std::string error;
  ASSERT_TRUE(options.Save(error)) << error;
  // Must be read before the registry value is written, because GetOptionsKey returns the
  // configured key from then on.
  const std::string defaultKey = GetOptionsKey();
  ASSERT_TRUE(RegistryWriteString(QorvRegistryRoot::LocalMachine, kOptionsKeyPath, kOptionsKeyValue,
                                  "a key of my own"));
  EXPECT_EQ(GetOptionsKey(), "a key of my own");

  bool lost = false;
  EXPECT_FALSE(Load(options, lost, error));
  EXPECT_EQ(error, "Load options failed.");
  // Saved again under the configured key, they load.
  FillOptions(options, objects.Gateways);
  ASSERT_TRUE(options.Save(error)) << error;
  EXPECT_TRUE(Load(options, lost, error)) << error;
  std::string xml;
  EXPECT_FALSE(UnscrambleText(place.StoredOptions(), defaultKey, xml));
}

// The element name alone decides which gateway a record belongs to. A differing "name" attribute
// is ignored: the Weixin element that calls itself Unionpay still fills the Weixin record, and
// Unionpay keeps its own merchant id.
TEST_F(OptionsContainerTest, ARecordKeepsItsGatewaysNameWhateverItsElementSays) {
  place.StoreOptionsDocument(
      "<TilloraOptions><PayGateways>"
      "<Alipay merchant_string_id=\"no-name\"/>"
      "<Weixin name=\"Unionpay\" merchant_string_id=\"wrong-name\"/>"
      "</PayGateways></TilloraOptions>");
  COptionsContainer options(place.Store());
  bool lost = true;
  std::string error;
  ASSERT_TRUE(Load(options, lost, error)) << error;
  std::vector<std::string> names;
  for (const CPayGatewayItem* record : options.PayGateways)
    names.push_back(record->Name + "=" + record->MerchantStringId);
  EXPECT_EQ(names, (std::vector<std::string>{"Alipay=no-name", "Weixin=wrong-name",
                                             "Unionpay=Unionpay-own"}));
  // Saved and loaded again, nothing is lost.
  ASSERT_TRUE(options.Save(error)) << error;
  COptionsContainer again(place.Store());
  ASSERT_TRUE(Load(again, lost, error)) << error;
  EXPECT_EQ(Fields(again), Fields(options));
}

// Makes saving fail in two ways, first in the database and then for want of a machine key, and
// checks each time that the stored text is still the one from the first save.
TEST_F(OptionsContainerTest, AFailedSaveLeavesTheStoredOptionsInPlace) {
  COptionsContainer first(place.Store());
  FillOptions(first, objects.Gateways);
  std::string error;
  ASSERT_TRUE(first.Save(error)) << error;
  const std::string stored = place.StoredOptions();

  COptionsContainer second(place.Store());
  FillOptions(second, objects.Gateways);
  second.StoreStringId = "S-changed";
  // The store refuses the write.
  auto query = place.Store().GetSession()->CreateQuery(error);
  // The trigger fires on updates only, which is enough because the first save already created the
  // row. The text given to RAISE is the database's error message, and Save quotes it in its own.
  ASSERT_TRUE(
      query->ExecDirect("CREATE TRIGGER refuse BEFORE UPDATE ON tbl_user_config "
                        "BEGIN SELECT RAISE(ABORT,'disk is full'); END",
                        error))
      << error;
  query.reset();
  place.Store().GetSession()->ReleaseConnection();
  EXPECT_FALSE(second.Save(error));
  EXPECT_EQ(error, "Save options failed,the error message is \"disk is full\".");
  EXPECT_EQ(place.StoredOptions(), stored);

  // Without a per-machine store no machine key can be kept: the secrets are not written
  // under a key that would be lost.
  SetMachineStorePath(place.Dir().File("till.inidb") + "/machine.store");
  // An empty key is how the container signals that none can be made or kept.
  EXPECT_EQ(second.GetMachineKey(), "");
  EXPECT_FALSE(second.Save(error));
  // The trigger is still in place, yet its message does not appear: Save gives up before it
  // reaches the database.
  EXPECT_EQ(error, "Save options failed.");
  EXPECT_EQ(place.StoredOptions(), stored);
  bool lost = false;
  COptionsContainer loaded(place.Store());
  // Loading is more lenient than saving: without a machine key it still succeeds, keeps the plain
  // settings, leaves the secrets empty and reports them as lost.
  ASSERT_TRUE(Load(loaded, lost, error)) << error;
  EXPECT_TRUE(lost);
  EXPECT_EQ(loaded.StoreStringId, "S-77");
  EXPECT_EQ(loaded.FindPayGateway("Weixin")->SignCertPassword, "");
  // ClearAll can fail without giving a message, so a caller has to go by the return value and not
  // by the error text.
  EXPECT_FALSE(loaded.ClearAll(error));
  EXPECT_EQ(error, "");
}
