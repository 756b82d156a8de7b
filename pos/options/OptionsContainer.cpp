#include "pos/options/OptionsContainer.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvregistry.h"
#include "gateways/ScrambleText.h"
#include "pos/options/OptionsKeys.h"
#include "secnet/Qorvxml.h"

#include <memory>
#include <new>

using tinyxml2::XMLElement;

namespace {

constexpr const char* kOptionsName = "Options";
constexpr const char* kSecretAttributes[] = {"local_private_key", "sign_cert",
                                             "sign_cert_password"};

bool OutOfMemory(std::string& error) {
  error = Translate("Memory not enough.");
  return false;
}

// Appends a new element to the array; false (and nothing appended) when it cannot be made.
template <typename T>
T* AppendNew(CQorvArray<T>& items) {
  std::unique_ptr<T> item(new (std::nothrow) T());
  if (!item || !items.Add(item.get())) return nullptr;
  return item.release();
}

// The record belongs to its gateway, whatever the stored element says its name is: a record
// without its name would be saved as an element without a name and spoil the whole document.
// Without a machine key no stored secret can be deciphered.
void ReadGatewayRecord(CPayGatewayItem& record, const XMLElement* element,
                       const std::string& machineKey, bool& secureDataLost) {
  const std::string name = record.Name;
  record.ReadXml(element, machineKey, secureDataLost);
  record.Name = name;
  if (!machineKey.empty()) return;
  for (const char* attribute : kSecretAttributes)
    secureDataLost = secureDataLost || !CQorvXml::GetAttrText(element, attribute).empty();
  record.LocalPrivateKey.clear();
  record.SignCert.clear();
  record.SignCertPassword.clear();
}

}  // namespace

void COperatorItem::WriteXml(XMLElement* element) const {
  QorvWriteFieldsXml<CQorvBaseIdItem, CQorvBaseUsernameItem, CQorvBasePasswordItem,
                     CQorvBaseOperatorStringIdItem>(*this, element);
}

void COperatorItem::ReadXml(const XMLElement* element) {
  QorvReadFieldsXml<CQorvBaseIdItem, CQorvBaseUsernameItem, CQorvBasePasswordItem,
                    CQorvBaseOperatorStringIdItem>(*this, element);
}

COptionsContainer::COptionsContainer(CQorvIniDb& store, const IQorvClock& clock)
    : m_Store(store), m_Clock(clock) {}

COptionsContainer::~COptionsContainer() {
  ClearLists();
}

void COptionsContainer::ClearLists() {
  Operators.FreeAll();
  PayGateways.FreeAll();
}

COperatorItem* COptionsContainer::FindOperator(std::string_view username) const {
  for (COperatorItem* item : Operators)
    if (item->Username == username) return item;
  return nullptr;
}

CPayGatewayItem* COptionsContainer::FindPayGateway(std::string_view name) const {
  for (CPayGatewayItem* item : PayGateways)
    if (item->Name == name) return item;
  return nullptr;
}

std::string COptionsContainer::GetMachineKey() const {
  return BuildMachineKey(m_Clock);
}

int COptionsContainer::PortOfPrinterIndex(int32_t index, int port) {
  if (index == 0 || index == 1) return kQorvFirstParallelPort + index;
  if (index >= 2 && index <= kLastPortIndex) return index - 2;
  return port;
}

bool COptionsContainer::Load(const CQorvArray<COnlinePay>& gateways, bool& secureDataLost,
                             std::string& error) {
  secureDataLost = false;
  error.clear();
  ClearLists();
  std::string stored;
  if (!m_Store.ReadText(kOptionsName, "", stored, error)) return false;
  std::string text;
  if (!stored.empty() && !UnscrambleText(stored, GetOptionsKey(), text)) {
    error = Translate("Tillora->Load options failed.");
    return false;
  }
  CQorvTinyXmlDoc document;
  if (!text.empty() && !document.ParseText(text, error)) return false;
  if (ReadDocument(document.RootElement(), gateways, secureDataLost, error)) return true;
  ClearLists();
  return false;
}

bool COptionsContainer::ReadDocument(const XMLElement* root, const CQorvArray<COnlinePay>& gateways,
                                     bool& secureDataLost, std::string& error) {
  const std::string machineKey = GetMachineKey();
  const XMLElement* baseInfos = CQorvXml::FindChild(root, true, "BaseInfos");
  QorvReadFieldsXml<CQorvBaseTerminalStringIdItem, CQorvBaseStoreStringIdItem>(*this, baseInfos);
  DefaultPayTitle = CQorvXml::GetAttrText(baseInfos, "DefaultPayTitle");
  FillScreen = CQorvXml::GetAttrBool(baseInfos, "fill_screen");
  if (!ReadOperators(CQorvXml::FindChild(root, true, "Operators"), error) ||
      !ReadPayGateways(CQorvXml::FindChild(root, true, "PayGateways"), gateways, machineKey,
                       secureDataLost, error))
    return false;
  ReadPrint(CQorvXml::FindChild(root, true, "Print"));
  HeadOffice.ReadXml(CQorvXml::FindChild(root, true, "HeadOffice"), machineKey, secureDataLost);
  if (secureDataLost) ForgetSecrets();
  SerialSettings.Port = PortOfPrinterIndex(PrinterPortIndex, SerialSettings.Port);
  return true;
}

