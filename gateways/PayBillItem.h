#pragma once

#include "data/fields/Qorvfields.h"

#include <string>

// Trade-state bits of a bill's Attributes.
enum ETradeStateBit : int {
  kTradeStatePending = 0,
  kTradeStateRefund = 1,
  kTradeStateBalance = 2,
  kTradeStateCancelled = 3,
  kTradeStatePaid = 4,
  // Recorded from the gateway's statement by reconciliation, not by a trade of this till.
  kTradeStateFromStatement = 5,
};

// One bill row, whatever gateway it came from: a trade or refund of the local record, or a row
// of a gateway's statement.
class CPayBillItem : public CQorvBaseIdItem,
                     public CQorvBaseGatewayNameItem,
                     public CQorvBaseMerchantStringIdItem,
                     public CQorvBaseSubjectItem,
                     public CQorvBaseCustomerNameItem,
                     public CQorvBaseOpenStringIdItem,
                     public CQorvBaseSheetNoItem,
                     public CQorvBaseOnlineTradeNoItem,
                     public CQorvBaseCreatedItem,
                     public CQorvBaseTradeTimeItem,
                     public CQorvBaseTotalItem,
                     public CQorvBasePaymentItem,
                     public CQorvBaseDiscountItem,
                     public CQorvBaseVoucherPaymentItem,
                     public CQorvBaseScorePaymentItem,
                     public CQorvBaseIncomeItem,
                     public CQorvBaseOutgoItem,
                     public CQorvBaseRemainItem,
                     public CQorvBaseUsernameItem,
                     public CQorvBaseRealnameItem,
                     public CQorvBaseTerminalStringIdItem,
                     public CQorvBaseStoreStringIdItem,
                     public CQorvBaseAttributesItem,
                     public CQorvBaseRemarkItem {
 public:
  virtual ~CPayBillItem() = default;
};

// The translated text of the first state bit found in the order refund, paid, cancelled,
// pending; empty when none is set.
std::string GetTradeStateText(const CPayBillItem& bill);
