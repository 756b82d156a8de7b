/*
 * Drives the till's options window with key strokes and taps, then checks what was stored by
 * loading it into a separate container. A test opens the window over m_Till, selects a tree node
 * to have a page built, edits controls found by object name, and leaves by OK, cancel or a clear
 * of the settings. m_Dialogs records the questions asked and hands out prepared answers and files,
 * so these must be set before the tap that brings up the dialog. The last test starts from the
 * main window instead and checks that its gateway bar and page follow a clear.
 */
#include "pos/windows/options/FormTilloraOptions.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvinifile.h"
#include "foundation/Qorvregistry.h"
#include "gatewaysim/GatewaysimCrypto.h"
#include "pos/headoffice/TilloraHeadOfficeSchema.h"
#include "pos/options/OptionsKeys.h"
#include "pos/till/TilloraTill.h"
#include "secnet/Qorvbase64.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/TestTill.h"
#include "tests/support/WindowTest.h"
#include "tests/windows/PaymentPageFixture.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/controls/Qorvlabeledmasked.h"
#include "ui/controls/Qorvlabeledmemo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

#include <memory>

namespace {

constexpr const char* kOkCommand = "CmdQorvBaseDialogOK";
constexpr const char* kCancelCommand = "CmdQorvBaseDialogCancel";
// Counted from zero over the whole port list, parallel ports included; the serial settings use a
// different number for the same port.
constexpr int kCom3Place = 4;  // LPT1, LPT2, COM1, COM2, COM3

// The process's clipboard is the toolkit's, as in the program.
class CClipboardPlatform final : public IQorvAppPlatform {
 public:
  void Initialize(int&, char**) override {}
  void SetTitle(const std::string&) override {}
  std::string GetTitle() const override { return {}; }
  void DestroyMainWindow() override {}
  bool ActivateMainWindow() override { return false; }
  void ShowException(const std::string&) override {}
  // Writes where the tests read back, QGuiApplication::clipboard(), and reports success without
  // touching the error string.
  bool SetClipboardText(const std::string& text, std::string&) override {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    return true;
  }
  bool IsLeftShiftDown() const override { return false; }
  void Finalize() override {}
};

// The options window over a till on a temporary database and per-machine store; the printer
// choices are one system printer and the Chinese model file.
class COptionsWindowTest : public CWindowTest {
 protected:
  // A window that has already freed itself leaves the QPointer null, and deleting null does
  // nothing. After a failed assertion the window may still be open, and this body runs before the
  // members below are destroyed.
  ~COptionsWindowTest() override { delete m_Window.data(); }  // before the till it shows

  // Hands the printer choices over to the new window and counts its change callback in m_Changes.
  // A test may call this again once the earlier window is gone: m_Window follows one window, so
  // the destructor would not delete one that was replaced while open.
  void Open(std::vector<std::string> devices = {}) {
    auto choices = std::make_unique<CTilloraPrinterChoices>(std::vector<std::string>{"Front desk"},
                                                            std::move(devices));
    std::string error;
    EXPECT_TRUE(choices->LoadModels(ModelFile(), error)) << error;
    m_Window = new TFormTilloraOptions(m_Context, nullptr, *m_Till, std::move(choices),
                                       [this] { ++m_Changes; });
    ShowActive(m_Window);
  }
  static std::string ModelFile() { return StageDir() + "/others/printers_chs.ini"; }

