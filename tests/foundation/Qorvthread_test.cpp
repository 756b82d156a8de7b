#include "foundation/Qorvthread.h"
#include "foundation/Qorvmainloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

// Runs until cancelled, optionally asking the main thread for something first.
class CLoopThread final : public CQorvThreadWithCancel {
 public:
  explicit CLoopThread(bool askMainThread) : m_AskMainThread(askMainThread) {}
  ~CLoopThread() override { CancelAndWait(); }

  std::atomic<bool> answered{false};

 protected:
  void Execute() override {
    m_Cancel.Set(0);
    if (m_AskMainThread) {
      std::promise<void> done;
      QorvMainLoop().Post([&done] { done.set_value(); });
      done.get_future().wait();  // finishes only if the main thread keeps its loop turning
      answered = true;
    }
    while (!IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  const bool m_AskMainThread;
};

class CQuickThread final : public CQorvThread {
 protected:
  void Execute() override {}
};

// Notes whether its system thread ran an earlier one: thread-local storage starts afresh on
// every new system thread.
class CReuseThread final : public CQorvThread {
 public:
  bool SawEarlierThread = false;

 protected:
  void Execute() override {
    thread_local int threadsHere = 0;
    SawEarlierThread = threadsHere++ > 0;
  }
};

}  // namespace

TEST(ThreadTest, LiveThreadsAreCountedFromConstructionToDestruction) {
  const int32_t before = GetLibraryThreadCount();
  {
    CQuickThread thread;
    EXPECT_EQ(GetLibraryThreadCount(), before + 1);  // counts before it runs
    ASSERT_TRUE(thread.Start());
    EXPECT_FALSE(thread.Start());
    thread.WaitFor();
    EXPECT_TRUE(thread.IsFinished());
  }
  EXPECT_EQ(GetLibraryThreadCount(), before);
}

// A detached thread whose work is over at once frees itself while Start may still be storing
// its handle; the sanitizer builds see the freed memory if that is not waited for.
TEST(ThreadTest, DetachedThreadsThatEndAtOnceFreeThemselvesAfterTheirStart) {
  const int32_t before = GetLibraryThreadCount();
  std::atomic<int> ran{0};
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(QorvRunDetached("quick", [&ran] { ++ran; }));
  while (GetLibraryThreadCount() != before)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ran, 200);
}

TEST(ThreadTest, ThreadsOneAfterAnotherReuseTheirSystemThreads) {
  constexpr int kThreads = 20;
  int reused = 0;
  for (int i = 0; i < kThreads; ++i) {
    CReuseThread thread;
    ASSERT_TRUE(thread.Start());
    thread.WaitFor();
    reused += thread.SawEarlierThread ? 1 : 0;
    // Time for the system thread to park again after it said it was done.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(reused, kThreads - 2);
}

TEST(ThreadTest, CancelAndWaitOnTheMainThreadKeepsTheLoopTurning) {
  ASSERT_TRUE(IsMainThread());
  CLoopThread thread(true);
  ASSERT_TRUE(thread.Start());
  thread.CancelAndWait();
  EXPECT_TRUE(thread.answered);
  EXPECT_TRUE(thread.IsFinished());
  EXPECT_TRUE(thread.IsCancelled());
  thread.CancelAndWait();  // already finished: returns at once
  EXPECT_TRUE(thread.IsCancelled());
}

TEST(ThreadTest, MainThreadIdentity) {
  EXPECT_TRUE(IsMainThread());
  EXPECT_GT(GetCurrentThreadId(), 0);
  int32_t other = 0;
  bool otherIsMain = true;
  std::thread([&] {
    other = GetCurrentThreadId();
    otherIsMain = IsMainThread();
  }).join();
  EXPECT_NE(other, GetCurrentThreadId());
  EXPECT_FALSE(otherIsMain);
}

TEST(ProcessEventTest, SecondStartReplacesThePendingCall) {
  CQorvProcessEvent event;
  std::vector<int> calls;
  ASSERT_TRUE(event.Start(5, [&] { calls.push_back(1); }));
  ASSERT_TRUE(event.Start(20, [&] { calls.push_back(2); }));
  for (int i = 0; i < 10 && calls.empty(); ++i) QorvMainLoop().ProcessEvents(20);
  QorvMainLoop().ProcessEvents(30);
  EXPECT_EQ(calls, std::vector<int>{2});
}

TEST(ProcessEventTest, DestructionDropsThePendingCall) {
  bool called = false;
  {
    CQorvProcessEvent event;
    event.Start(1, [&] { called = true; });
  }
  QorvMainLoop().ProcessEvents(20);
  EXPECT_FALSE(called);
}
