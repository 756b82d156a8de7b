#include "foundation/Qorvlock.h"

#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvlog.h"

#include <exception>
#include <new>

CQorvLock::CQorvLock() {
  try {
    m_CriticalLock = std::make_unique<std::recursive_mutex>();
  } catch (const std::exception& e) {
    WriteEmergency(std::string("CQorvLock::CQorvLock()->") + e.what());
  }
}

CQorvLock::~CQorvLock() = default;

bool CQorvLock::Enter() {
  if (!QorvIsLibraryInitialized()) {
    WriteEmergency("CQorvLock::Lock()->CQorvApp is not initialized.");
    return false;
  }
  if (!m_CriticalLock) {
    WriteEmergency("CQorvLock::Lock()->m_CriticalLock is null pointer.");
    return false;
  }
  try {
    m_CriticalLock->lock();
    return true;
  } catch (const std::exception& e) {
    WriteEmergency(std::string("CQorvLock::Lock()->") + e.what());
    return false;
  }
}

void CQorvLock::Lock() {
  Enter();
}

void CQorvLock::Unlock() {
  if (!QorvIsLibraryInitialized()) {
    WriteEmergency("CQorvLock::Unlock()->CQorvApp is not initialized.");
    return;
  }
  if (!m_CriticalLock) {
    WriteEmergency("CQorvLock::Unlock()->m_CriticalLock is null pointer.");
    return;
  }
  m_CriticalLock->unlock();
}

int32_t CQorvIntLock::Increment() {
  CQorvLockGuard guard(m_Lock);
  return ++m_Value;
}

int32_t CQorvIntLock::Decrement() {
  CQorvLockGuard guard(m_Lock);
  return --m_Value;
}

void CQorvIntLock::Set(int32_t value) {
  CQorvLockGuard guard(m_Lock);
  m_Value = value;
}

int32_t CQorvIntLock::Get() {
  CQorvLockGuard guard(m_Lock);
  return m_Value;
}

void CQorvInt64Lock::Set(int64_t value) {
  CQorvLockGuard guard(m_Lock);
  m_Value = value;
}

int64_t CQorvInt64Lock::Get() {
  CQorvLockGuard guard(m_Lock);
  return m_Value;
}

int64_t CQorvInt64Lock::Add(int64_t delta) {
  CQorvLockGuard guard(m_Lock);
  m_Value += delta;
  return m_Value;
}
