#pragma once

#include "data/Qorvinidb.h"
#include "foundation/Qorvarray.h"
#include "gateways/OnlinePay.h"
#include "pos/bills/TilloraReceiptPreview.h"
#include "pos/options/OptionsContainer.h"
#include "pos/till/TilloraGateways.h"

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
  COnlinePayItemsContainer(COnlinePayFactory factory, CQorvIniDb& store);
  virtual ~COnlinePayItemsContainer();
  COnlinePayItemsContainer(const COnlinePayItemsContainer&) = delete;
  COnlinePayItemsContainer& operator=(const COnlinePayItemsContainer&) = delete;

  // Rebuilds every gateway, applies the options (strict) and makes the first configured gateway
  // current (else the first one). Returns the failure messages joined by CR LF; empty when
  // nothing failed.
  std::string LoadGateways();
  // Loads the options from storage and pushes them and the keys into every gateway; true when
  // nothing failed, else `errors` holds one message per failure joined by CR LF. The gateways
  // keep whatever could be applied.
  bool ApplyOptions(bool lenient, std::string& errors);
  COnlinePay* FindGateway(std::string_view name) const;
  COnlinePay* GetGateway(int32_t index) const;
  // The gateway named CurrentGatewayName; none when no gateway is current.
  COnlinePay* CurrentGateway() const;
  // The first gateway, in list order, whose MatchesName(text) is true becomes current;
  // `changed` tells whether the current name changed. False when none matches.
  bool SelectGatewayByText(std::string_view text, bool& changed);
  // One button per gateway in list order.
  std::vector<COnlinePayButtonItem> GetGatewayButtons() const;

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
