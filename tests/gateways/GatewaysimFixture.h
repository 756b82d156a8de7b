#pragma once

#include "gatewaysim/GatewaysimServer.h"
#include "secnet/Qorvhttp.h"
#include "tests/gatewaysim/SimulatorTestSetup.h"
#include "tests/support/PaymentCode.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A gateway test against the loopback simulator: a fresh copy of test material made once per
// build tree, the simulator on an ephemeral port, and the endpoint table pointing at it. The
// simulator and the gateway under test share one clock standing at 2024-03-05 10:00:00; a
// waiting payment answers "waiting" to two queries.
class CGatewaysimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Trusts the simulator's test authority.
  CQorvHttpSettings HttpSettings() const;
  // A value of the simulator's description file, for example ("Alipay", "app_string_id").
  std::string Material(const std::string& section, const std::string& key) const;
  // The content of the file a description value names, for example the token key.
  std::string MaterialFile(const std::string& section, const std::string& key) const;
  // An 18-digit payment code whose last digit chooses the simulator's outcome (0 paid at once,
  // 1 waiting then paid, 2 waiting then closed, 3 expired, 4 balance not enough, 5 unknown,
  void SetFaults(const SGatewaysimFaults& faults) { m_Server->SetFaults(faults); }

  CTempDir m_Dir;
  std::string m_StateDir;
  CQorvManualClock m_Clock;
  std::unique_ptr<CGatewaysimServer> m_Server;
};