  // Takes the first node whose caption matches exactly. An unknown caption marks the test as
  // failed but does not stop it, so the following lines then run against the page that was already
  // shown.
  void Select(const std::string& caption) {
    CQorvTreeList& tree = m_Window->Tree();
    for (int index = 0; index < tree.Count(); ++index) {
      if (tree.TreeItem(index)->GetText() == caption) {
        tree.SelectIndex(index);
        return;
      }
    }
    ADD_FAILURE() << "no node " << caption;
  }
  // Looks in the page as it stands now and gives null if it has no such control, which is how the
  // tests prove absence. Pages are torn down and rebuilt, so look a control up again after a
  // Select or Choose instead of keeping the pointer.
  template <class T>
  T* Control(const char* name) const {
    return m_Window->findChild<T*>(name);
  }
  // Picks an item of a drop-down list and waits until the page has been built again.
  void Choose(const char* name, int index) {
    // The rebuild is recognised by the name leading to another widget than before. A choice that
    // leaves the page as it is makes the wait fail, and the ASSERT then returns from this helper
    // only, not from the test.
    QWidget* before = Control<QWidget>(name);
    Control<CQorvLabeledComboBox>(name)->SetItemIndex(index);
    ASSERT_TRUE(WaitUntil([&] { return Control<QWidget>(name) != before; }));
  }
  void TapButton(const char* name) const {
    Tap(Control<CQorvBaseLayoutWithButton>(name)->GetButton());
  }
  // The result says that the button could be tapped, not that the options were accepted: a refused
  // key also gives true and leaves the window open. Tests that expect a save therefore go on to
  // check Closed().
  bool Ok() const { return TapCommand(m_Window->GetButtons(), kOkCommand); }
  bool Closed() { return WaitFreed(m_Window); }
  // The raw text of the entry, not parsed, so that comparing it before and after shows whether
  // anything was written, and searching it shows whether a secret is readable there.
  std::string Stored() {
    std::string value, error;
    EXPECT_TRUE(m_Till->IniDb().ReadText("Options", "", value, error)) << error;
    return value;
  }
  // The options as stored, read into a fresh container.
  std::unique_ptr<COptionsContainer> Reload() {
    // Reading through a new container keeps the till's options in memory out of the check: a value
    // that changed there but was not saved would not appear. The till supplies only the gateway
    // list that Load needs.
    auto options = std::make_unique<COptionsContainer>(m_Till->IniDb(), m_Clock);
    bool lost = false;
    std::string error;
    EXPECT_TRUE(options->Load(m_Till->Gateways().Gateways, lost, error)) << error;
    return options;
  }

  // The order of these members matters: m_Till is built from m_Clock and m_App from m_Platform,
  // and members are constructed from top to bottom and destroyed in reverse.
  CQorvManualClock m_Clock;
  CTestTill m_Till{m_Clock};
  CClipboardPlatform m_Platform;
  CQorvApp m_App{m_Platform};
  QPointer<TFormTilloraOptions> m_Window;
  // Calls of the window's change callback: still 0 after a refused OK, 1 after a save or a
  // confirmed clear.
  int m_Changes = 0;
};

}  // namespace

TEST_F(COptionsWindowTest, EachGatewayGetsTheInputsOfItsKeyType) {
  Open();
  const struct {
    const char* caption;
    std::vector<const char*> shown;
    std::vector<const char*> absent;
  } cases[] = {
      {"Alipay Pay",
       {"JumpToUserProfileHomepage", "InputMerchantId", "InputAppId", "SelectRsaBitLen",
        "SelectStatementPath", "InputLocalPublicKey", "InputLocalPrivateKey",
        "InputRemotePublicKey"},
       {"InputTokenKey", "InputSubMerchantId", "InputSignCert"}},
      {"Weixin Wallet",
       {"InputMerchantId", "InputSubMerchantId", "InputAppId", "InputTokenKey", "InputMerchantCert",
        "SelectMerchantCert", "InputMerchantCertPassword"},
       {"SelectRsaBitLen", "SelectStatementPath", "InputLocalPrivateKey", "InputSignCert"}},
      {"Unionpay Wallet",
       {"InputMerchantId", "InputSignCert", "SelectSignCert", "InputSignCertPassword",
        "InputRootCert", "InputMiddleCert"},
       {"InputAppId", "InputTokenKey", "SelectRsaBitLen", "InputMerchantCert"}},
  };
  for (const auto& gateway : cases) {
    Select(gateway.caption);
    for (const char* name : gateway.shown)
      EXPECT_NE(Control<QWidget>(name), nullptr) << gateway.caption << " " << name;
    // findChild also finds hidden widgets, so a null here means that the page did not create the
    // control, not merely that it is invisible.
    for (const char* name : gateway.absent)
      EXPECT_EQ(Control<QWidget>(name), nullptr) << gateway.caption << " " << name;
  }
  // Relies on Unionpay being the last case, because its page is still open and is the only one of
  // the three with this control. Another case placed last would make Control return null here.
  EXPECT_TRUE(Control<CQorvLabeledMaskedMemo>("InputSignCert")->GetMemo()->isReadOnly());
}

