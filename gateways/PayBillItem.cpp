#include "gateways/PayBillItem.h"

#include "foundation/Qorvlocale.h"

std::string GetTradeStateText(const CPayBillItem& bill) {
  static const struct {
    int bit;
    const char* key;
  } kStates[] = {{kTradeStateRefund, "Tillora->Refund Success"},
                 {kTradeStatePaid, "Tillora->Payed"},
                 {kTradeStateCancelled, "Tillora->Cancelled"},
                 {kTradeStatePending, "Tillora->Pending"}};
  for (const auto& state : kStates)
    if (bill.HasAttribute(state.bit)) return Translate(state.key);
  return {};
}
