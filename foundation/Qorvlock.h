#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

// A re-entrant lock. Before the library is started (QorvLibraryStartup) Lock and Unlock do
// nothing but write a line to the emergency log.
class CQorvLock {
 public:
  CQorvLock();
  ~CQorvLock();
  CQorvLock(const CQorvLock&) = delete;
  CQorvLock& operator=(const CQorvLock&) = delete;

  void Lock();
  void Unlock();

 private:
  friend class CQorvLockGuard;
  // True when the lock was taken; Unlock must then follow.
  bool Enter();

  std::unique_ptr<std::recursive_mutex> m_CriticalLock;
};

// Holds a CQorvLock for a scope; releases only what it took.
class CQorvLockGuard {
 public:
  explicit CQorvLockGuard(CQorvLock& lock) : m_Lock(lock), m_Locked(lock.Enter()) {}
  ~CQorvLockGuard() {
    if (m_Locked) m_Lock.Unlock();
  }
  CQorvLockGuard(const CQorvLockGuard&) = delete;
  CQorvLockGuard& operator=(const CQorvLockGuard&) = delete;

 private:
  CQorvLock& m_Lock;
  const bool m_Locked;
};

// Each operation is atomic; a read followed by a write is two operations.
class CQorvIntLock {
 public:
  int32_t Increment();
  int32_t Decrement();
  void Set(int32_t value);
  int32_t Get();

 private:
  CQorvLock m_Lock;
  int32_t m_Value = 0;
};

class CQorvInt64Lock {
 public:
  void Set(int64_t value);
  int64_t Get();
  int64_t Add(int64_t delta);

 private:
  CQorvLock m_Lock;
  int64_t m_Value = 0;
};