TEST_F(COptionsWindowTest, AKeyThatFailsTheStrictTestKeepsTheWindowAndTheStoredOptions) {
  // Read before the window opens, so the later comparison covers both opening it and the refused
  // OK.
  const std::string before = Stored();
  Open();
  Select("Weixin Wallet");
  QTest::keyClicks(Control<CQorvLabeledEdit>("InputTokenKey")->GetEdit(), QString(31, 'k'));
  ASSERT_TRUE(Ok());
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text,
            "Load token key of payment gateway Weixin Wallet failed,please check your options.");
  EXPECT_TRUE(m_Window && m_Window->isVisible());
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(m_Changes, 0);
}

TEST_F(COptionsWindowTest, AValueTypedOnOnePageSurvivesAVisitToAnother) {
  Open();
  Select("Base infomation");
  QTest::keyClicks(Control<CQorvLabeledEdit>("InputStoreId")->GetEdit(), "Shop 7");
  Select("Printer");
  // The input is gone together with its page, so the typed text must by now be held outside the
  // control. Coming back builds a new input from that held value, and OK is what finally stores
  // it.
  EXPECT_EQ(Control<QWidget>("InputStoreId"), nullptr);
  Select("Base infomation");
  EXPECT_EQ(Control<CQorvLabeledEdit>("InputStoreId")->GetValue(), "Shop 7");
  ASSERT_TRUE(Ok());
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Reload()->StoreStringId, "Shop 7");
  EXPECT_EQ(m_Changes, 1);
}

TEST_F(COptionsWindowTest, ClosingAsksOnlyAfterAChange) {
  Open();
  // Merely visiting pages must not count as a change, even though each visit builds controls and
  // fills them.
  Select("Printer");
  Select("Alipay Pay");
  ASSERT_TRUE(TapCommand(m_Window->GetButtons(), kCancelCommand));
  ASSERT_TRUE(Closed());
  EXPECT_TRUE(m_Dialogs.Asked.empty());

  Open();
  Select("Base infomation");
  // A single typed character is enough to make cancel ask first.
  QTest::keyClick(Control<CQorvLabeledEdit>("InputTerminalId")->GetEdit(), Qt::Key_A);
  m_Dialogs.Answers = {kQorvMrCancel};
  ASSERT_TRUE(TapCommand(m_Window->GetButtons(), kCancelCommand));
  ASSERT_TRUE(WaitUntil([&] { return m_Dialogs.Asked.size() == 1; }));
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Are you sure discard all changes and close the form?");
  // A close that went ahead in spite of the answer could come a little after the question, so time
  // is given for it before the window is checked.
  QTest::qWait(50);
  EXPECT_TRUE(m_Window && m_Window->isVisible());
}

TEST_F(COptionsWindowTest, ASerialPortShowsItsSettingsAndIsStoredByItsPlace) {
  Open();
  Select("Printer");
  // Neither a parallel port nor a system printer has line settings, so the baud rate list must be
  // missing after both choices.
  for (int place : {0, 18}) {  // LPT1, the system printer
    Choose("SelectPrinterPort", place);
    EXPECT_EQ(Control<QWidget>("SelectPrinterPortBaudRate"), nullptr) << place;
  }
  Choose("SelectPrinterPort", kCom3Place);
  for (const char* name :
       {"SelectPrinterPortBaudRate", "SelectPrinterPortDataBit", "SelectPrinterPortVerify",
        "SelectPrinterPortStopBit", "SelectPrinterPortFlowControl"})
    EXPECT_NE(Control<QWidget>(name), nullptr) << name;
  Control<CQorvLabeledComboBox>("SelectPrinterPortBaudRate")->SetItemIndex(3);
  Control<CQorvLabeledComboBox>("SelectPrinterPortVerify")->SetItemIndex(2);
  ASSERT_TRUE(Ok());
  ASSERT_TRUE(Closed());
  const auto options = Reload();
  EXPECT_EQ(options->PrinterPortIndex, kCom3Place);
  EXPECT_EQ(options->PrinterTitle, "COM3");
  // Port counts the serial ports alone, from zero: place 4 less the two LPT entries gives 2.
  // BaudRate and Verify hold the item indexes chosen above.
  EXPECT_EQ(options->SerialSettings.Port, 2);
  EXPECT_EQ(options->SerialSettings.BaudRate, 3);
  EXPECT_EQ(options->SerialSettings.Verify, 2);
}

