#pragma once

#include "foundation/platform/Qorvlocalchannel.h"

#include <QMainWindow>

#include <string>
#include <vector>

// The till's main window. It answers the window commands of other instances and keeps caller
// requests for the payment page.
class TFormTilloraMain_Single_Instance : public QMainWindow {
  Q_OBJECT

 public:
  TFormTilloraMain_Single_Instance();
  ~TFormTilloraMain_Single_Instance() override;

  // Handles one message of the local channel; 0 when accepted.
  int32_t HandleMessage(const std::string& text);
  const std::vector<std::string>& PendingRequests() const { return m_PendingRequests; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QorvPlatform::CQorvChannelListener m_Channel;
  std::vector<std::string> m_PendingRequests;
};
