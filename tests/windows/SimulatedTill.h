#pragma once

#include "foundation/Qorvsystem.h"
#include "gatewaysim/GatewaysimServer.h"
#include "pos/till/TilloraTill.h"
#include "printing/Qorvvcl.h"
#include "tests/printing/PrintingTestSupport.h"
#include "tests/support/PaymentCode.h"
#include "tests/support/TestSupport.h"

#include <memory>
#include <string>

// A till whose three gateways are the test merchants of a loopback simulator of its own, with
// its database in a temporary folder and its receipt printer on a pseudo-terminal. The
// simulator and the till share `clock`.
class CSimulatedTill {
 public:
  CSimulatedTill(const IQorvClock& clock, const SGatewaysimFaults& faults = {});
  ~CSimulatedTill();

  CTilloraTill& Till() { return *m_Till; }
  CGatewaysimServer& Server() { return *m_Server; }
  // What reached the printer since the last call.
  std::string Printed() { return m_Printer.Read(1 << 16, 300); }

 private:
  CTempDir m_Dir;
  CPtyPair m_Printer;
  CQorvVclDelegate m_Probe;
  std::unique_ptr<CGatewaysimServer> m_Server;
  std::unique_ptr<CTilloraTill> m_Till;
};
