#include "pos/windows/options/FormTilloraOptions.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvapputil.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "foundation/platform/Qorvuserdirs.h"
#include "pos/bills/TilloraReceipts.h"
#include "pos/till/TilloraTill.h"
#include "pos/windows/bills/FormReceiptPreview.h"
#include "printing/Qorvserial.h"
#include "secnet/Qorvrsa.h"
#include "ui/controls/Qorvlabeledlists.h"
#include "ui/controls/Qorvlabeledmasked.h"
#include "ui/controls/Qorvlabeledmemo.h"
#include "ui/controls/Qorvlabeledpassword.h"
#include "ui/controls/Qorvlabeledselection.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <set>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kLinkHeight = 40;
constexpr int kButtonHeight = 50;
constexpr int kPublicKeyHeight = 150;
constexpr int kPrivateKeyHeight = 320;
constexpr int kSignCertHeight = 200;
constexpr int kCertHeight = 180;
constexpr int kRsa2048Item = 1;
constexpr int kOpenPlatformStatementItem = 1;
constexpr int kSupportCutItem = 0;
constexpr int kFillScreenItem = 1;
// Drop-down lists show this many entries before they scroll.
constexpr int kPlacesShown = 20;
constexpr const char* kClearAllCommand = "ClearAllSettings";
constexpr int kDefaultHeadOfficePort = 5432;
// Seconds the connection test waits for the login and for each statement.
constexpr int kHeadOfficeTestTimeout = 10;

// Serial inputs: name, caption, the table's size and its name function.
struct CSerialInput {
  const char* Name;
  const char* Caption;
  int Count;
  std::string (*Text)(int index);
};

constexpr CSerialInput kSerialInputs[] = {
    {"SelectPrinterPortBaudRate", "Tillora->Please select port baudrate:", 15, BaudRateName},
    {"SelectPrinterPortDataBit", "Tillora->Please select port data bits:", 5, DataBitName},
    {"SelectPrinterPortVerify", "Tillora->Please select port verity mode:", 5, ParityName},
    {"SelectPrinterPortStopBit", "Tillora->Please select port stop bits:", 3, StopBitName},
    {"SelectPrinterPortFlowControl", "Tillora->Please select port flow control:", 3,
     FlowControlName},
};

std::vector<std::string> Names(int count, std::string (*text)(int index)) {
  std::vector<std::string> names;
  for (int index = 0; index < count; ++index) names.push_back(text(index));
  return names;
}

std::vector<std::string> Counts(int last) {
  std::vector<std::string> counts;
  for (int count = 0; count <= last; ++count) counts.push_back(std::to_string(count));
  return counts;
}

// The distinct non-empty values a field has across the models, as proposals.
std::vector<std::string> ModelValues(const CQorvArray<CQorvPosPinterSettings>& models,
                                     std::string CQorvPosPinterSettings::*field) {
  std::set<std::string> values;
  for (const CQorvPosPinterSettings* model : models)
    if (!(model->*field).empty()) values.insert(model->*field);
  return {values.begin(), values.end()};
}

int SerialValue(const CQorvSerialCommSettings& serial, int input) {
  const int values[] = {serial.BaudRate, serial.DataBit, serial.Verify, serial.StopBit,
                        serial.FlowControl};
  return values[input];
}

int ToInt(const std::string& text, int fallback) {
  try {
    return std::stoi(CQorvStrings::Trim(text));
  } catch (const std::exception&) {
    return fallback;
  }
}

std::string Text(int value) {
  return std::to_string(value);
}

}  // namespace

TFormTilloraOptions::TFormTilloraOptions(CQorvFormContext& context, QWidget* owner,
                                         CTilloraTill& till,
                                         std::unique_ptr<CTilloraPrinterChoices> choices,
                                         std::function<void()> changed)
    : TQorvBaseTreeOptionsForm(context, "FormTilloraOptions", owner),
      m_Till(till),
      m_Edit(till),
      m_Choices(std::move(choices)),
      m_Changed(std::move(changed)),
      m_SkinsDir(GetAppRootDir("skins", true)) {
  resize(kWidth, kHeight);
  SetCaption(Translate("Tillora.Options->Options"));
  SetStatusText(Translate("Tillora.Options->Change your settings"));
  Tree().DefaultLeafPicture = m_SkinsDir + "tree_leaf.png";
  Tree().DefaultCollapsedPicture = m_SkinsDir + "tree_collapsed.png";
  Tree().DefaultExpandedPicture = m_SkinsDir + "tree_expanded.png";
  std::string error;
  if (!m_Edit.Load(error)) Dialogs().ShowErrorBox(this, error);
}

TFormTilloraOptions::~TFormTilloraOptions() = default;

bool TFormTilloraOptions::ButtonClicked(CQorvButtonBase& button, int kind) {
  if (kind == kQorvButtonClick && button.CommandName == kClearAllCommand) {
    ClearAllSettings();
    return true;
  }
  return TQorvBaseTreeOptionsForm::ButtonClicked(button, kind);
}

