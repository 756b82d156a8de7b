#pragma once

#include "foundation/platform/Qorvlocalchannel.h"
#include "pos/caller/TilloraRequestQueue.h"
#include "pos/till/TilloraTill.h"
#include "ui/controls/Qorvbuttons.h"
#include "ui/forms/Qorvformbase.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class CQorvImage;
class CTilloraBillPageView;
class CTilloraPaymentPageView;
class CTilloraStatusStripView;

// The till's main window: the page buttons, the gateway bar, the payment page (where a trade
// runs) and the bill pages, and the status strip. It is handed the till; when the till could
// not open, it shows why and closes as soon as it is shown, which ends the program. It answers
// the window commands of other instances and keeps caller requests for the payment page.
class TFormTilloraMain_Single_Instance : public TQorvFormBase {
  Q_OBJECT

 public:
  TFormTilloraMain_Single_Instance(CQorvFormContext& context, CTilloraTill& till);
  ~TFormTilloraMain_Single_Instance() override;

  // Takes one message of the local channel and answers 0 at once. "activate_app" is done now;
  // anything else waits until no dialog or payment is under way, so that the trade in hand
  // keeps its caller. "shutdown_app" first asks the open dialog to close as the cashier would.
  int32_t HandleMessage(const std::string& text);
  // The request of a start with "/call" and the request text.
  void ProcessCommandLine();
  // Shows the window on the whole screen without a frame, its layout in the middle; Qt's scale
  // factor makes that layout as large as fits.
  void FillScreen();

  // The size of the window's layout at scale 1.
  static constexpr QSize kDesignSize{780, 563};

 protected:
  // The window's place is kept under its designed name, whatever number the instance got.
  std::string GetStorageKey() const override { return "FormTilloraMain"; }
  void ArrangeControls() override;
  void showEvent(QShowEvent* event) override;

 private:
  void MakeControls();
  void ReadPicturesAhead();
  void ConnectViews();
  void FillGatewayButtons(int markMode);
  void OrderTabs();
  void ButtonClicked(CQorvButtonBase& button, int kind);
  void SelectGateway(CQorvButtonBase& button);
  void StepGateway(int step);
  bool IsBusy() const;
  void HandleRequests();
  void HandleRequest(const CTilloraQueuedRequest& request);
  void CloseDialogForShutdown();
  void SelectCurrentGatewayButton();
  void BringToFront();
  void Refunded(const std::string& refundSheetNo, double amount);
  void ShowPage(const char* command, bool billPage);
  // The page button of the page shown.
  const char* PageCommand() const;
  void FirstShow();
  // Settles the payment journal's open rows, unless a dialog or payment is under way.
  void Recover();
  void LoadGateways();
  void ChooseLanguage();
  // Gives the window's texts, gateways and bars the language now chosen.
  void Relocalize();
  // Shows the gateways after they were rebuilt or given new options, `current` staying the
  // current one when it still exists.
  void GatewaysChanged(const std::string& current);
  void ShowTitle();
  void OpenLiveUpdate();
  // The bill pages, made when first needed.
  CTilloraBillPageView& BillView();

  CTilloraTill& m_Till;
  const std::string m_SkinsDir;
  CQorvImage* m_ImageBg;
  QWidget* m_LayoutBg;
  QWidget* m_LayoutButtons;
  QWidget* m_LayoutPayButtons;
  CQorvImage* m_ImagePaysBg;
  CTilloraPaymentPageView* m_PayPage;
  CTilloraBillPageView* m_BillView = nullptr;
  CTilloraStatusStripView* m_Status;
  std::unique_ptr<CQorvButtons> m_PageButtons;
  std::unique_ptr<CQorvButtons> m_PayButtons;
  bool m_BillPage = false;
  CQorvProcessEvent m_RelocalizeEvent;
  bool m_Shown = false;
  QorvPlatform::CQorvChannelListener m_Channel;
  CTilloraRequestQueue m_Requests;
  QTimer m_RequestTimer;
  QPointer<QWidget> m_ClosedForShutdown;
};
