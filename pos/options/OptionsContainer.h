#pragma once

#include "data/Qorvinidb.h"
#include "data/fields/Qorvfields.h"
#include "foundation/Qorvarray.h"
#include "foundation/Qorvsystem.h"
#include "gateways/OnlinePay.h"
#include "gateways/PayGatewayItem.h"
#include "pos/headoffice/TilloraHeadOfficeOptions.h"
#include "printing/Qorvposprint.h"
#include "printing/Qorvserial.h"

#include <cstdint>
#include <string>
#include <string_view>

// One operator of the till. Copying copies all four fields.
// The stored names of the receipt copies, each at the index of its count.
inline constexpr const char* kTilloraPrintCopies[] = {"None", "OneCopy", "TwoCopies",
                                                      "ThreeCopies"};
// How many receipts a stored name asks for: 1 to 3, 0 for anything else.
int TilloraPrintCopiesCount(const std::string& printCopies);

class COperatorItem : public CQorvBaseIdItem,
                      public CQorvBaseUsernameItem,
                      public CQorvBasePasswordItem,
                      public CQorvBaseOperatorStringIdItem {
 public:
  virtual ~COperatorItem() = default;

  // "id", "username", "password" (the digest, as held), "operator_string_id".
  void WriteXml(tinyxml2::XMLElement* element) const;
  void ReadXml(const tinyxml2::XMLElement* element);
};

// Everything the cashier configures: the shop, the operators, one settings record per gateway
// and the receipt printer. Kept under the key "Options" of an INI database as one XML document
// scrambled with the options key (OptionsKeys.h); inside it the gateways' three secrets are
// scrambled again with the machine key, so a copied database does not disclose them.
//
// The document (UTF-8, values as attributes, flags "true"/"false"):
//   <TilloraOptions>
//     <BaseInfos terminal_string_id store_string_id DefaultPayTitle fill_screen/>
//     <Operators><Operator id username password operator_string_id/>...</Operators>
//     <PayGateways><Alipay .../> one element per record, named by the gateway</PayGateways>
//     <Print Print_PrinterModel ... Print_AntiWisePrint Print_PrinterPortMap/>
//     <HeadOffice host port database user sslmode sslrootcert password/>
//   </TilloraOptions>
// The "Print" attributes are listed in OptionsContainer.cpp in the order written.
//
// Used on the user-interface thread only.
class COptionsContainer : public CQorvBaseUsernameItem,
                          public CQorvBaseTerminalStringIdItem,
                          public CQorvBaseStoreStringIdItem,
                          public CQorvBasePrinterTitleItem {
 public:
  // Printer list indexes: 0 LPT1, 1 LPT2, 2 to 17 COM1 to COM16, from 18 the system printers.
  static constexpr int32_t kLastPortIndex = 17;

  explicit COptionsContainer(CQorvIniDb& store, const IQorvClock& clock = QorvSystemClock());
  virtual ~COptionsContainer();
  COptionsContainer(const COptionsContainer&) = delete;
  COptionsContainer& operator=(const COptionsContainer&) = delete;

  // Replaces the whole content from the store. `gateways` are the live gateway objects: each
  // gets one settings record, made from the gateway and then read from its stored element
  // (stored elements of other gateways are ignored). `secureDataLost` is set when a stored
  // secret cannot be deciphered on this machine (the field is then empty; the load succeeds).
  // False with "Load options failed." when the document cannot be deciphered, with the
  // parser's or the store's message otherwise; the lists are then empty.
  bool Load(const CQorvArray<COnlinePay>& gateways, bool& secureDataLost, std::string& error);
  // Writes the whole content; on failure nothing is written and the stored options stay.
  bool Save(std::string& error);
  // Forgets the machine seed and stores empty options. The content in memory stays; secrets
  // saved before can no longer be deciphered. False with an empty message when the seed
  // cannot be deleted.
  bool ClearAll(std::string& error);
  // Destroys all operators and gateway records.
  void ClearLists();
  // Exact, case-sensitive matches; null when none.
  COperatorItem* FindOperator(std::string_view username) const;
  CPayGatewayItem* FindPayGateway(std::string_view name) const;
  // 32 lower-case hex digits; empty when no machine seed can be kept.
  std::string GetMachineKey() const;

  // The port of SerialSettings that a printer list index selects: 16 and 17 for LPT1 and LPT2,
  // 0 to 15 for COM1 to COM16; any other index keeps `port`.
  static int PortOfPrinterIndex(int32_t index, int port);
  // True when the printer is on a port (index 0 to 17), not a system printer.
  bool UsesPrinterPort() const {
    return PrinterPortIndex >= 0 && PrinterPortIndex <= kLastPortIndex;
  }

  std::string DefaultPayTitle;
  // The main window fills the screen, scaled, from the next start.
  bool FillScreen = false;
  // "OneCopy", "TwoCopies" or "ThreeCopies" (kTilloraPrintCopies); anything else prints nothing.
  std::string PrintCopies;
  int32_t PrinterPortIndex = -1;
  CQorvOwningArray<COperatorItem> Operators;
  CQorvOwningArray<CPayGatewayItem> PayGateways;
  CQorvSerialCommSettings SerialSettings;
  CQorvPosPinterSettings PrinterSettings;
  CTilloraHeadOfficeOptions HeadOffice;

 private:
  bool ReadDocument(const tinyxml2::XMLElement* root, const CQorvArray<COnlinePay>& gateways,
                    bool& secureDataLost, std::string& error);
  void ForgetSecrets();
  bool ReadOperators(const tinyxml2::XMLElement* operators, std::string& error);
  bool ReadPayGateways(const tinyxml2::XMLElement* payGateways,
                       const CQorvArray<COnlinePay>& gateways, const std::string& machineKey,
                       bool& secureDataLost, std::string& error);
  void ReadPrint(const tinyxml2::XMLElement* print);
  bool WriteDocument(tinyxml2::XMLElement* root) const;
  void WritePrint(tinyxml2::XMLElement* print) const;

  CQorvIniDb& m_Store;
  const IQorvClock& m_Clock;
};