// The bar reads OK, Clear All Settings, Cancel.
bool TFormTilloraOptions::HasCancelButton() {
  GetButtons().AddCornerButton(Translate("Tillora->Clear All Settings"), kClearAllCommand, true);
  return true;
}

void TFormTilloraOptions::BuildTree() {
  const COptionsContainer& options = m_Edit.Options();
  CQorvTreeListItem* root =
      AddNode(nullptr, Translate("Tillora->My options"), "options_root_node.png",
              std::make_unique<CTilloraTreeOptionNodeData>(kOptionNodeRoot));
  AddNode(root, Translate("Tillora.Options->Base infomation"), "options_base_info_node.png",
          std::make_unique<CTilloraTreeOptionNodeData>(kOptionNodeBaseInfo));
  CQorvTreeListItem* operators =
      AddNode(root, Translate("Tillora.Options->Operators"), "options_operators_node.png",
              std::make_unique<CTilloraTreeOptionNodeData>(kOptionNodeOperators));
  for (const COperatorItem* item : options.Operators)
    AddNode(operators, item->Username, "options_operator_node.png",
            std::make_unique<CTilloraOptionTreeOperatorItemNodeData>(*item));
  CQorvTreeListItem* gateways =
      AddNode(root, Translate("Tillora.Options->Payment gateways"), "options_pay_gateways_node.png",
              std::make_unique<CTilloraTreeOptionNodeData>(kOptionNodePayGateways));
  for (const CPayGatewayItem* item : options.PayGateways)
    AddNode(gateways, item->Caption, "options_pay_gateway_node.png",
            std::make_unique<CTilloraOptionTreePayGatewayItemNodeData>(*item));
  AddNode(root, Translate("Tillora.Options->Printer"), "options_printer_node.png",
          std::make_unique<CTilloraTreeOptionNodeData>(kOptionNodePrinter));
  AddNode(root, Translate("Tillora.Options->Head office"), "options_base_info_node.png",
          std::make_unique<CTilloraTreeOptionNodeData>(kOptionNodeHeadOffice));
}

CQorvTreeListItem* TFormTilloraOptions::AddNode(CQorvTreeListItem* parent, const std::string& text,
                                                const char* picture,
                                                std::unique_ptr<CTilloraTreeOptionNodeData> data) {
  CQorvTreeListItem* node = parent ? Tree().AddChild(parent, text) : Tree().AddRoot(text);
  node->LeafPicture = node->CollapsedPicture = node->ExpandedPicture = m_SkinsDir + picture;
  node->Data = std::move(data);
  node->UpdatePicture();
  return node;
}

void TFormTilloraOptions::ShowPage(CQorvTreeListItem& item) {
  auto& data = static_cast<CTilloraTreeOptionNodeData&>(*item.Data);
  switch (data.Kind) {
    case kOptionNodeRoot:
      SetSubStatus(Translate("Tillora->Change all settings"));
      break;
    case kOptionNodeBaseInfo:
      ShowBaseInfoPage();
      break;
    case kOptionNodeOperators:
      SetSubStatus(Translate("Tillora->Change all operators settings"));
      break;
    case kOptionNodeOperator:
      ShowOperatorPage(static_cast<CTilloraOptionTreeOperatorItemNodeData&>(data).Operator);
      break;
    case kOptionNodePayGateways:
      SetSubStatus(Translate("Tillora->Change all payment gateway settings"));
      break;
    case kOptionNodePayGateway:
      ShowGatewayPage(static_cast<CTilloraOptionTreePayGatewayItemNodeData&>(data).Gateway);
      break;
    case kOptionNodePrinter:
      ShowPrinterPage();
      break;
    case kOptionNodeHeadOffice:
      ShowHeadOfficePage();
      break;
    default:
      break;
  }
}

void TFormTilloraOptions::SavePage(CQorvTreeListItem& item) {
  auto& data = static_cast<CTilloraTreeOptionNodeData&>(*item.Data);
  switch (data.Kind) {
    case kOptionNodeBaseInfo:
      SaveBaseInfoPage();
      break;
    case kOptionNodeOperator:
      SaveOperatorPage(static_cast<CTilloraOptionTreeOperatorItemNodeData&>(data).Operator);
      break;
    case kOptionNodePayGateway:
      SaveGatewayPage(static_cast<CTilloraOptionTreePayGatewayItemNodeData&>(data).Gateway);
      break;
    case kOptionNodePrinter:
      SavePrinterPage();
      break;
    case kOptionNodeHeadOffice:
      SaveHeadOfficePage();
      break;
    default:
      break;
  }
}

