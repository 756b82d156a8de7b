#include "pos/windows/main/FormTilloraMain.h"

#include "foundation/Qorvregistry.h"
#include "tests/ui/WindowTest.h"
#include "ui/controls/Qorvimagebutton.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>

#include <filesystem>

namespace {

class CMainWindowTest : public CWindowTest {
 protected:
  CMainWindowTest() { SetMachineStorePath(m_Dir.File("machine.store")); }
  ~CMainWindowTest() override { SetMachineStorePath(""); }

  CTilloraTillSettings Settings() const {
    CTilloraTillSettings settings;
    settings.DatabaseFile = m_Dir.File("till.inidb");
    settings.ProbeLibraryFile = StageDir() + "/bin/linux64/libquillet.so";
    return settings;
  }

  // The bar of a layout of the window: its buttons are the layout's picture buttons.
  static std::vector<CQorvImageEx*> PictureButtons(const QWidget* window, const char* layout) {
    const QList<CQorvImageEx*> buttons =
        Find<QWidget>(window, layout)
            ->findChildren<CQorvImageEx*>("QorvImageButton", Qt::FindDirectChildrenOnly);
    return {buttons.begin(), buttons.end()};
  }

  CQorvVclDelegate m_Probe;
  CQorvManualClock m_Clock;
};

}  // namespace

TEST_F(CMainWindowTest, TheWindowShowsTheTillsGatewaysAndPages) {
  CTilloraTill till(Settings(), m_Clock, m_Probe);
  std::string error;
  ASSERT_TRUE(till.Open(error)) << error;
  m_Clock.SetNow(45356.5);  // 2024-03-05 12:00:00
  QPointer<TFormTilloraMain_Single_Instance> window =
      new TFormTilloraMain_Single_Instance(m_Context, till);
  m_Context.MainWindow = window;
  window->show();
  EXPECT_EQ(window->size(), QSize(780, 563));
  EXPECT_EQ(window->windowTitle(), "Tillora");
  EXPECT_EQ(Find<QLabel>(window, "LabelDateTime")->text(), "2024-03-05 12:00:00");

  const std::vector<CQorvImageEx*> pages = PictureButtons(window, "LayoutButtons");
  ASSERT_EQ(pages.size(), 8u);
  EXPECT_EQ(pages[0]->GetCaption(), "Payment Page");
  EXPECT_EQ(pages[7]->GetCaption(), "Exit");
  const std::vector<CQorvImageEx*> gateways = PictureButtons(window, "LayoutPayButtons");
  ASSERT_EQ(gateways.size(), 3u);
  EXPECT_EQ(gateways[1]->GetCaption(), "Weixin Wallet");
  EXPECT_EQ(till.Gateways().CurrentGatewayName, "Alipay");

  Tap(gateways[2]);
  EXPECT_EQ(till.Gateways().CurrentGatewayName, "Unionpay");
  Tap(pages[2]);
  EXPECT_FALSE(Find<QWidget>(window, "LayoutPayMain")->isVisible());
  EXPECT_TRUE(Find<QWidget>(window, "LayoutBillMain")->isVisible());

  m_Clock.SetNow(45356.5 + 1.0 / 86400);
  EXPECT_TRUE(WaitUntil(
      [&] { return Find<QLabel>(window, "LabelDateTime")->text() == "2024-03-05 12:00:01"; }));

  // Exit asks with the application's title; Cancel keeps the till open.
  m_Dialogs.Answers = {kQorvMrCancel, kQorvMrOk};
  Tap(pages[7]);
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Are you sure exit Tillora?");
  QTest::qWait(20);
  EXPECT_TRUE(window && window->isVisible());
  Tap(pages[7]);
  EXPECT_TRUE(WaitFreed(window));
  EXPECT_EQ(m_Dialogs.Asked.size(), 2u);
  // The till outlives the window and forgets it.
  EXPECT_FALSE(till.Gateways().ShowError);
}

TEST_F(CMainWindowTest, ATillThatCannotOpenShowsWhyAndTheWindowCloses) {
  std::filesystem::create_directories(m_Dir.File("till.inidb"));
  CTilloraTill till(Settings(), m_Clock, m_Probe);
  std::string error;
  ASSERT_FALSE(till.Open(error));
  QPointer<TFormTilloraMain_Single_Instance> window =
      new TFormTilloraMain_Single_Instance(m_Context, till);
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, error);
  EXPECT_EQ(m_Dialogs.Asked[0].Style, kQorvMbError | kQorvMbOk);
  EXPECT_EQ(m_Dialogs.Asked[0].Owner, nullptr);
  window->show();
  EXPECT_TRUE(WaitFreed(window));
  // No exit question on the way out.
  EXPECT_EQ(m_Dialogs.Asked.size(), 1u);
}
