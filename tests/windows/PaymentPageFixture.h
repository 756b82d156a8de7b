#pragma once

#include "pos/windows/main/FormTilloraMain.h"
#include "pos/windows/trade/FormPayConfirm.h"
#include "pos/windows/trade/FormPayFinishPrompt.h"
#include "tests/gatewaysim/SimulatorTestSetup.h"
#include "tests/support/WindowTest.h"
#include "tests/windows/SimulatedTill.h"
#include "ui/controls/Qorvlabelededit.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>

// The main window over a till whose gateways are the simulator's merchants. `beforeWindow` runs
// on the till before the window is made.
class CPaymentPageTest : public CWindowTest {
 protected:
  explicit CPaymentPageTest(const SGatewaysimFaults& faults = {},
                            const std::function<void(CPaymentPageTest&)>& beforeWindow = {}) {
    m_Clock.SetNow(SimulatorTestNow());
    m_Simulated = std::make_unique<CSimulatedTill>(m_Clock, faults);
    if (beforeWindow) beforeWindow(*this);
    m_Window = new TFormTilloraMain_Single_Instance(m_Context, m_Simulated->Till());
    m_Context.MainWindow = m_Window;
    ShowActive(m_Window);
  }
  ~CPaymentPageTest() override {
    if (m_Window) {
      m_Window->CloseConfirmed = true;
      m_Window->close();
      WaitFreed(m_Window);
    }
  }

  CQorvLabeledEditWithClearAndButton* Edit(const char* name) const {
    return Find<CQorvLabeledEditWithClearAndButton>(m_Window, name);
  }
  std::string Label(const char* name) const {
    return Find<QLabel>(m_Window, name)->text().toStdString();
  }
  // Taps the keypad key with this caption.
  void TapKey(const QString& caption) {
    for (QPushButton* key : Find<QWidget>(m_Window, "LayoutKeyboard")->findChildren<QPushButton*>())
      if (key->text() == caption && key->isVisible()) return Tap(key);
    ADD_FAILURE() << "no key " << caption.toStdString();
  }
  void TypeOnKeypad(const std::string& keys) {
    for (const char key : keys) TapKey(QString(QChar(key)));
  }
  QColor AmountColor() const {
    return Edit("EditAmount")->GetEdit()->palette().color(QPalette::Text);
  }
  // Gathers the page's amount with a payment code whose last digit chooses the outcome, and
  // waits until the result dialog no longer talks to the gateway.
  TFormPayFinishPrompt* GatherAndPay(int digit) {
    Tap(Edit("EditAmount")->GetSelectButton());
    TFormPayConfirm* confirm = OpenDialog<TFormPayConfirm>();
    if (!confirm) return nullptr;
    QTest::keyClicks(confirm->GetCodeEdit().GetEdit(), QString::fromStdString(PaymentCode(digit)));
    m_Clock.SetNow(m_Clock.Now() + 2.0 / 86400);
    Press(confirm, Qt::Key_Return);
    TFormPayFinishPrompt* result = OpenDialog<TFormPayFinishPrompt>();
    if (result) WaitUntil([&] { return !result->IsRunningInBackground(); });
    return result;
  }
  template <class T>
  T* OpenDialog() const {
    T* dialog = nullptr;
    WaitUntil([&] {
      dialog = m_Window->findChild<T*>();
      return dialog && dialog->isVisible();
    });
    return dialog;
  }

  CQorvManualClock m_Clock;
  std::unique_ptr<CSimulatedTill> m_Simulated;
  QPointer<TFormTilloraMain_Single_Instance> m_Window;
};