TEST_F(COptionsWindowTest, ALaterModelShowsItsOwnValuesReadOnlyAndTheyAreStored) {
  // The expected values come from the same model file that the window loads, so the test does not
  // depend on the commands written in it.
  CQorvIniFile file;
  std::string error;
  ASSERT_TRUE(file.Open(ModelFile(), false, error)) << error;
  CQorvPosPinterSettings model;
  model.Load(file, "EpsonTMT88");
  Open();
  Select("Printer");
  const QComboBox* models = Control<CQorvLabeledComboBox>("SelectPrinterModel")->GetComboBox();
  const int index = models->findText(QString::fromStdString(model.Name));
  // findText gives -1 for a missing name, and 0 would be the first model, which would not show
  // that a later one brings its own values.
  ASSERT_GT(index, 0);
  Choose("SelectPrinterModel", index);
  auto* init = Control<CQorvLabeledEdit>("SelectPrinterInitData");
  EXPECT_EQ(init->GetValue(), model.PrintInitCommand);
  EXPECT_TRUE(init->GetEdit()->isReadOnly());
  EXPECT_EQ(Control<CQorvLabeledEdit>("SelectPrinterMaxChars")->GetValue(),
            std::to_string(model.MaxWidthChars));
  ASSERT_TRUE(Ok());
  ASSERT_TRUE(Closed());
  const auto options = Reload();
  EXPECT_EQ(options->PrinterSettings.Section, "EpsonTMT88");
  EXPECT_EQ(options->PrinterSettings.PrintInitCommand, model.PrintInitCommand);
  EXPECT_EQ(options->PrinterSettings.MaxWidthChars, model.MaxWidthChars);
  EXPECT_EQ(options->PrinterSettings.SupportCutPaper, model.SupportCutPaper);
  EXPECT_EQ(options->PrinterSettings.CutPaperCommand, model.CutPaperCommand);
}

TEST_F(COptionsWindowTest, TurningTheCutOffRemovesItsCommandAndKeepsTheOldOne) {
  // Set and saved before Open, so that the window starts with cutting on and a command to show.
  m_Till->Options().PrinterSettings.SupportCutPaper = true;
  m_Till->Options().PrinterSettings.CutPaperCommand = "1D564200";
  std::string error;
  ASSERT_TRUE(m_Till->Options().Save(error)) << error;
  Open();
  Select("Printer");
  EXPECT_EQ(Control<CQorvLabeledEdit>("SelectPrinterCutPaperCommand")->GetValue(), "1D564200");
  Choose("SelectPrinterSupportCutPaper", 1);
  EXPECT_EQ(Control<QWidget>("SelectPrinterCutPaperCommand"), nullptr);
  ASSERT_TRUE(Ok());
  ASSERT_TRUE(Closed());
  const auto options = Reload();
  EXPECT_FALSE(options->PrinterSettings.SupportCutPaper);
  // The command has no input on the page any more, and that must not be taken for an empty value:
  // the old text stays stored beside the switched-off flag.
  EXPECT_EQ(options->PrinterSettings.CutPaperCommand, "1D564200");
}

