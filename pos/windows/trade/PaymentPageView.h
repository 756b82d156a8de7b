#pragma once

#include "pos/trade/TilloraPaymentPage.h"
#include "pos/trade/TilloraScanDetector.h"
#include "ui/controls/Qorvbuttons.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CQorvLabeledEdit;
class CTilloraTrade;
class TQorvFormBase;
class CQorvLabeledEditWithClearAndButton;
class CQorvLabeledListBox;
class QLabel;

// The payment page of the main window: the goods list, the subject, sheet-number and amount
// edits, the keypad that types into whichever of them has the focus, and the totals. It shows
// what the page model (CTilloraPaymentPage) computes and runs the trade the cashier starts:
// the checks, the barcode dialog, the payment off the user-interface thread through its owner
// and the result dialog, answering the caller of the trade when it closes. It tells the window
// when the cashier steps through the gateways or presses a command key.
class CTilloraPaymentPageView : public QWidget {
  Q_OBJECT

 public:
  CTilloraPaymentPageView(CTilloraTill& till, TQorvFormBase& owner, const std::string& skinsDir,
                          QWidget* parent);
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
  // The clock passed midnight: a sheet number the page made gives way to one of the new day;
  // one typed in or a caller's stays.
  void NewDay();
  // The goods of the model with their total in the amount edit.
  void ShowGoods();
  // The caller's goods, subject and sheet number, with the totals of caller mode.
  void ShowCallerRequest(const std::string& subject, const std::string& sheetNo);
  // A caller's request that could not be taken: the amount edit is where the cashier sees why.
  void ShowRequestError(const std::string& message);
  // Caller mode with the request's goods, the till brought forward (OnBringToFront).
  void TakeCallerRequest(const CTilloraCallerRequest& request);

  // The checks before gathering, the trade put into the current gateway, then the barcode
  // dialog whose code pays.
  void StartGathering();
  // The refund dialog for the sheet number in its edit.
  void StartRefund();
  // Back to normal mode with a fresh page: the caller's trade is given up.
  void Discard();

  // The caller's account made another gateway current.
  std::function<void()> OnCallerGateway;
  std::function<void()> OnBringToFront;
  // A caller's trade closed and its result went to the caller.
  std::function<void()> OnCallerServed;
  std::function<void(const std::string& refundSheetNo, double amount)> OnRefunded;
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
  // Enter or Tab in the amount edit; true when the key was taken.
  bool EndingKey(bool tab, uint64_t ms);
  void Pay(const std::string& code);
  void PaymentClosed(const CTilloraTrade& trade, const std::string& openId);
  void ResetForNextTrade();

  CTilloraTill& m_Till;
  TQorvFormBase& m_Owner;
  CTilloraPaymentPage m_Model;
  // The caller of the trade under way, fixed when gathering starts.
  CTilloraCaller m_TradeCaller;
  CTilloraScanDetector m_Scan;
  const std::string m_SkinsDir;
  std::string m_MadeSheetNo;  // the last sheet number the page made
  CQorvLabeledListBox* m_Goods;
  CQorvLabeledEdit* m_Subject;
  CQorvLabeledEditWithClearAndButton* m_SheetNo;
  CQorvLabeledEditWithClearAndButton* m_Amount;
  QWidget* m_LayoutKeyboard;
  std::unique_ptr<CQorvButtons> m_Keypad;
};
