#include "ui/forms/Qorvformbase.h"

#include "foundation/Qorvthread.h"
#include "tests/support/WindowTest.h"
#include "ui/controls/Qorvimage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A window whose position and size are kept under one name.
class TPlacedForm : public TQorvFormBase {
 public:
  explicit TPlacedForm(CQorvFormContext& context) : TQorvFormBase(context, "PlacedForm") {
    SavePosition = true;
    SaveSize = true;
  }
  std::string GetStorageKey() const override { return "PlacedForm"; }
};

QSize ScreenSize() {
  return QGuiApplication::primaryScreen()->geometry().size();
}

}  // namespace

TEST_F(CWindowTest, WindowsNameThemselvesWithAProcessWideCounter) {
  auto* first = new TQorvFormBase(m_Context, "FormSample");
  auto* second = new TQorvFormBase(m_Context, "FormSample");
  const QString name = first->objectName();
  ASSERT_TRUE(name.startsWith("FormSample_"));
  EXPECT_EQ(second->objectName(), "FormSample_" + QString::number(name.mid(11).toLongLong() + 1));
}

TEST_F(CWindowTest, TheMainWindowAsksBeforeExitingAndOnlyOnce) {
  QGuiApplication::setApplicationDisplayName("Tillora");
  QPointer<TQorvFormBase> window = new TQorvFormBase(m_Context, "FormMain");
  m_Context.MainWindow = window;
  window->ConfirmClose = true;
  window->show();

  m_Dialogs.Answers = {kQorvMrCancel};
  window->close();
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Are you sure exit Tillora?");
  EXPECT_EQ(m_Dialogs.Asked[0].Style, kQorvMbOkCancel);
  EXPECT_EQ(m_Dialogs.Asked[0].DefaultResult, kQorvMrOk);
  QTest::qWait(20);
  EXPECT_TRUE(window && window->isVisible());

  m_Dialogs.Answers = {kQorvMrOk};
  window->close();
  EXPECT_TRUE(WaitFreed(window));
  EXPECT_EQ(m_Dialogs.Asked.size(), 2u);
}

TEST_F(CWindowTest, OtherWindowsAskToCloseTheForm) {
  auto* window = new TQorvFormBase(m_Context, "FormOther");
  window->ConfirmClose = true;
  window->show();
  window->close();
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Are you sure close the form?");
}

TEST_F(CWindowTest, AMaximizedWindowReopensMaximizedAtItsNormalSize) {
  auto* window = new TPlacedForm(m_Context);
  window->show();
  // Without stored values the window opens centred.
  EXPECT_EQ(window->pos(),
            QPoint((ScreenSize().width() - 640) / 2, (ScreenSize().height() - 480) / 2));
  window->resize(500, 300);
  window->move(20, 30);
  window->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return window->isMaximized(); }));
  window->close();
  EXPECT_TRUE(m_States.ReadBool("PlacedForm$Maximized", false));
  EXPECT_EQ(m_States.ReadInt("PlacedForm$Width", 0), 500);
  EXPECT_EQ(m_States.ReadInt("PlacedForm$Height", 0), 300);
  EXPECT_EQ(m_States.ReadInt("PlacedForm$Left", -1), 20);

  auto* again = new TPlacedForm(m_Context);
  again->show();
  EXPECT_TRUE(again->isMaximized());
  EXPECT_EQ(again->normalGeometry().size(), QSize(500, 300));
  again->showNormal();
  ASSERT_TRUE(WaitUntil([&] { return !again->isMaximized(); }));
  EXPECT_EQ(again->size(), QSize(500, 300));
}

TEST_F(CWindowTest, StoredPositionsOutsideTheScreenAreClamped) {
  const struct {
    int left, top;
    int expectedLeft, expectedTop;
  } cases[] = {
      {5000, 40, ScreenSize().width() - 300, 40},
      {-50, -7, 0, 0},
      {30, 9000, 30, ScreenSize().height() - 200},
  };
  for (const auto& test : cases) {
    m_States.WriteBool("PlacedForm$Maximized", false);
    m_States.WriteInt("PlacedForm$Width", 300);
    m_States.WriteInt("PlacedForm$Height", 200);
    m_States.WriteInt("PlacedForm$Left", test.left);
    m_States.WriteInt("PlacedForm$Top", test.top);
    auto* window = new TPlacedForm(m_Context);
    window->show();
    EXPECT_EQ(window->pos(), QPoint(test.expectedLeft, test.expectedTop)) << test.left;
    window->close();
  }
}

TEST_F(CWindowTest, TheProcessingOverlayShowsTheDefaultTextAndThenOnlyChangesIt) {
  auto* window = new TQorvFormBase(m_Context, "FormBusy");
  window->show();
  window->ShowProcessing("");
  auto* overlay = Find<CQorvImageEx>(window, "ImageProcessing");
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->GetCaption().toStdString(), "Processing,please wait...");
  EXPECT_EQ(overlay->geometry().center(), window->rect().center());
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

  window->ShowProcessing("Paying...");
  EXPECT_EQ(window->findChildren<CQorvImageEx*>("ImageProcessing").size(), 1);
  EXPECT_EQ(overlay->GetCaption().toStdString(), "Paying...");
  window->HideProcessing();
  EXPECT_FALSE(overlay->isVisible());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(CWindowTest, BackgroundWorkLeavesTheWindowAliveAndHoldsItsInputBack) {
  auto* window = new TQorvFormBase(m_Context, "FormWork");
  auto* button = new QPushButton("Pay", window);
  int presses = 0;
  QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });
  window->show();
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(10);

  std::atomic<bool> release{false};
  bool onMainThread = false;
  bool done = false;
  ASSERT_TRUE(window->RunInBackground(
      "Paying...",
      [&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      },
      [&] {
        onMainThread = IsMainThread();
        done = true;
      }));
  EXPECT_FALSE(window->RunInBackground(
      "again", [] {}, [] {}));
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 10; }));
  Tap(button);
  window->close();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(done);
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(presses, 0);
  EXPECT_FALSE(Find<CQorvImageEx>(window, "ImageProcessing")->isVisible());
  Tap(button);
  EXPECT_EQ(presses, 1);
}

TEST_F(CWindowTest, AResultForAWindowThatIsGoneIsDropped) {
  QPointer<TQorvFormBase> window = new TQorvFormBase(m_Context, "FormGone");
  window->show();
  std::atomic<bool> release{false};
  bool done = false;
  ASSERT_TRUE(window->RunInBackground(
      "",
      [&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      },
      [&done] { done = true; }));
  delete window.data();
  release = true;
  EXPECT_TRUE(WaitUntil([] { return GetLibraryThreadCount() == 0; }));
  QTest::qWait(50);
  EXPECT_FALSE(done);
}
