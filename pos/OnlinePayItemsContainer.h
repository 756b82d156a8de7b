#pragma once

#include "data/Qorvinidb.h"
#include "foundation/Qorvarray.h"
#include "gateways/OnlinePay.h"
#include "pos/OptionsContainer.h"
#include "pos/TilloraGateways.h"
#include "pos/TilloraReceiptPreview.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One button of the gateway bar.
struct COnlinePayButtonItem {
  std::string IconFile;
  std::string ActiveIconFile;
  std::string Caption;
  std::string CommandName;  // "SelectPay"
  std::string Tag;          // the gateway name
  bool Selected = false;    // the current gateway's button
};

// The list of gateway objects of the running till: it makes them (through the factory, in the
// order of kTilloraGateways), gives them their pictures and captions, pushes the live
// options into them, and remembers the current one. It owns the live options and every gateway;
// LoadGateways destroys and rebuilds them, so callers keep no gateway pointer across it.
// Used on the user-interface thread only.
class COnlinePayItemsContainer {
 public:
  explicit COnlinePayItemsContainer(COnlinePayFactory factory, CQorvIniDb& store = QorvIniDb());
  virtual ~COnlinePayItemsContainer();
  COnlinePayItemsContainer(const COnlinePayItemsContainer&) = delete;
  COnlinePayItemsContainer& operator=(const COnlinePayItemsContainer&) = delete;

  // Rebuilds every gateway, applies the options (strict), makes the first configured gateway
  // current (else the first one), and hands any failure messages to ShowError.
  void LoadGateways();
  // Loads the options from storage and pushes them and the keys into every gateway; true when
  // nothing failed, else `errors` holds one message per failure joined by CR LF. The gateways
  // keep whatever could be applied.
  bool ApplyOptions(bool lenient, std::string& errors);
  COnlinePay* FindGateway(std::string_view name) const;
  COnlinePay* GetGateway(int32_t index) const;
  // The first gateway, in list order, whose MatchesName(text) is true becomes current;
  // `changed` tells whether the current name changed. False when none matches.
  bool SelectGatewayByText(std::string_view text, bool& changed);
  // One button per gateway in list order.
  std::vector<COnlinePayButtonItem> GetGatewayButtons() const;
  // Hands GetGatewayButtons to FillButtonBar, which the window sets.
  void FillGatewayButtons(int markMode) const;

  // Filled by the windows: the bar of gateway buttons (cleared and refilled with the buttons,
  // `markMode` choosing how the selected one is marked) and the error message box.
  std::function<void(const std::vector<COnlinePayButtonItem>& buttons, int markMode)> FillButtonBar;
  std::function<void(const std::string& message)> ShowError;

  std::string SkinsDir;
  // A training till: receipts say they are no payment.
  bool Training = false;
  // Where receipts go when the options name no printer; none: printing fails as it would.
  CTilloraReceiptPreview* ReceiptPreview = nullptr;
  CQorvOwningArray<COnlinePay> Gateways;
  std::string CurrentGatewayName;
  COptionsContainer Options;

 private:
  void MakeGateways();

  COnlinePayFactory m_Factory;
};
