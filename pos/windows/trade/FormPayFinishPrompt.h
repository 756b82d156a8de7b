#pragma once

#include "foundation/Qorvmainloop.h"
#include "pos/trade/TilloraTrade.h"
#include "ui/controls/Qorvlabeledtext.h"
#include "ui/forms/Qorvformbasedialog.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class CQorvImage;
class CQorvImageEx;

// The payment result: the trade as recorded, its status with a picture (paid, waiting while
// the payer confirms, failed or timed out), the polling progress, and buttons that follow the
// status. Closing an unpaid trade cancels it at the gateway first (asking whether to give up
// when that fails); a paid one runs the paid actions. Every network, printer and polling wait
// runs off the user-interface thread.
class TFormPayFinishPrompt : public TQorvFormBaseDialog {
  Q_OBJECT

 public:
  // Called when the dialog closes paid, with the payer's open id and 8.
  using CPaidClose = std::function<void(const std::string& openId, int code)>;

  TFormPayFinishPrompt(CQorvFormContext& context, QWidget* owner,
                       std::shared_ptr<CTilloraTrade> trade, CPaidClose onPaidClose);
  ~TFormPayFinishPrompt() override;

  bool CreateButtons() override;
  void Retry() override;
  // The status the dialog shows: 1 paid, 2 waiting, any other failed.
  void ShowStatus(int32_t status);
  CTilloraTrade& GetTrade() const { return *m_Trade; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void MakeLayout();
  void ShowBill();
  void RunPaidActions();
  void StartClosing();
  void Closed();
  void ShowMessages(const std::vector<std::string>& messages);
  CQorvLabeledText* Text(const char* name) const;

  std::shared_ptr<CTilloraTrade> m_Trade;
  CPaidClose m_OnPaidClose;
  CQorvImageEx* m_Logo = nullptr;
  CQorvImage* m_StatusPicture = nullptr;
  QTimer m_RefreshTimer;
  CQorvProcessEvent m_ButtonRefresh;
  bool m_Finished = false;
  std::string m_SkinsDir;
};

// Records the trade and shows its result over `owner`.
void ShowPayResult(CQorvFormContext& context, QWidget* owner, std::shared_ptr<CTilloraTrade> trade,
                   TFormPayFinishPrompt::CPaidClose onPaidClose);
