#pragma once

#include "gateways/OnlinePay.h"
#include "ui/controls/Qorvbuttons.h"
#include "ui/controls/Qorvlabelededit.h"
#include "ui/forms/Qorvformbasedialog.h"

#include <functional>
#include <memory>
#include <string>

class CQorvImageEx;
class QLabel;

// The barcode dialog: what is about to be charged, and the payment code from a scanner or
// typed on its keypad. OK (or Enter) with a code calls the confirmation with it and closes;
// without one it says so and stays; Tab after a code is Enter too, and the LF of a scanner's CR LF
// is dropped. Esc closes without a trade.
class TFormPayConfirm : public TQorvFormBaseDialog {
  Q_OBJECT

 public:
  using CConfirm = std::function<void(const std::string& code)>;

  TFormPayConfirm(CQorvFormContext& context, QWidget* owner, const COnlinePay& gateway,
                  CConfirm confirm);
  ~TFormPayConfirm() override;

  CQorvLabeledEditWithClearAndButton& GetCodeEdit() const { return *m_Code; }
  bool ValidateInput() override;
  bool CreateButtons() override;

 protected:
  bool HandleKeyDown(QKeyEvent& event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void BeforeShow() override;
  void ArrangeControls() override;

 private:
  void ShowTrade(const COnlinePay& gateway);

  CConfirm m_Confirm;
  CQorvImageEx* m_Logo;
  CQorvLabeledEditWithClearAndButton* m_Code;
  QWidget* m_LayoutKeyboard;
  std::unique_ptr<CQorvButtons> m_Keypad;
};

// Shows the barcode dialog over `owner` with the trade in hand of the gateway.
void ShowPayConfirm(CQorvFormContext& context, QWidget* owner, const COnlinePay& gateway,
                    const std::string& caption, TFormPayConfirm::CConfirm confirm,
                    const std::string& initialCode, const std::string& editLabel);