// The operators and gateway records are rebuilt from the nodes' copies, in tree order.
bool TFormTilloraOptions::SaveAll() {
  std::vector<const COperatorItem*> operators;
  std::vector<const CPayGatewayItem*> gateways;
  for (int index = 0; index < Tree().Count(); ++index) {
    const auto& data =
        static_cast<const CTilloraTreeOptionNodeData&>(*Tree().TreeItem(index)->Data);
    if (data.Kind == kOptionNodeOperator)
      operators.push_back(
          &static_cast<const CTilloraOptionTreeOperatorItemNodeData&>(data).Operator);
    else if (data.Kind == kOptionNodePayGateway)
      gateways.push_back(
          &static_cast<const CTilloraOptionTreePayGatewayItemNodeData&>(data).Gateway);
  }
  std::string error;
  const CTilloraOptionsEdit::ESaveResult result = m_Edit.SaveAll(operators, gateways, error);
  if (result != CTilloraOptionsEdit::ESaveResult::Saved) {
    Dialogs().ShowErrorBox(this, error);
    return false;
  }
  if (!error.empty()) Dialogs().ShowErrorBox(this, error);
  if (m_Changed) m_Changed();
  return true;
}

void TFormTilloraOptions::ShowBaseInfoPage() {
  const COptionsContainer& options = m_Edit.Options();
  SetSubStatus(Translate("Tillora->Change base infomation"));
  AddEditWithButtons("InputStoreId", Translate("Tillora->Please input store name:"), false, true)
      ->SetValue(options.StoreStringId);
  AddEditWithButtons("InputTerminalId", Translate("Tillora->Please input terminal name:"), false,
                     true)
      ->SetValue(options.TerminalStringId);
  AddEditWithButtons("InputDefaultPayTitle", Translate("Tillora->Please input default pay title:"),
                     false, true)
      ->SetValue(options.DefaultPayTitle);
  AddComboBox("SelectFillScreen",
              Translate("Tillora->Please select the till's window (from the next start):"),
              {Translate("Tillora->A window of its own size"),
               Translate("Tillora->The whole screen, scaled to fit")},
              options.FillScreen ? kFillScreenItem : 0);
}

void TFormTilloraOptions::ShowOperatorPage(const COperatorItem& item) {
  SetSubStatus(Translate("Tillora->Change operator settings"));
  AddEditWithButtons("InputUsername", Translate("Tillora->Please input user name:"), false, true)
      ->SetValue(item.Username);
  AddDigestPasswordEdit("InputPassword", Translate("Tillora->Please input password:"))
      ->SetValue(item.Password);
  AddEditWithButtons("InputOperatorStringId", Translate("Tillora->Please input operator name:"),
                     false, true)
      ->SetValue(item.OperatorStringId);
}

void TFormTilloraOptions::ShowGatewayPage(const CPayGatewayItem& item) {
  SetSubStatus(TranslateFormat("Tillora->Change %s settings", item.Caption));
  QPushButton* link =
      AddButton("JumpToUserProfileHomepage",
                TranslateFormat("Tillora->Click here jump to user profile page of gateway \"%s\"",
                                item.Caption),
                kLinkHeight)
          ->GetButton();
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  link->setStyleSheet("color: #1565c0; text-decoration: underline;");
  const std::string name = item.Name;
  ConnectButton("JumpToUserProfileHomepage", [this, name] {
    if (const COnlinePay* gateway = m_Till.Gateways().FindGateway(name))
      CQorvAppUtil::OpenDocument(gateway->GetUserProfileUrl());
  });
  AddEditWithButtons("InputMerchantId", Translate("Tillora->Please input merchant id:"), false,
                     true)
      ->SetValue(item.MerchantStringId);
  if (item.KeyType == kPayKeyTypeToken)
    AddEditWithButtons("InputSubMerchantId", Translate("Tillora->Please input sub-merchant id:"),
                       false, true)
        ->SetValue(item.SubMerchantStringId);
  if (item.KeyType == kPayKeyTypeRsa || item.KeyType == kPayKeyTypeToken)
    AddEditWithButtons("InputAppId", Translate("Tillora->Please input app id:"), false, true)
        ->SetValue(item.AppStringId);
  if (item.KeyType == kPayKeyTypeRsa) ShowRsaInputs(item);
  if (item.KeyType == kPayKeyTypeToken) {
    AddMaskedEdit("InputTokenKey",
                  Translate("Tillora->Please input token key,for security the key is masked and "
                            "bind to the machine,be sure backup it:"))
        ->SetValue(item.LocalPrivateKey);
    ShowMerchantCertInputs(item);
  }
  if (item.KeyType == kPayKeyTypeKey)
    AddMaskedEdit("InputKey", Translate("Tillora->Please input key,for security the key is masked "
                                        "and bind to the machine,be sure backup it:"))
        ->SetValue(item.LocalPrivateKey);
  if (item.KeyType == kPayKeyTypeCertificate) ShowCertificateInputs(item);
}

