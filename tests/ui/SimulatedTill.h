#pragma once

#include "foundation/Qorvsystem.h"
#include "pos/TilloraTill.h"
#include "printing/Qorvvcl.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/gatewaysim/GatewaysimServer.h"

#include <memory>
#include <string>

// A till whose three gateways are the test merchants of a loopback simulator of its own, with
// its database in a temporary folder and its receipt printer on a pseudo-terminal. The
// simulator and the till share `clock`.
class CSimulatedTill {
 public:
  CSimulatedTill(const IQorvClock& clock, const SGatewaySimFaults& faults = {});
  ~CSimulatedTill();

  CTilloraTill& Till() { return *m_Till; }
  CGatewaySimServer& Server() { return *m_Server; }
  // An 18-digit payment code; its last digit chooses the simulator's outcome.
  static std::string PaymentCode(int digit);
  // What reached the printer since the last call.
  std::string Printed() { return m_Printer.Read(1 << 16, 300); }

 private:
  CTempDir m_Dir;
  CPtyPair m_Printer;
  CQorvVclDelegate m_Probe;
  std::unique_ptr<CGatewaySimServer> m_Server;
  std::unique_ptr<CTilloraTill> m_Till;
};