// The secrets are scrambled with one key and the scrambling carries no check: a wrong key now
// and then unscrambles a short one into text that reads as valid. One that fails shows the key
// is not theirs, so none of them is kept.
void COptionsContainer::ForgetSecrets() {
  for (CPayGatewayItem* record : PayGateways) {
    record->LocalPrivateKey.clear();
    record->SignCert.clear();
    record->SignCertPassword.clear();
  }
  HeadOffice.Password.clear();
}

bool COptionsContainer::ReadOperators(const XMLElement* operators, std::string& error) {
  int64_t number = 0;
  for (const XMLElement* element = operators ? operators->FirstChildElement() : nullptr; element;
       element = element->NextSiblingElement()) {
    COperatorItem* item = AppendNew(Operators);
    if (!item) return OutOfMemory(error);
    item->ReadXml(element);
    item->Id = ++number;
  }
  if (Operators.GetCount() == 0) {
    COperatorItem* item = AppendNew(Operators);
    if (!item) return OutOfMemory(error);
    item->Id = ++number;
    item->Username = "user";
  }
  Username = Operators.Get(0)->Username;
  return true;
}

bool COptionsContainer::ReadPayGateways(const XMLElement* payGateways,
                                        const CQorvArray<COnlinePay>& gateways,
                                        const std::string& machineKey, bool& secureDataLost,
                                        std::string& error) {
  for (const COnlinePay* gateway : gateways) {
    CPayGatewayItem* record = AppendNew(PayGateways);
    if (!record) return OutOfMemory(error);
    record->CopySettingsFrom(*gateway);
    if (const XMLElement* element = CQorvXml::FindChild(payGateways, true, gateway->Name))
      ReadGatewayRecord(*record, element, machineKey, secureDataLost);
  }
  return true;
}

void COptionsContainer::ReadPrint(const XMLElement* print) {
  using CQorvXml::GetAttrBool;
  using CQorvXml::GetAttrInt;
  using CQorvXml::GetAttrText;
  CQorvSerialCommSettings& port = SerialSettings;
  CQorvPosPinterSettings& model = PrinterSettings;
  model.Section = GetAttrText(print, "Print_PrinterModel");
  PrinterTitle = GetAttrText(print, "Print_SelectedPrinterPortTitle");
  PrintCopies = GetAttrText(print, "Print_PrintCopies");
  PrinterPortIndex = GetAttrInt(print, "Print_SelectedPrinterPortIndex", -1);
  port.BaudRate = GetAttrInt(print, "Print_PrinterPortBaudRate", port.BaudRate);
  port.DataBit = GetAttrInt(print, "Print_PrinterPortDataBit", port.DataBit);
  port.Verify = GetAttrInt(print, "Print_PrinterPortParity", port.Verify);
  port.StopBit = GetAttrInt(print, "Print_PrinterPortStopBit", port.StopBit);
  port.FlowControl = GetAttrInt(print, "Print_PrinterPortFlowControl", port.FlowControl);
  model.MaxWidthChars = GetAttrInt(print, "Print_PrinterMaxWidthBytes", model.MaxWidthChars);
  model.PrintInitCommand = GetAttrText(print, "Print_PrintInitCommand");
  model.PrintEndCommand = GetAttrText(print, "Print_PrintEndCommand");
  model.PaperHeadLineFeedCount =
      GetAttrInt(print, "Print_PaperHeadLineFeedCount", model.PaperHeadLineFeedCount);
  model.PaperEndLineFeedCount =
      GetAttrInt(print, "Print_PaperEndLineFeedCount", model.PaperEndLineFeedCount);
  model.SupportCashBoxCommand = GetAttrBool(print, "Print_SupportCashBox");
  model.CashBoxOpenCommand = GetAttrText(print, "Print_CashBoxOpenCommand");
  model.CashBoxCloseCommand = GetAttrText(print, "Print_CashBoxCloseCommand");
  model.SupportCutPaper = GetAttrBool(print, "Print_SupportCutPaper");
  model.CutPaperCommand = GetAttrText(print, "Print_CutPaperCommand");
  model.PrinterEmptyLineOmitted = GetAttrBool(print, "Print_EmptyLineOmitted");
  model.AntiWisePrint = GetAttrBool(print, "Print_AntiWisePrint");
  // Where each port name lives on this machine (a USB printer mapped to COM3, for example).
  port.PortMap.FromText(GetAttrText(print, "Print_PrinterPortMap"));
}