void TFormTilloraOptions::ShowRsaInputs(const CPayGatewayItem& item) {
  AddComboBox("SelectRsaBitLen", Translate("Tillora->RSA bit length:"),
              {Translate("Tillora->RSA bit length is 1024,SHA1 digest"),
               Translate("Tillora->RSA bit length is 2048,SHA256 digest")},
              item.RsaBitLen == 2048 ? kRsa2048Item : 0);
  AddComboBox("SelectStatementPath", Translate("Tillora->The gateway's statement:"),
              {Translate("Tillora->Account log (needs its own contract)"),
               Translate("Tillora->Statement file of the open platform")},
              item.StatementPath == kPayStatementOpenPlatform ? kOpenPlatformStatementItem : 0);
  AddMemo("InputLocalPublicKey",
          Translate("Tillora->Please input local side public key,its optional:"), kPublicKeyHeight)
      ->SetValue(item.LocalPublicKey);
  AddButton("CopyLocalPublicKeyToClipboard",
            Translate("Tillora->Copy local side public key to clipboard for upload to gateway "
                      "server"),
            kButtonHeight);
  ConnectButton("CopyLocalPublicKeyToClipboard", [this] { CopyPublicKey(); });
  AddMaskedMemo("InputLocalPrivateKey",
                Translate("Tillora->Please input local side private key,for security the key is "
                          "masked and bind to the machine,be sure backup it:"),
                kPrivateKeyHeight)
      ->SetValue(item.LocalPrivateKey);
  AddButton("CreatePublicAndPrivateKeys",
            Translate("Tillora->Create local side public and private keys pair"), kButtonHeight);
  ConnectButton("CreatePublicAndPrivateKeys", [this] { CreateKeys(); });
  AddMemo("InputRemotePublicKey", Translate("Tillora->Please input remote side public key:"),
          kPublicKeyHeight)
      ->SetValue(item.RemotePublicKey);
}

void TFormTilloraOptions::ShowMerchantCertInputs(const CPayGatewayItem& item) {
  CQorvLabeledMaskedMemo* cert =
      AddMaskedMemo("InputMerchantCert",
                    Translate("Tillora->Please select merchant cert,reverse and refund need it:"),
                    kSignCertHeight);
  cert->SetValue(item.SignCert);
  cert->GetMemo()->setReadOnly(true);
  cert->GetMemo()->setStyleSheet("background-color: #eeeeee;");
  AddButton("SelectMerchantCert", Translate("Tillora->Select merchant cert"), kButtonHeight);
  ConnectButton("SelectMerchantCert", [this] {
    SelectKeyFile("Tillora->Select merchant cert", "apiclient_cert.p12", "InputMerchantCert", true);
  });
  AddPasswordEdit(
      "InputMerchantCertPassword",
      Translate("Tillora->Please input merchant cert password,empty means the merchant id:"))
      ->SetValue(item.SignCertPassword);
}

void TFormTilloraOptions::ShowCertificateInputs(const CPayGatewayItem& item) {
  CQorvLabeledMaskedMemo* signCert = AddMaskedMemo(
      "InputSignCert", Translate("Tillora->Please select sign cert:"), kSignCertHeight);
  signCert->SetValue(item.SignCert);
  signCert->GetMemo()->setReadOnly(true);
  signCert->GetMemo()->setStyleSheet("background-color: #eeeeee;");
  AddButton("SelectSignCert", Translate("Tillora->Select sign cert"), kButtonHeight);
  ConnectButton("SelectSignCert", [this] {
    SelectKeyFile("Tillora->Select sign cert", "acp_prod_sign.pfx", "InputSignCert", true);
  });
  AddPasswordEdit("InputSignCertPassword", Translate("Tillora->Please input sign cert password:"))
      ->SetValue(item.SignCertPassword);
  AddMemo("InputRootCert", Translate("Tillora->Select input or select root cert:"), kCertHeight)
      ->SetValue(item.RootCert);
  AddButton("SelectRootCert", Translate("Tillora->Select root cert"), kButtonHeight);
  ConnectButton("SelectRootCert", [this] {
    SelectKeyFile("Tillora->Select root cert", "acp_prod_root.cer", "InputRootCert", false);
  });
  AddMemo("InputMiddleCert", Translate("Tillora->Select input or select middle cert:"), kCertHeight)
      ->SetValue(item.MiddleCert);
  AddButton("SelectMiddleCert", Translate("Tillora->Select middle cert"), kButtonHeight);
  ConnectButton("SelectMiddleCert", [this] {
    SelectKeyFile("Tillora->Select middle cert", "acp_prod_middle.cer", "InputMiddleCert", false);
  });
}