TEST_F(COptionsWindowTest, AGeneratedKeyPairIsCopiedOnOneLinePassesTheTestAndIsKept) {
  Open();
  Select("Alipay Pay");
  // Item 1 stands for 2048 bits, as the stored RsaBitLen confirms further down.
  Control<CQorvLabeledComboBox>("SelectRsaBitLen")->SetItemIndex(1);
  // New settings read the open platform's statement file; this till keeps the account log.
  EXPECT_EQ(Control<CQorvLabeledComboBox>("SelectStatementPath")->GetItemIndex(), 1);
  Control<CQorvLabeledComboBox>("SelectStatementPath")->SetItemIndex(0);
  TapButton("CreatePublicAndPrivateKeys");  // the question is answered OK
  // Two dialogs are expected, the question and then the report of success. The long limit leaves
  // room for generating the RSA key.
  ASSERT_TRUE(WaitUntil([&] { return m_Dialogs.Asked.size() == 2; }, 30000));
  EXPECT_EQ(m_Dialogs.Asked[1].Text,
            "Generate local public and private keys pair successful,the keys is fit to above.");
  const std::string publicKey = Control<CQorvLabeledMemo>("InputLocalPublicKey")->GetValue();
  EXPECT_NE(publicKey.find("BEGIN PUBLIC KEY"), std::string::npos);

  TapButton("CopyLocalPublicKeyToClipboard");
  const std::string copied = QGuiApplication::clipboard()->text().toStdString();
  // The memo holds PEM text, but the clipboard gets only its base64 body: a dash would come from
  // the BEGIN and END lines, a line break from the wrapping.
  EXPECT_EQ(copied.find_first_of("-\r\n "), std::string::npos) << copied;
  std::string der;
  ASSERT_TRUE(CQorvBase64::Decode(copied, der));
  EXPECT_GT(der.size(), 256u);  // a 2048-bit modulus and more
  // PEM wraps its body after 64 characters, so the first 64 copied ones are the first full line of
  // the memo. A longer piece would run across a line break and not be found.
  EXPECT_NE(publicKey.find(copied.substr(0, 64)), std::string::npos);

  ASSERT_TRUE(Ok());
  ASSERT_TRUE(Closed());
  const auto options = Reload();
  const CPayGatewayItem* stored = options->FindPayGateway("Alipay");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->RsaBitLen, 2048);
  EXPECT_EQ(stored->StatementPath, kPayStatementAccountLog);
  EXPECT_EQ(stored->LocalPublicKey, publicKey);
  EXPECT_NE(stored->LocalPrivateKey.find("PRIVATE KEY"), std::string::npos);
  // A second window must show the saved pair and both list choices again, not just have them in
  // the database.
  Open();
  Select("Alipay Pay");
  EXPECT_EQ(Control<CQorvLabeledMemo>("InputLocalPublicKey")->GetValue(), publicKey);
  EXPECT_EQ(Control<CQorvLabeledComboBox>("SelectRsaBitLen")->GetItemIndex(), 1);
  EXPECT_EQ(Control<CQorvLabeledComboBox>("SelectStatementPath")->GetItemIndex(), 0);
}

TEST_F(COptionsWindowTest, ASignCertificateIsReadAsBase64LinesAndAHugeFileIsRefused) {
  std::string bytes;
  // 200 bytes that include a zero at i = 0 and wrap past 255 (i = 37 gives 259, stored as 3), so
  // reading the file as text up to a zero byte would be noticed.
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i * 7);
  WriteFileBytes(m_Dir.File("sign.pfx"), bytes);
  // One byte above the limit, the smallest size that must be refused.
  WriteFileBytes(m_Dir.File("huge.pfx"),
                 std::string(CTilloraOptionsEdit::kMaxKeyFileSize + 1, 'x'));
  Open();
  Select("Unionpay Wallet");
  // The two files answer the two file dialogs in this order, one for each tap of SelectSignCert.
  m_Dialogs.Files = {m_Dir.File("sign.pfx"), m_Dir.File("huge.pfx")};
  TapButton("SelectSignCert");
  const std::string text = Control<CQorvLabeledMemo>("InputSignCert")->GetValue();
  const std::string base64 = CQorvBase64::Encode(bytes);
  // 200 bytes make 67 groups of four, 268 base64 characters: three lines of 76 and a last one of
  // 40, with no line break at the end.
  EXPECT_EQ(text, base64.substr(0, 76) + "\n" + base64.substr(76, 76) + "\n" +
                      base64.substr(152, 76) + "\n" + base64.substr(228));
  EXPECT_TRUE(m_Window->IsModified());

  TapButton("SelectSignCert");
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "The file \"" + m_Dir.File("huge.pfx") +
                                         "\" is larger than 1 MiB,it can't be a key or "
                                         "certificate.");
  // The refused file must leave the certificate read before it in place.
  EXPECT_EQ(Control<CQorvLabeledMemo>("InputSignCert")->GetValue(), text);
  // 17 is the length of the expected name, so this compares the end of what the first file dialog
  // was opened with.
  EXPECT_EQ(m_Dialogs.FileDialogs[0].substr(m_Dialogs.FileDialogs[0].size() - 17),
            "acp_prod_sign.pfx");
}

