#pragma once

#include "data/Qorvinidb.h"
#include "gateways/OnlinePay.h"
#include "pos/till/OnlinePayItemsContainer.h"
#include "tests/gateways/RefusingGateway.h"
#include "tests/support/TestSupport.h"

#include <cstdint>
#include <string>

// A gateway for tests: it answers every operation with a refusal, except QueryOrder, which
// reports the order paid and keeps the order time it was given. It counts as configured once
// it has a merchant id.
class CTestGateway final : public CRefusingGateway {
 public:
  CTestGateway(const std::string& name, const std::string& chineseName, int32_t keyType);

  bool IsConfigured() const override { return !MerchantStringId.empty(); }
  bool QueryOrder(const std::string& sheetNo, CQorvKeyValueContainer& response, std::string& error,
                  int32_t& tradeState, double orderTime) override;
  void FillBillFromQuery(const CQorvKeyValueContainer& response, CPayBillItem& bill) override;

  double LastOrderTime = -1;
};

// Test gateways named like the real ones, with their key types and Chinese names; each starts
// with its own merchant id "<name>-own" unless `configured` is false, and with its transport
// log on (the list must switch it off).
COnlinePayFactory TestGatewayFactory(bool configured = false);

// A private per-machine store and the till's database file (at its schema version), both in one
// temporary folder, for the life of the object.
class CPosTestPlace {
 public:
  CPosTestPlace();
  ~CPosTestPlace();
  CPosTestPlace(const CPosTestPlace&) = delete;
  CPosTestPlace& operator=(const CPosTestPlace&) = delete;

  const CTempDir& Dir() const { return m_Dir; }
  CQorvIniDb& Store() { return m_Store; }
  // The stored "Options" value.
  std::string StoredOptions();
  // Stores `xml` as the options document, scrambled with the options key.
  void StoreOptionsDocument(const std::string& xml);
  // Points the per-machine store at another file: another machine's seed.
  void MoveToAnotherMachine();

 private:
  CTempDir m_Dir;
  CQorvIniDb m_Store;
  int m_Machine = 0;
};