void TFormTilloraOptions::ShowPrinterPage() {
  const COptionsContainer& options = m_Edit.Options();
  SetSubStatus(Translate("Tillora->Change print settings"));
  AddComboBox("SelectPrintCopies", Translate("Tillora->Please select print copies:"),
              {Translate("Tillora->Don't print payment bill"),
               Translate("Tillora->Print one copy of payment bill"),
               Translate("Tillora->Print two copies of payment bill"),
               Translate("Tillora->Print three copies of payment bill")},
              CTilloraPrinterChoices::PrintCopiesIndex(options.PrintCopies));
  std::vector<std::string> models;
  for (const CQorvPosPinterSettings* model : m_Choices->Models()) models.push_back(model->Name);
  const int model = m_Choices->ModelIndex(options);
  QComboBox* modelBox =
      AddComboBox("SelectPrinterModel", Translate("Tillora->Please select printer model:"), models,
                  model)
          ->GetComboBox();
  modelBox->setMaxVisibleItems(std::max(1, static_cast<int>(models.size())));
  connect(modelBox, &QComboBox::currentIndexChanged, this, [this] { RefreshSelectedPage(); });
  const int place = m_Choices->PlaceIndex(options);
  QComboBox* placeBox =
      AddComboBox("SelectPrinterPort", Translate("Tillora->Please select printer port:"),
                  m_Choices->Places(), place)
          ->GetComboBox();
  placeBox->setMaxVisibleItems(kPlacesShown);
  connect(placeBox, &QComboBox::currentIndexChanged, this, [this] { RefreshSelectedPage(); });
  if (CTilloraPrinterChoices::IsSerialPlace(place)) ShowPortInputs();
  ShowModelInputs(model);
  if (place >= 0) {
    AddButton("PrintTestPage", Translate("Tillora->Print test page"), kButtonHeight);
    ConnectButton("PrintTestPage", [this] { SendTestPage(false); });
  }
  AddButton("PreviewReceipt", Translate("Tillora->Preview a receipt"), kButtonHeight);
  ConnectButton("PreviewReceipt", [this] { SendTestPage(true); });
}

void TFormTilloraOptions::ShowPortInputs() {
  const CQorvSerialCommSettings& serial = m_Edit.Options().SerialSettings;
  for (int input = 0; input < static_cast<int>(std::size(kSerialInputs)); ++input) {
    const CSerialInput& kind = kSerialInputs[input];
    AddComboBox(kind.Name, Translate(kind.Caption), Names(kind.Count, kind.Text),
                SerialValue(serial, input));
  }
}

// The first model is the one the shop describes itself; the others are read from the file.
void TFormTilloraOptions::ShowModelInputs(int model) {
  const bool own = model == 0 || !m_Choices->Models().Get(model);
  const CQorvPosPinterSettings& values =
      own ? m_Edit.Options().PrinterSettings : *m_Choices->Models().Get(model);
  const auto& models = m_Choices->Models();
  const auto edit = [&](const char* name, const char* caption, std::vector<std::string> items,
                        const std::string& value) {
    CQorvLabeledEditWithSelection* input = AddEditWithSelection(name, Translate(caption), items);
    input->SetValue(value);
    input->GetEdit()->setReadOnly(!own);
    input->SetControlsEnabled(own);
  };
  edit("SelectPrinterMaxChars",
       "Tillora->Please select or input max chars count in paper width:", {"30", "32", "40", "50"},
       Text(values.MaxWidthChars));
  edit("SelectPrinterInitData", "Tillora->Please select or input printer init command:",
       ModelValues(models, &CQorvPosPinterSettings::PrintInitCommand), values.PrintInitCommand);
  edit("SelectPrinterEndData", "Tillora->Please select or input printer end command:",
       ModelValues(models, &CQorvPosPinterSettings::PrintEndCommand), values.PrintEndCommand);
  edit("SelectPrinterHeadFeedLineCount",
       "Tillora->Please select or input head feed line count:", Counts(10),
       Text(values.PaperHeadLineFeedCount));
  edit("SelectPrinterEndFeedLineCount",
       "Tillora->Please select or input end feed line count:", Counts(10),
       Text(values.PaperEndLineFeedCount));
  CQorvLabeledComboBox* cut =
      AddComboBox("SelectPrinterSupportCutPaper",
                  Translate("Tillora->Please select whether support cut paper:"),
                  {Translate("CQorvPosPrint->Support"), Translate("CQorvPosPrint->Not support")},
                  values.SupportCutPaper ? kSupportCutItem : 1);
  cut->SetControlsEnabled(own);
  connect(cut->GetComboBox(), &QComboBox::currentIndexChanged, this,
          [this] { RefreshSelectedPage(); });
  if (values.SupportCutPaper)
    edit("SelectPrinterCutPaperCommand",
         "Tillora->Please select or input open cut paper command:", {"1B69"},
         values.CutPaperCommand);
}

void TFormTilloraOptions::ShowHeadOfficePage() {
  const CTilloraHeadOfficeOptions& office = m_Edit.Options().HeadOffice;
  SetSubStatus(Translate("Tillora->Change the head office's connection"));
  const auto edit = [this](const char* name, const char* caption, const std::string& value) {
    AddEditWithButtons(name, Translate(caption), false, true)->SetValue(value);
  };
  edit("InputHeadOfficeHost", "Tillora->Head office server (empty: no head office):", office.Host);
  edit("InputHeadOfficePort", "Tillora->Head office port:", Text(office.Port));
  edit("InputHeadOfficeDatabase", "Tillora->Head office database:", office.Database);
  edit("InputHeadOfficeUser", "Tillora->This till's login at the head office:", office.User);
  CQorvLabeledMaskedEdit* password =
      AddMaskedEdit("InputHeadOfficePassword",
                    Translate("Tillora->This till's password at the head office, masked and bound "
                              "to the machine:"));
  password->SetValue(office.Password);
  // Not even what is being typed shows.
  password->GetEdit()->setEchoMode(QLineEdit::Password);
  AddEditWithSelection("SelectHeadOfficeSslMode",
                       Translate("Tillora->How the head office's certificate is checked:"),
                       {"verify-full", "verify-ca", "require", "disable"})
      ->SetValue(office.SslMode.empty() ? CQorvTSqlPostgres::kDefaultSslMode : office.SslMode);
  edit("InputHeadOfficeSslRootCert",
       "Tillora->The authority's certificate file (empty: the system's default):",
       office.SslRootCert);
  AddButton("TestHeadOfficeConnection", Translate("Tillora->Test connection"), kButtonHeight);
  ConnectButton("TestHeadOfficeConnection", [this] { TestHeadOffice(); });
}

