#pragma once

#include "pos/TilloraPaymentPage.h"
#include "ui/controls/Qorvbuttons.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CQorvLabeledEdit;
class CQorvLabeledEditWithClearAndButton;
class CQorvLabeledListBox;
class QLabel;

// The payment page of the main window: the goods list, the subject, sheet-number and amount
// edits, the keypad that types into whichever of them has the focus, and the totals. It shows
// what the page model (CTilloraPaymentPage) computes and tells the window when the cashier
// starts gathering, steps through the gateways or presses a command key.
class CTilloraPaymentPageView : public QWidget {
  Q_OBJECT

 public:
  CTilloraPaymentPageView(CTilloraTill& till, const std::string& skinsDir, QWidget* parent);
  ~CTilloraPaymentPageView() override;

  // Builds the keypad and gives every control its text in the current language.
  void Localize();
  // Normal mode on; the amount edit gets the focus with its text selected.
  void SetNormalMode();
  // In normal mode only: one online-consume product, the default subject, an empty amount and
  // a new sheet number.
  void Reset();
  // The amount button's caption for the current gateway (none: "Start Gathering").
  void ShowGateway(const COnlinePay* gateway);
  void FocusAmount();
  void PutCaretAtAmountEnd();

  CTilloraPaymentPage& Model() { return m_Model; }
  std::string GetSubject() const;
  std::string GetSheetNo() const;
  std::string GetAmountText() const;

  // A new sheet number for the next trade.
  void RenewSheetNo();
  // The goods of the model with their total in the amount edit.
  void ShowGoods();
  // The caller's goods, subject and sheet number, with the totals of caller mode.
  void ShowCallerRequest(const std::string& subject, const std::string& sheetNo);
  // A caller's request that could not be taken: the amount edit is where the cashier sees why.
  void ShowRequestError(const std::string& message);

  std::function<void()> OnStartGathering;
  // The refund button of the sheet-number edit.
  std::function<void()> OnRefund;
  // -1 the previous gateway, 1 the next.
  std::function<void(int step)> OnStepGateway;
  // A key that is no typing key ("DiscardPayment").
  std::function<void(CQorvButtonBase& button)> OnCommand;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MakeControls();
  void MakeKeypad();
  void RefreshGoods(bool setAmount);
  void AmountChanged();
  void UpdateTotalsVisibility();

  CTilloraPaymentPage m_Model;
  const std::string m_SkinsDir;
  CQorvLabeledListBox* m_Goods;
  CQorvLabeledEdit* m_Subject;
  CQorvLabeledEditWithClearAndButton* m_SheetNo;
  CQorvLabeledEditWithClearAndButton* m_Amount;
  QWidget* m_LayoutKeyboard;
  std::unique_ptr<CQorvButtons> m_Keypad;
};
