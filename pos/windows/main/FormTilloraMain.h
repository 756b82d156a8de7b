#pragma once

#include "foundation/platform/Qorvlocalchannel.h"
#include "pos/TilloraTill.h"
#include "pos/windows/main/PaymentPageView.h"
#include "ui/controls/Qorvbuttons.h"
#include "ui/forms/Qorvformbase.h"

#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class CQorvImage;
class CQorvUrlLinkLabel;
class QLabel;

// The till's main window: the page buttons, the gateway bar, the payment page (where a trade
// starts: checks, barcode dialog, payment off the user-interface thread, result dialog) and
// the bill pages, and the status strip with the clock and links. It is handed the till; when
// the till could not open, it shows why and closes as soon as it is shown, which ends the
// program. It answers the window commands of other instances and keeps caller requests for the
// payment page.
class TFormTilloraMain_Single_Instance : public TQorvFormBase {
  Q_OBJECT

 public:
  TFormTilloraMain_Single_Instance(CQorvFormContext& context, CTilloraTill& till);
  ~TFormTilloraMain_Single_Instance() override;

  // Handles one message of the local channel; 0 when accepted.
  int32_t HandleMessage(const std::string& text);
  const std::vector<std::string>& PendingRequests() const { return m_PendingRequests; }

 protected:
  void ArrangeControls() override;
  void showEvent(QShowEvent* event) override;

 private:
  void MakeControls();
  void MakePageButtons();
  void FillGatewayButtons(const std::vector<COnlinePayButtonItem>& items, int markMode);
  void ButtonClicked(CQorvButtonBase& button, int kind);
  void SelectGateway(CQorvButtonBase& button);
  void StepGateway(int step);
  void StartGathering();
  // The barcode dialog's confirmation: the payment request, then its result.
  void Pay(const std::string& code);
  void PaymentClosed(const std::string& openId);
  void StartRefund();
  void Refunded(const std::string& refundSheetNo, double amount);
  void ResetPaymentPage();
  void ShowPage(const char* command, bool billPage);
  void ShowTime();
  void FirstShow();
  void ChooseLanguage();
  // Gives the window's texts, gateways and bars the language now chosen.
  void Relocalize();
  void ShowTitle();

  CTilloraTill& m_Till;
  const std::string m_SkinsDir;
  CQorvImage* m_ImageBg;
  QWidget* m_LayoutBg;
  QWidget* m_LayoutButtons;
  QWidget* m_LayoutPayButtons;
  CQorvImage* m_ImagePaysBg;
  CTilloraPaymentPageView* m_PayPage;
  QWidget* m_LayoutBillMain;
  QWidget* m_LayoutStatus;
  QLabel* m_LabelAppName;
  QLabel* m_LabelDateTime;
  CQorvUrlLinkLabel* m_LiveUpdateLink;
  CQorvUrlLinkLabel* m_WebSiteLink;
  QTimer m_TimerRefreshTime;
  std::unique_ptr<CQorvButtons> m_PageButtons;
  std::unique_ptr<CQorvButtons> m_PayButtons;
  bool m_OnlineBill = true;
  bool m_BillPage = false;
  CQorvProcessEvent m_RelocalizeEvent;
  bool m_Shown = false;
  QorvPlatform::CQorvChannelListener m_Channel;
  std::vector<std::string> m_PendingRequests;
};