void TFormTilloraOptions::SaveBaseInfoPage() {
  COptionsContainer& options = m_Edit.Options();
  const auto value = [this](const char* name) {
    return CQorvStrings::Trim(PageControl<CQorvLabeledEdit>(name)->GetValue());
  };
  options.StoreStringId = value("InputStoreId");
  options.TerminalStringId = value("InputTerminalId");
  options.DefaultPayTitle = value("InputDefaultPayTitle");
  options.FillScreen =
      PageControl<CQorvLabeledComboBox>("SelectFillScreen")->GetItemIndex() == kFillScreenItem;
}

void TFormTilloraOptions::SaveOperatorPage(COperatorItem& item) {
  item.Username = CQorvStrings::Trim(PageControl<CQorvLabeledEdit>("InputUsername")->GetValue());
  item.Password = PageControl<CQorvLabeledEdit>("InputPassword")->GetValue();
  item.OperatorStringId =
      CQorvStrings::Trim(PageControl<CQorvLabeledEdit>("InputOperatorStringId")->GetValue());
}

void TFormTilloraOptions::SaveGatewayPage(CPayGatewayItem& item) {
  const auto trimmed = [this](const char* name, std::string& field) {
    if (const auto* input = PageControl<CQorvLabeledEdit>(name))
      field = CQorvStrings::Trim(input->GetValue());
  };
  const auto memo = [this](const char* name, std::string& field) {
    if (const auto* input = PageControl<CQorvLabeledMemo>(name)) field = input->GetValue();
  };
  trimmed("InputMerchantId", item.MerchantStringId);
  trimmed("InputSubMerchantId", item.SubMerchantStringId);
  trimmed("InputAppId", item.AppStringId);
  if (item.KeyType == kPayKeyTypeRsa) {
    const auto* bits = PageControl<CQorvLabeledComboBox>("SelectRsaBitLen");
    item.RsaBitLen = bits && bits->GetItemIndex() == kRsa2048Item ? 2048 : 1024;
    if (const auto* path = PageControl<CQorvLabeledComboBox>("SelectStatementPath"))
      item.StatementPath = path->GetItemIndex() == kOpenPlatformStatementItem
                               ? kPayStatementOpenPlatform
                               : kPayStatementAccountLog;
    memo("InputLocalPublicKey", item.LocalPublicKey);
    memo("InputLocalPrivateKey", item.LocalPrivateKey);
    memo("InputRemotePublicKey", item.RemotePublicKey);
  } else if (item.KeyType == kPayKeyTypeToken) {
    trimmed("InputTokenKey", item.LocalPrivateKey);
    memo("InputMerchantCert", item.SignCert);
    if (const auto* password = PageControl<CQorvLabeledEdit>("InputMerchantCertPassword"))
      item.SignCertPassword = password->GetValue();
  } else if (item.KeyType == kPayKeyTypeKey) {
    trimmed("InputKey", item.LocalPrivateKey);
  } else if (item.KeyType == kPayKeyTypeCertificate) {
    memo("InputSignCert", item.SignCert);
    if (const auto* password = PageControl<CQorvLabeledEdit>("InputSignCertPassword"))
      item.SignCertPassword = password->GetValue();
    memo("InputRootCert", item.RootCert);
    memo("InputMiddleCert", item.MiddleCert);
  }
}

void TFormTilloraOptions::SavePrinterPage() {
  COptionsContainer& options = m_Edit.Options();
  options.PrintCopies = CTilloraPrinterChoices::PrintCopiesText(
      PageControl<CQorvLabeledComboBox>("SelectPrintCopies")->GetItemIndex());
  const int model = PageControl<CQorvLabeledComboBox>("SelectPrinterModel")->GetItemIndex();
  if (const CQorvPosPinterSettings* chosen = m_Choices->Models().Get(model))
    options.PrinterSettings.Section = chosen->Section;
  m_Choices->StorePlace(PageControl<CQorvLabeledComboBox>("SelectPrinterPort")->GetItemIndex(),
                        options);
  SavePortInputs();
  SaveModelInputs();
}

