#include "pos/windows/trade/PaymentRecovery.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvlog.h"
#include "pos/bills/TilloraReceipts.h"
#include "pos/till/TilloraTill.h"
#include "pos/trade/TilloraRecovery.h"
#include "pos/trade/TilloraTrade.h"
#include "pos/windows/trade/FormPayFinishPrompt.h"
#include "ui/forms/Qorvformbase.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace {

void ResumeWaiting(TQorvFormBase& owner, CTilloraTill& till, const CTilloraJournalEntry& entry) {
  COnlinePay* gateway = till.Gateways().FindGateway(entry.GatewayName);
  // One result at a time: another waiting payment is taken up by a later run.
  if (!gateway || owner.findChild<TFormPayFinishPrompt*>()) return;
  auto trade = std::make_shared<CTilloraTrade>(till, *gateway);
  trade->Resume(entry);
  ShowPayResult(owner.Context(), &owner, trade, {});
}

void PrintReceipts(TQorvFormBase& owner, CTilloraTill& till,
                   const std::vector<std::string>& sheetNos) {
  const QPointer<TQorvFormBase> self(&owner);
  owner.RunInBackground(
      "",
      [&till, sheetNos] {
        std::vector<std::string> errors;
        for (const std::string& sheetNo : sheetNos) {
          std::string error;
          if (!PrintSheetReceipt(till, sheetNo, error)) errors.push_back(error);
        }
        return errors;
      },
      [self](const std::vector<std::string>& errors) {
        for (const std::string& error : errors) {
          QorvLog().Write(error);
          if (self) self->Dialogs().ShowErrorBox(self, error);
        }
      });
}

void OfferReceipts(TQorvFormBase& owner, CTilloraTill& till,
                   const std::vector<std::string>& sheetNos) {
  std::string list;
  for (const std::string& sheetNo : sheetNos) list += (list.empty() ? "" : ", ") + sheetNo;
  const QPointer<TQorvFormBase> self(&owner);
  owner.Dialogs().ShowMsgBox(
      &owner,
      TranslateFormat(
          "Tillora->These payments were found paid and recorded: %s. Print their receipts?", list),
      kQorvMbConfirmation | kQorvMbYesNo,
      [self, &till, sheetNos](int answer) {
        if (self && answer == kQorvMrYes) PrintReceipts(*self, till, sheetNos);
      },
      kQorvMrYes);
}

}  // namespace

void RecoverPayments(TQorvFormBase& owner, CTilloraTill& till) {
  auto recovery = std::make_shared<CTilloraRecovery>(till);
  if (!recovery->IsNeeded()) return;
  const QPointer<TQorvFormBase> self(&owner);
  owner.RunInBackground(
      "",
      [recovery] {
        std::vector<std::string> notices;
        recovery->Run(notices);
        return notices;
      },
      [self, &till, recovery](const std::vector<std::string>& notices) {
        if (!self) return;
        for (const std::string& notice : notices) self->Dialogs().ShowInfoBox(self, notice);
        if (!recovery->StillWaiting().empty())
          ResumeWaiting(*self, till, recovery->StillWaiting().front());
        if (!recovery->RecoveredPaid().empty())
          OfferReceipts(*self, till, recovery->RecoveredPaid());
      });
}
