/*
 * Builds the till's gateway objects from the kTilloraGateways table and feeds them the stored
 * options. LoadGateways makes the objects first and applies the options second, because loading
 * takes the gateway list and the settings are copied into the objects standing in it. The current
 * gateway is remembered as a name and looked up in the list on demand, so the choice holds no
 * pointer that a rebuild would leave dangling.
 */
#include "pos/till/OnlinePayItemsContainer.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvlocale.h"

namespace {

void AppendLine(std::string& errors, const std::string& message) {
  if (!errors.empty()) errors += "\r\n";
  errors += message;
}

}  // namespace

COnlinePayItemsContainer::COnlinePayItemsContainer(COnlinePayFactory factory, CQorvIniDb& store)
    : Options(store), m_Factory(std::move(factory)) {}

COnlinePayItemsContainer::~COnlinePayItemsContainer() {
  Gateways.FreeAll();
}

// The old objects go first, so pointers handed out earlier by FindGateway, GetGateway or
// CurrentGateway are dead from here on. A kind the factory cannot make is skipped, and the list is
// then shorter than the table.
void COnlinePayItemsContainer::MakeGateways() {
  Gateways.FreeAll();
  for (const CTilloraGatewayKind& kind : kTilloraGateways) {
    std::unique_ptr<COnlinePay> gateway = m_Factory ? m_Factory(kind.Name) : nullptr;
    if (!gateway) continue;
    if (gateway->HttpClient) gateway->HttpClient->SetLogTraffic(false);
    gateway->IconFile = SkinsDir + kind.IconFile;
    gateway->ActiveIconFile = SkinsDir + kind.ActiveIconFile;
    gateway->Caption = Translate(kind.Caption);
    // Only a kind with a scene text overrides the gateway's own: Alipay gets "bar_code", while
    // Weixin and Unionpay have an empty text and keep theirs.
    if (*kind.Scene) gateway->Scene = kind.Scene;
    // The list takes ownership only when Add accepts the object; otherwise the unique_ptr still
    // holds it and deletes it at the end of the round.
    if (Gateways.Add(gateway.get())) gateway.release();
  }
}

std::string COnlinePayItemsContainer::LoadGateways() {
  SkinsDir = GetAppRootDir("skins", true);
  MakeGateways();
  std::string errors;
  const bool applied = ApplyOptions(false, errors);
  CurrentGatewayName.clear();
  for (const COnlinePay* gateway : Gateways) {
    if (gateway->IsConfigured()) {
      CurrentGatewayName = gateway->Name;
      break;
    }
  }
  // With no configured gateway the first in the list is taken, so the name stays empty only when
  // the list is empty.
  if (CurrentGatewayName.empty() && Gateways.GetCount() > 0)
    CurrentGatewayName = Gateways.Get(0)->Name;
  if (applied) errors.clear();
  return errors;
}

bool COnlinePayItemsContainer::ApplyOptions(bool lenient, std::string& errors) {
  errors.clear();
  bool failed = false;
  bool secureDataLost = false;
  std::string message;
  // A failed load or lost secure data is noted but does not return early: the loop below still
  // pushes whatever the options hold into each gateway.
  if (!Options.Load(Gateways, secureDataLost, message)) {
    AppendLine(errors, message);
    failed = true;
  } else if (secureDataLost) {
    AppendLine(errors, Translate("Tillora->Load secure data failed,maybe caused by change "
                                 "machine,please set it in options."));
    failed = true;
  }
  const COperatorItem* user = Options.FindOperator(Options.Username);
  for (COnlinePay* gateway : Gateways) {
    gateway->TerminalStringId = Options.TerminalStringId;
    gateway->StoreStringId = Options.StoreStringId;
    // When the options' user name matches no operator, the gateways keep the user name and
    // operator id they had.
    if (user) {
      gateway->Username = user->Username;
      gateway->OperatorStringId = user->OperatorStringId;
    }
    if (const CPayGatewayItem* record = Options.FindPayGateway(gateway->Name))
      gateway->CopySettingsFrom(*record);
    // Runs after the record is copied, since the copy may replace the settings the keys belong to.
    // One gateway's failure does not stop the others: two failures give two messages with CR LF
    // between them.
    if (!gateway->LoadKeys(lenient, message)) {
      AppendLine(errors, message);
      failed = true;
    }
  }
  return !failed;
}

COnlinePay* COnlinePayItemsContainer::FindGateway(std::string_view name) const {
  for (COnlinePay* gateway : Gateways)
    if (gateway->Name == name) return gateway;
  return nullptr;
}

COnlinePay* COnlinePayItemsContainer::GetGateway(int32_t index) const {
  return Gateways.Get(index);
}

COnlinePay* COnlinePayItemsContainer::CurrentGateway() const {
  return FindGateway(CurrentGatewayName);
}

bool COnlinePayItemsContainer::SelectGatewayByText(std::string_view text, bool& changed) {
  changed = false;
  for (const COnlinePay* gateway : Gateways) {
    if (!gateway->MatchesName(text)) continue;
    // Compared before the name is overwritten. With "Alipay" current, a text matching Weixin gives
    // changed = true; the same text again still returns true, but with changed = false.
    changed = CurrentGatewayName != gateway->Name;
    CurrentGatewayName = gateway->Name;
    return true;
  }
  return false;
}

std::vector<COnlinePayButtonItem> COnlinePayItemsContainer::GetGatewayButtons() const {
  std::vector<COnlinePayButtonItem> buttons;
  for (const COnlinePay* gateway : Gateways)
    buttons.push_back({gateway->IconFile, gateway->ActiveIconFile, gateway->Caption, "SelectPay",
                       gateway->Name, gateway->Name == CurrentGatewayName});
  return buttons;
}