void TFormTilloraOptions::SavePortInputs() {
  CQorvSerialCommSettings& serial = m_Edit.Options().SerialSettings;
  const auto chosen = [this](const char* name, int first, int last, int fallback, int& field) {
    const auto* input = PageControl<CQorvLabeledComboBox>(name);
    if (!input) return;
    const int index = input->GetItemIndex();
    field = index >= first && index <= last ? index : fallback;
  };
  chosen("SelectPrinterPortBaudRate", 0, 14, 6, serial.BaudRate);
  chosen("SelectPrinterPortDataBit", 0, 3, 4, serial.DataBit);
  chosen("SelectPrinterPortVerify", 1, 4, 0, serial.Verify);
  chosen("SelectPrinterPortStopBit", 1, 2, 0, serial.StopBit);
  chosen("SelectPrinterPortFlowControl", 1, 2, 0, serial.FlowControl);
}

void TFormTilloraOptions::SaveModelInputs() {
  CQorvPosPinterSettings& model = m_Edit.Options().PrinterSettings;
  const auto text = [this](const char* name) {
    return PageControl<CQorvLabeledEdit>(name)->GetValue();
  };
  model.MaxWidthChars = ToInt(text("SelectPrinterMaxChars"), model.MaxWidthChars);
  model.PrintInitCommand = text("SelectPrinterInitData");
  model.PrintEndCommand = text("SelectPrinterEndData");
  model.PaperHeadLineFeedCount =
      ToInt(text("SelectPrinterHeadFeedLineCount"), model.PaperHeadLineFeedCount);
  model.PaperEndLineFeedCount =
      ToInt(text("SelectPrinterEndFeedLineCount"), model.PaperEndLineFeedCount);
  model.SupportCutPaper =
      PageControl<CQorvLabeledComboBox>("SelectPrinterSupportCutPaper")->GetItemIndex() ==
      kSupportCutItem;
  if (const auto* cut = PageControl<CQorvLabeledEdit>("SelectPrinterCutPaperCommand"))
    model.CutPaperCommand = cut->GetValue();
}

void TFormTilloraOptions::SaveHeadOfficePage() {
  CTilloraHeadOfficeOptions& office = m_Edit.Options().HeadOffice;
  const auto value = [this](const char* name) {
    return CQorvStrings::Trim(PageControl<CQorvLabeledEdit>(name)->GetValue());
  };
  office.Host = value("InputHeadOfficeHost");
  office.Port = ToInt(value("InputHeadOfficePort"), kDefaultHeadOfficePort);
  office.Database = value("InputHeadOfficeDatabase");
  office.User = value("InputHeadOfficeUser");
  office.Password = PageControl<CQorvLabeledEdit>("InputHeadOfficePassword")->GetValue();
  office.SslMode = value("SelectHeadOfficeSslMode");
  office.SslRootCert = value("InputHeadOfficeSslRootCert");
}

void TFormTilloraOptions::ConnectButton(const char* name, std::function<void()> clicked) {
  QPushButton* button = PageControl<CQorvBaseLayoutWithButton>(name)->GetButton();
  connect(button, &QPushButton::clicked, this, std::move(clicked));
}

void TFormTilloraOptions::CreateKeys() {
  const QPointer<TFormTilloraOptions> self(this);
  Dialogs().ShowMsgBox(
      this,
      Translate("Tillora->Are you sure wan't to generate local public and private keys pair and "
                "fit to above?"),
      kQorvMbOkCancel | kQorvMbConfirmation,
      [self](int result) {
        if (!self || result != kQorvMrOk) return;
        const auto* bits = self->PageControl<CQorvLabeledComboBox>("SelectRsaBitLen");
        const int bitLength = bits && bits->GetItemIndex() == kRsa2048Item ? 2048 : 1024;
        struct CKeyPair {
          bool Made = false;
          std::string Private, Public;
        };
        self->RunInBackground(
            "",
            [bitLength] {
              CKeyPair keys;
              keys.Made = CQorvRSACrypt::GenerateKeyPair(bitLength, keys.Private, keys.Public);
              return keys;
            },
            [self](const CKeyPair& keys) {
              if (!self) return;
              if (!keys.Made) {
                self->Dialogs().ShowErrorBox(
                    self,
                    Translate("Tillora->Generate local public and private keys pair failed."));
                return;
              }
              self->PageControl<CQorvLabeledMemo>("InputLocalPrivateKey")->SetValue(keys.Private);
              self->PageControl<CQorvLabeledMemo>("InputLocalPublicKey")->SetValue(keys.Public);
              self->MarkChanged();
              self->Dialogs().ShowInfoBox(
                  self, Translate("Tillora->Generate local public and private keys pair "
                                  "successful,the keys is fit to above."));
            });
      },
      kQorvMrOk);
}

void TFormTilloraOptions::CopyPublicKey() {
  const std::string key = CTilloraOptionsEdit::OneLinePublicKey(
      PageControl<CQorvLabeledMemo>("InputLocalPublicKey")->GetValue());
  std::string error;
  if (!CQorvAppUtil::SetClipboardText(key, error)) {
    Dialogs().ShowErrorBox(this, error);
    return;
  }
  Dialogs().ShowInfoBox(
      this, Translate("Tillora->Local side public key copyed to clipboard successful."));
}

