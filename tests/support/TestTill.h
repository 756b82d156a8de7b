#pragma once

#include "foundation/Qorvsystem.h"
#include "pos/till/TilloraTill.h"
#include "printing/Qorvvcl.h"
#include "tests/support/TestSupport.h"

#include <memory>

// A till on a temporary database and a private per-machine store, opened on `clock` with its
// gateways loaded, for the life of the object.
class CTestTill {
 public:
  explicit CTestTill(const IQorvClock& clock);
  ~CTestTill();
  CTestTill(const CTestTill&) = delete;
  CTestTill& operator=(const CTestTill&) = delete;

  CTilloraTill& operator*() { return *m_Till; }
  CTilloraTill* operator->() { return m_Till.get(); }

 private:
  CTempDir m_Dir;
  CQorvVclDelegate m_Probe;
  std::unique_ptr<CTilloraTill> m_Till;
};
