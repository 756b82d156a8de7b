#pragma once

#include "foundation/platform/Qorvlocalchannel.h"
#include "pos/OnlinePayItemsContainer.h"
#include "pos/TilloraDatabase.h"

#include <QMainWindow>

#include <string>
#include <vector>

// The till's main window. It opens the bill database and the printer probe when it is made,
// builds the gateway list when it is first shown (or shows why it cannot start and closes),
// answers the window commands of other instances and keeps caller requests for the payment page.
class TFormTilloraMain_Single_Instance : public QMainWindow {
  Q_OBJECT

 public:
  TFormTilloraMain_Single_Instance();
  ~TFormTilloraMain_Single_Instance() override;

  // Handles one message of the local channel; 0 when accepted.
  int32_t HandleMessage(const std::string& text);
  const std::vector<std::string>& PendingRequests() const { return m_PendingRequests; }
  COnlinePayItemsContainer& Gateways() { return m_Gateways; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowErrorBox(const std::string& message);

  CTilloraTradeTimeSource m_TradeTimes;
  COnlinePayItemsContainer m_Gateways;
  bool m_Shown = false;
  bool m_StartFailed = false;
  std::string m_StartError;
  QorvPlatform::CQorvChannelListener m_Channel;
  std::vector<std::string> m_PendingRequests;
};