void TFormTilloraOptions::SelectKeyFile(const char* title, const char* proposedName,
                                        const char* input, bool base64) {
  const std::string extension = CQorvFileLib::ExtractFileExt(proposedName);
  const std::string filter = "*" + extension + "|*" + extension;
  const QPointer<TFormTilloraOptions> self(this);
  const std::string name = input;
  Dialogs().ShowOpenFile(this, Translate(title), filter,
                         CQorvFileLib::JoinPath(QorvPlatform::GetDocumentsDir(), proposedName),
                         [self, name, base64](const std::string& path) {
                           if (!self) return;
                           std::string text, error;
                           if (!CTilloraOptionsEdit::ReadKeyFile(path, base64, text, error)) {
                             self->Dialogs().ShowErrorBox(self, error);
                             return;
                           }
                           self->PageControl<CQorvLabeledMemo>(name.c_str())->SetValue(text);
                           self->MarkChanged();
                         });
}

void TFormTilloraOptions::SendTestPage(bool preview) {
  if (auto* selected = static_cast<CQorvTreeListItem*>(Tree().SelectedItem())) SavePage(*selected);
  const CQorvPosPinterSettings* model =
      m_Choices->Models().Get(m_Choices->ModelIndex(m_Edit.Options()));
  const std::string modelName = model ? model->Name : std::string();
  const auto setup = std::make_shared<CTilloraPrinterSetup>(m_Edit.Options());
  // The preview gets the bytes the printer of these settings would get.
  auto previewed = std::make_shared<CTilloraReceiptPreview>();
  auto bytes = std::make_shared<std::string>();
  if (preview) {
    setup->UseSystemPrinter(CTilloraReceiptPreview::kPrinterName);
    previewed->SetOnJob([bytes](const std::string& job) { *bytes = job; });
  }
  const IQorvClock& clock = m_Till.Clock();
  const QPointer<TFormTilloraOptions> self(this);
  RunInBackground(
      "",
      [=, &clock] {
        CQorvWorkResult printed;
        printed.Ok = preview ? PrintTestPage(*setup, modelName, printed.Error, clock, *previewed)
                             : PrintTestPage(*setup, modelName, printed.Error, clock);
        previewed->EndJob();
        return printed;
      },
      [=](const CQorvWorkResult& printed) {
        if (!self) return;
        if (!printed.Ok)
          self->Dialogs().ShowErrorBox(self, printed.Error);
        else if (preview)
          ShowReceiptPreview(self->Context(), self, *bytes);
        else
          self->Dialogs().ShowInfoBox(self,
                                      Translate("Tillora->The test page went to the printer."));
      });
}

void TFormTilloraOptions::TestHeadOffice() {
  SaveHeadOfficePage();
  const CTilloraHeadOfficeOptions office = m_Edit.Options().HeadOffice;
  const QPointer<TFormTilloraOptions> self(this);
  RunInBackground(
      "",
      [office] {
        CQorvWorkResult tested;
        tested.Ok = office.TestConnection(kHeadOfficeTestTimeout, tested.Error);
        return tested;
      },
      [self](const CQorvWorkResult& tested) {
        if (!self) return;
        if (tested.Ok)
          self->Dialogs().ShowInfoBox(self, Translate("Tillora->The head office answered."));
        else
          self->Dialogs().ShowErrorBox(self, tested.Error);
      });
}

void TFormTilloraOptions::ClearAllSettings() {
  const QPointer<TFormTilloraOptions> self(this);
  Dialogs().ShowMsgBox(
      this,
      Translate("Tillora->Clear all settings is for safety of your secret,when you won't use the "
                "application on this machine,please clear settings before uninstall.\r\n\r\nAre "
                "you sure clear all settings now?"),
      kQorvMbOkCancel | kQorvMbConfirmation,
      [self](int result) {
        if (!self || result != kQorvMrOk) return;
        std::string error;
        const bool cleared = self->m_Edit.ClearAll(error);
        // A failure to clear is the dialog's; what the rebuilt gateways lack is the till's.
        if (!error.empty())
          self->Dialogs().ShowErrorBox(cleared ? self->parentWidget() : self, error);
        if (!cleared) return;
        if (self->m_Changed) self->m_Changed();
        self->ConfirmClose = false;
        self->Cancel();
      },
      kQorvMrCancel);
}

void ShowOptions(TQorvFormBase& owner, CTilloraTill& till, std::function<void()> changed) {
  const QPointer<TQorvFormBase> self(&owner);
  owner.RunInBackground(
      "",
      [] {
        std::vector<std::string> printers;
        CQorvOwningArray<CQorvPrinterItem> items;
        if (GetPrinterList(items))
          for (const CQorvPrinterItem* item : items) printers.push_back(item->Name);
        auto choices = std::make_unique<CTilloraPrinterChoices>(printers, ListPrinterDevices());
        std::string error;  // without the file the page offers no model
        choices->LoadModels(GetPosPrinterModelFileName(), error);
        return choices;
      },
      [self, &till, changed](std::unique_ptr<CTilloraPrinterChoices> choices) {
        if (!self) return;
        auto* dialog = new TFormTilloraOptions(self->Context(), self, till, std::move(choices),
                                               changed);  // frees itself
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
      });
}