TEST_F(COptionsWindowTest, AWeixinMerchantCertificateMustOpenAndBelongToTheMerchant) {
  using namespace GatewaysimCrypto;
  const KeyPtr key = GenerateEcKey();
  const CertPtr cert =
      IssueCertificate({{{"CN", "1900000109"}}, false, "", 30}, key.get(), nullptr, key.get());
  // The certificate's CN and the password of the file are both 1900000109. The two attempts below
  // therefore differ only in what is typed into the window.
  const std::string pkcs12 = MakePkcs12(key.get(), cert.get(), {}, "1900000109", "merchant");
  WriteFileBytes(m_Dir.File("apiclient_cert.p12"), pkcs12);
  Open();
  Select("Weixin Wallet");
  m_Dialogs.Files = {m_Dir.File("apiclient_cert.p12")};
  TapButton("SelectMerchantCert");
  EXPECT_EQ(m_Dialogs.FileDialogs.back().substr(m_Dialogs.FileDialogs.back().size() - 18),
            "apiclient_cert.p12");
  QTest::keyClicks(Control<CQorvLabeledEdit>("InputMerchantId")->GetEdit(), "1900000108");
  QTest::keyClicks(Control<CQorvLabeledEdit>("InputMerchantCertPassword")->GetEdit(), "1900000109");
  // It opens with the typed password, but was issued to another merchant.
  ASSERT_TRUE(Ok());
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text,
            "The merchant cert of payment gateway \"Weixin Wallet\" is issued to merchant "
            "\"1900000109\",not to merchant id \"1900000108\".");
  EXPECT_TRUE(m_Window && m_Window->isVisible());

  // The issued-to merchant with the password left empty: the merchant id opens it.
  Control<CQorvLabeledEdit>("InputMerchantId")->SetValue("1900000109");
  Control<CQorvLabeledEdit>("InputMerchantCertPassword")->SetValue("");
  ASSERT_TRUE(Ok());
  ASSERT_TRUE(Closed());
  const std::unique_ptr<COptionsContainer> options = Reload();
  const CPayGatewayItem* stored = options->FindPayGateway("Weixin");
  ASSERT_NE(stored, nullptr);
  std::string bytes;
  // What the page calls the merchant certificate is stored in SignCert, and decoding it must give
  // back the chosen file byte for byte.
  ASSERT_TRUE(CQorvBase64::Decode(stored->SignCert, bytes));
  EXPECT_EQ(bytes, pkcs12);
  // The merchant id is used to open the file when the password is empty, but it is not written
  // into the options as the password.
  EXPECT_EQ(stored->SignCertPassword, "");
}

TEST_F(COptionsWindowTest, ClearAllAskedAndCancelledChangesNothingAndConfirmedForgetsAll) {
  m_Till->Options().StoreStringId = "Shop 7";
  std::string error;
  ASSERT_TRUE(m_Till->Options().Save(error)) << error;
  const std::string before = Stored();
  // Kept for the comparison after the clear. An empty seed would make that comparison pass without
  // proving anything, hence the assertion.
  const std::string seed = GetMachineSeed(m_Clock);
  ASSERT_FALSE(seed.empty());
  Open();
  ASSERT_TRUE(TapCommand(m_Window->GetButtons(), "ClearAllSettings"));  // answered Cancel
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(Stored(), before);
  EXPECT_TRUE(m_Window && m_Window->isVisible());

  m_Dialogs.Answers = {kQorvMrOk};
  ASSERT_TRUE(TapCommand(m_Window->GetButtons(), "ClearAllSettings"));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Stored(), "");
  // The gateways were rebuilt at once, on a seed of their own: the old one is gone.
  EXPECT_NE(RegistryReadString(QorvRegistryRoot::LocalMachine, GetMachineSeedKeyPath(), "Seed"),
            seed);
  EXPECT_EQ(m_Changes, 1);
  // The running till must forget the value as well, not only the database.
  EXPECT_EQ(m_Till->Options().StoreStringId, "");
}

