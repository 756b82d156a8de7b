#pragma once

#include "foundation/Qorvarray.h"
#include "gateways/OnlinePay.h"
#include "gateways/PayBillItem.h"
#include "gateways/PayStatement.h"
#include "pos/reconcile/TilloraReconciliation.h"
#include "pos/till/TilloraTill.h"

#include <string>

// One gateway's day reconciled: its statement downloaded, the till's bills of the day read and
// the two compared; and the two actions a mismatch offers, each run only when asked and
// logged. Nothing else changes the bill store. Run and the actions block on the network and
// the database and belong on a worker thread; one thread at a time uses an object. Qt-free.
class CTilloraReconcileDay {
 public:
  CTilloraReconcileDay(CTilloraTill& till, COnlinePay& gateway)
      : m_Till(till), m_Gateway(gateway) {}

  // Reconciles the day that starts at `day` (a date without time), with the next day's
  // statement once that day is over. False, with nothing reconciled, while the day is not over
  // or when the statement or the bills cannot be read.
  bool Run(double day, std::string& error);
  // The last Run's result; its rows point into this object.
  const STilloraReconcileResult& Result() const { return m_Result; }
  const CPayStatement& Statement() const { return m_Statement; }

  // Records a missing_locally row's trade from its statement row: a paid bill marked with
  // kTradeStateFromStatement. False for another row, or when its sheet number is empty or
  // recorded already.
  bool RecordFromStatement(const STilloraReconcileRow& row, std::string& error);
  // Settles a state_differs row whose bill waits by a fresh query of its order: the bill is
  // marked paid or cancelled as the gateway answers. False for a cancelled bill, which is left
  // as it is, and while the gateway still waits.
  bool SettleByQuery(const STilloraReconcileRow& row, std::string& error);

 private:
  CTilloraTill& m_Till;
  COnlinePay& m_Gateway;
  double m_Day = 0;
  CQorvOwningArray<CPayBillItem> m_Local;
  CPayStatement m_Statement;
  CPayStatement m_NextDay;
  STilloraReconcileResult m_Result;
};
