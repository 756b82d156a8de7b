#pragma once

#include "pos/refund/TilloraRefund.h"
#include "ui/controls/Qorvbuttons.h"
#include "ui/forms/Qorvformbasedialog.h"

#include <functional>
#include <memory>
#include <string>

class CQorvLabeledEdit;
class CQorvLabeledEditWithClearAndButton;
class CQorvLabeledText;

// The refund dialog: the paid trade as the gateway knows it, the reason, the refund's own
// sheet number and the amount typed on a keypad. OK (or Enter) sends the refund off the
// user-interface thread and closes once it went through; a refused or failed refund keeps the
// dialog with what was typed, the refund number included (sent again, it cannot refund twice).
class TFormRefund : public TQorvFormBaseDialog {
  Q_OBJECT

 public:
  // Called after a refund with its sheet number and amount.
  using CRefunded = std::function<void(const std::string& refundSheetNo, double amount)>;

  TFormRefund(CQorvFormContext& context, QWidget* owner, std::shared_ptr<CTilloraRefund> refund,
              const std::string& reason, CRefunded refunded);
  ~TFormRefund() override;

  bool ValidateInput() override;
  bool CreateButtons() override;

 protected:
  void BeforeShow() override;

 private:
  void MakeLayout();
  void ShowTrade();
  void AmountChanged();
  void Finished(ETilloraRefundResult result, const std::string& message,
                const std::vector<std::string>& notes);

  std::shared_ptr<CTilloraRefund> m_Refund;
  CRefunded m_Refunded;
  CQorvLabeledEdit* m_Reason;
  CQorvLabeledEditWithClearAndButton* m_RefundSheetNo;
  CQorvLabeledEditWithClearAndButton* m_Amount;
  QWidget* m_LayoutKeyboard;
  std::unique_ptr<CQorvButtons> m_Keypad;
  bool m_Done = false;
};

// Asks the gateway for the trade of `sheetNo` off the user-interface thread (`owner` shows its
// processing overlay meanwhile), then opens the refund dialog over `owner`, or shows why not.
void ShowRefund(TQorvFormBase& owner, CTilloraTill& till, COnlinePay& gateway,
                const std::string& sheetNo, TFormRefund::CRefunded refunded,
                const std::string& reason);