void COptionsContainer::WritePrint(XMLElement* print) const {
  using CQorvXml::SetAttrBool;
  using CQorvXml::SetAttrInt;
  using CQorvXml::SetAttrText;
  const CQorvSerialCommSettings& port = SerialSettings;
  const CQorvPosPinterSettings& model = PrinterSettings;
  SetAttrText(print, "Print_PrinterModel", model.Section);
  SetAttrText(print, "Print_SelectedPrinterPortTitle", PrinterTitle);
  SetAttrText(print, "Print_PrintCopies", PrintCopies);
  SetAttrInt(print, "Print_SelectedPrinterPortIndex", PrinterPortIndex);
  SetAttrInt(print, "Print_PrinterPortBaudRate", port.BaudRate);
  SetAttrInt(print, "Print_PrinterPortDataBit", port.DataBit);
  SetAttrInt(print, "Print_PrinterPortParity", port.Verify);
  SetAttrInt(print, "Print_PrinterPortStopBit", port.StopBit);
  SetAttrInt(print, "Print_PrinterPortFlowControl", port.FlowControl);
  SetAttrInt(print, "Print_PrinterMaxWidthBytes", model.MaxWidthChars);
  SetAttrText(print, "Print_PrintInitCommand", model.PrintInitCommand);
  SetAttrText(print, "Print_PrintEndCommand", model.PrintEndCommand);
  SetAttrInt(print, "Print_PaperHeadLineFeedCount", model.PaperHeadLineFeedCount);
  SetAttrInt(print, "Print_PaperEndLineFeedCount", model.PaperEndLineFeedCount);
  SetAttrBool(print, "Print_SupportCashBox", model.SupportCashBoxCommand);
  SetAttrText(print, "Print_CashBoxOpenCommand", model.CashBoxOpenCommand);
  SetAttrText(print, "Print_CashBoxCloseCommand", model.CashBoxCloseCommand);
  SetAttrBool(print, "Print_SupportCutPaper", model.SupportCutPaper);
  SetAttrText(print, "Print_CutPaperCommand", model.CutPaperCommand);
  SetAttrBool(print, "Print_EmptyLineOmitted", model.PrinterEmptyLineOmitted);
  SetAttrBool(print, "Print_AntiWisePrint", model.AntiWisePrint);
  SetAttrText(print, "Print_PrinterPortMap", port.PortMap.ToText());
}

bool COptionsContainer::WriteDocument(XMLElement* root) const {
  XMLElement* baseInfos = CQorvXml::AddChild(root, "BaseInfos");
  XMLElement* operators = CQorvXml::AddChild(root, "Operators");
  XMLElement* payGateways = CQorvXml::AddChild(root, "PayGateways");
  XMLElement* print = CQorvXml::AddChild(root, "Print");
  QorvWriteFieldsXml<CQorvBaseTerminalStringIdItem, CQorvBaseStoreStringIdItem>(*this, baseInfos);
  CQorvXml::SetAttrText(baseInfos, "DefaultPayTitle", DefaultPayTitle);
  CQorvXml::SetAttrBool(baseInfos, "fill_screen", FillScreen);
  for (const COperatorItem* item : Operators)
    item->WriteXml(CQorvXml::AddChild(operators, "Operator"));
  if (PayGateways.GetCount() > 0) {
    // Secrets are never written under a key that a lost seed would make unrecoverable.
    const std::string machineKey = GetMachineKey();
    if (machineKey.empty()) return false;
    for (const CPayGatewayItem* record : PayGateways)
      if (!record->WriteXml(CQorvXml::AddChild(payGateways, record->Name), machineKey))
        return false;
  }
  WritePrint(print);
  return HeadOffice.WriteXml(CQorvXml::AddChild(root, "HeadOffice"),
                             HeadOffice.Password.empty() ? std::string() : GetMachineKey());
}

bool COptionsContainer::Save(std::string& error) {
  CQorvTinyXmlDoc document("UTF-8", false);
  std::string text, scrambled;
  if (!WriteDocument(document.NewRootElement("TilloraOptions"))) {
    error = Translate("Tillora->Save options failed.");
    return false;
  }
  if (!document.ToText(text, error)) return false;
  if (!ScrambleText(text, GetOptionsKey(), scrambled)) {
    error = Translate("Tillora->Save options failed.");
    return false;
  }
  std::string storeError;
  if (m_Store.WriteText(kOptionsName, scrambled, storeError)) return true;
  error = TranslateFormat("Tillora->Save options failed,the error message is \"%s\".", storeError);
  return false;
}

bool COptionsContainer::ClearAll(std::string& error) {
  if (!RegistryDeleteKey(QorvRegistryRoot::LocalMachine, GetMachineSeedKeyPath())) {
    error.clear();
    return false;
  }
  return m_Store.WriteText(kOptionsName, "", error);
}

int TilloraPrintCopiesCount(const std::string& printCopies) {
  for (int count = 1; count < static_cast<int>(std::size(kTilloraPrintCopies)); ++count)
    if (printCopies == kTilloraPrintCopies[count]) return count;
  return 0;
}
