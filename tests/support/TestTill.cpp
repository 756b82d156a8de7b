#include "tests/support/TestTill.h"

#include "foundation/Qorvregistry.h"

#include <gtest/gtest.h>

CTestTill::CTestTill(const IQorvClock& clock) {
  SetMachineStorePath(m_Dir.File("machine.store"));
  CTilloraTillSettings settings;
  settings.DatabaseFile = m_Dir.File("till.inidb");
  settings.ProbeLibraryFile = StageDir() + "/bin/linux64/libquillet.so";
  m_Till = std::make_unique<CTilloraTill>(settings, clock, m_Probe);
  std::string error;
  EXPECT_TRUE(m_Till->Open(error)) << error;
  m_Till->Gateways().LoadGateways();
}

CTestTill::~CTestTill() {
  m_Till.reset();
  SetMachineStorePath("");
}