TEST_F(COptionsWindowTest, TheTestPageReachesThePrinterOnItsPort) {
  // A pseudo-terminal stands for the printer: COM3 is mapped to its slave side, and the test reads
  // what arrives at the other end.
  CPtyPair printer;
  ASSERT_TRUE(printer.IsOpen());
  COptionsContainer& options = m_Till->Options();
  options.PrinterPortIndex = kCom3Place;
  options.SerialSettings.PortMap.SetDevicePath("COM3", printer.SlavePath());
  options.PrinterSettings.SupportCutPaper = true;
  options.PrinterSettings.CutPaperCommand = "1D564200";
  std::string error;
  ASSERT_TRUE(options.Save(error)) << error;
  Open();
  Select("Printer");
  TapButton("PrintTestPage");
  ASSERT_TRUE(WaitUntil([&] { return !m_Dialogs.Asked.empty(); }));
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "The test page went to the printer.");
  const std::string printed = printer.Read(1 << 16, 300);
  EXPECT_NE(printed.find("Printer Test Page"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Printer port: COM3"), std::string::npos);
  EXPECT_NE(printed.find("\xD6\xD0\xCE\xC4"), std::string::npos);  // 中文 in GBK
  // The length 4 is needed because the last byte of the cut command is zero. Without it the search
  // would end at that zero and look only for 1D 56 42.
  EXPECT_NE(printed.find("\x1D\x56\x42\x00", 0, 4), std::string::npos);
}

TEST_F(COptionsWindowTest, TheHeadOfficePageKeepsItsValuesAndNeverShowsThePassword) {
  const std::string password = "ho-Secret-42";
  m_Till->Options().StoreStringId = "S1";
  m_Till->Options().TerminalStringId = "T1";
  // A reference into the till's own options, not a copy: the assignment below sets what is saved
  // and shown, and the name is used again after the window has closed.
  CTilloraHeadOfficeOptions& office = m_Till->Options().HeadOffice;
  // Port 1 refuses at once: the sender the saved options start finds nobody there.
  office = {"127.0.0.1", 1, "chain", "till_s1_t1", password, "verify-ca", "/etc/ho-ca.pem"};
  std::string error;
  ASSERT_TRUE(m_Till->Options().Save(error)) << error;
  Open();
  Select("Head office");
  const struct {
    const char* name;
    const char* shown;
  } inputs[] = {
      {"InputHeadOfficeHost", "127.0.0.1"},     {"InputHeadOfficePort", "1"},
      {"InputHeadOfficeDatabase", "chain"},     {"InputHeadOfficeUser", "till_s1_t1"},
      {"SelectHeadOfficeSslMode", "verify-ca"}, {"InputHeadOfficeSslRootCert", "/etc/ho-ca.pem"}};
  // All six are looked up as CQorvLabeledEdit, the SSL mode list too, and findChild returns only
  // widgets of the type asked for.
  for (const auto& input : inputs)
    EXPECT_EQ(Control<CQorvLabeledEdit>(input.name)->GetValue(), input.shown) << input.name;
  const QLineEdit* shown = Control<CQorvLabeledEdit>("InputHeadOfficePassword")->GetEdit();
  // The text of the input is itself twelve asterisks, one for each character of the password.
  // Password echo mode alone would hide the characters on screen while text() still returned them.
  EXPECT_EQ(shown->text().toStdString(), std::string(password.size(), '*'));
  EXPECT_EQ(shown->echoMode(), QLineEdit::Password);
  for (const QLineEdit* edit : m_Window->findChildren<QLineEdit*>())
    EXPECT_FALSE(edit->text().contains(QString::fromStdString(password)));
  QLineEdit* database = Control<CQorvLabeledEdit>("InputHeadOfficeDatabase")->GetEdit();
  // Cleared first, because typed keys would otherwise be added to the old name.
  database->clear();
  QTest::keyClicks(database, "chain2");
  Select("Printer");
  Select("Head office");
  EXPECT_EQ(Control<CQorvLabeledEdit>("InputHeadOfficeDatabase")->GetValue(), "chain2");
  ASSERT_TRUE(Ok());
  ASSERT_TRUE(Closed());
  // Sets the one edited field of the expected value outright, so that the check of it rests on
  // what was reloaded and not on the window having updated the till's options.
  office.Database = "chain2";
  EXPECT_TRUE(Reload()->HeadOffice == office);
  EXPECT_EQ(Stored().find(password), std::string::npos);
  // The till's sender started again with the saved connection, and found nobody at port 1.
  EXPECT_TRUE(WaitUntil([&] {
    return m_Till->HeadOfficeStatus().Get().Reason.find("port 1 failed") != std::string::npos;
  })) << m_Till->HeadOfficeStatus().Text();
}

TEST_F(COptionsWindowTest, TestConnectionReportsTheHeadOfficesAnswerWithoutThePassword) {
  std::string error;
  CPgTestServer& server = SharedPgTestServer(error);
  ASSERT_EQ(error, "");
  // The process id keeps test processes that share the server from using the same database name.
  const std::string database = "hoopt" + std::to_string(::getpid());
  ASSERT_TRUE(server.CreateDatabase(database, error)) << error;
  CQorvTSqlPostgres owner;
  owner.SetConnectionString(server.LocalConninfo(database));
  const std::string password = "till-Pass-77";
  // The schema has to exist before a till is added to it. AddTill sets the password that the first
  // case below logs in with.
  ASSERT_TRUE(CTilloraHeadOfficeSchema::Open(owner, error)) << error;
  ASSERT_TRUE(CTilloraHeadOfficeSchema::AddTill(owner, "S1", "T1", password, error)) << error;
  owner.ClosePool();
  const struct {
    const char* name;
    std::string password;
    std::string answer;
  } cases[] = {
      {"right password", password, "The head office answered."},
      {"wrong password", "wrong-Pass-55", "password authentication failed"},
  };
  for (const auto& attempt : cases) {
    SCOPED_TRACE(attempt.name);
    m_Dialogs.Asked.clear();
    // Each attempt starts with an empty connection, so the keys typed below land in empty inputs
    // and nothing is left from the attempt before.
    m_Till->Options().HeadOffice = {};
    ASSERT_TRUE(m_Till->Options().Save(error)) << error;
    Open();
    Select("Head office");
    const auto type = [this](const char* name, const std::string& text) {
      QTest::keyClicks(Control<CQorvLabeledEdit>(name)->GetEdit(), QString::fromStdString(text));
    };
    type("InputHeadOfficeHost", server.Host());
    Control<CQorvLabeledEdit>("InputHeadOfficePort")->SetValue(std::to_string(server.Port()));
    type("InputHeadOfficeDatabase", database);
    // The user to log in as is derived from the database, store and terminal, and must match the
    // till added above.
    type("InputHeadOfficeUser", CTilloraHeadOfficeSchema::TillRoleName(database, "S1", "T1"));
    type("InputHeadOfficePassword", attempt.password);
    Control<CQorvLabeledEdit>("SelectHeadOfficeSslMode")->SetValue("disable");
    TapButton("TestHeadOfficeConnection");
    ASSERT_TRUE(WaitUntil([&] { return !m_Dialogs.Asked.empty(); }, 15000));
    EXPECT_NE(m_Dialogs.Asked[0].Text.find(attempt.answer), std::string::npos)
        << m_Dialogs.Asked[0].Text;
    // The message must not repeat the password that was typed, whether it was accepted or not.
    EXPECT_EQ(m_Dialogs.Asked[0].Text.find(attempt.password), std::string::npos);
    // Deleted directly, since cancel would ask about the unsaved changes. The QPointer becomes
    // null, which leaves m_Window free for the next Open.
    delete m_Window.data();
  }
}

TEST_F(CPaymentPageTest, AfterClearAllTheGatewayBarAndThePageShowTheRebuiltGateways) {
  // Looks the buttons up anew on each call, because clearing rebuilds the gateways. Only direct
  // children count, so image buttons nested deeper in the layout do not shift the indexes or the
  // size.
  const auto bar = [this](const char* layout) {
    return Find<QWidget>(m_Window, layout)
        ->findChildren<QWidget*>("QorvImageButton", Qt::FindDirectChildrenOnly);
  };
  // Moves the current gateway away from the first one, so that the return to Alipay after the
  // clear is a visible change.
  Tap(bar("LayoutPayButtons").at(1));
  // This pointer is used again after the clear: the button stays and only its caption follows the
  // current gateway.
  QPushButton* gather = Edit("EditAmount")->GetSelectButton();
  ASSERT_EQ(gather->text().toStdString(), "Weixin Wallet Scan");
  Tap(bar("LayoutButtons").at(3));  // Options
  TFormTilloraOptions* options = OpenDialog<TFormTilloraOptions>();
  ASSERT_NE(options, nullptr);
  m_Dialogs.Answers = {kQorvMrOk};
  ASSERT_TRUE(TapCommand(options->GetButtons(), "ClearAllSettings"));
  ASSERT_TRUE(WaitFreed(QPointer<TFormTilloraOptions>(options)));
  // Nothing is configured now: the first gateway is the current one, on the page and the bar.
  EXPECT_EQ(m_Simulated->Till().Gateways().CurrentGatewayName, "Alipay");
  EXPECT_EQ(gather->text().toStdString(), "Alipay Pay Scan");
  // Three buttons show that the rebuilt gateways replaced the old ones on the bar and were not
  // added beside them.
  EXPECT_EQ(bar("LayoutPayButtons").size(), 3);
}
