#pragma once

#include "gatewaysim/GatewaysimServer.h"
#include "tests/gateways/GatewaysimFixture.h"
#include "tests/gatewaysim/SimulatorTestSetup.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// What a series of payment drivers killed at random moments starts from: the simulator on the
// system clock, as the drivers', keeping its orders in a file, and a documents folder for the
// drivers' home.
class CDriverSeriesTest : public CGatewaysimTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(StageDir().empty());
    CGatewaysimTest::SetUp();
    m_Server->Stop();
    SGatewaysimOptions options;
    options.StateDir = m_StateDir;
    options.SlowReplyMs = kSimulatorSlowReplyMs;
    m_Server = std::make_unique<CGatewaysimServer>();
    std::string error;
    ASSERT_TRUE(m_Server->Start(options, error)) << error;
    std::filesystem::create_directories(m_Dir.File("home/Documents"));
  }
};
