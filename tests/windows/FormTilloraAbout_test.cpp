/*
 * Opens the about window on a manual clock and checks its lines, its link and its context menu.
 * The texts come from the application identity, which the whole process shares, so the fixture
 * saves it before each test and puts it back afterwards. Tests set the identity first and then
 * call Open, since the optional lines depend on it.
 */
#include "pos/windows/about/FormTilloraAbout.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvfilelib.h"
#include "foundation/Qorvlog.h"
#include "tests/support/WindowTest.h"
#include "ui/controls/Qorvlistboxwithpopupmenu.h"
#include "ui/controls/Qorvurllinklabel.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

class CAboutWindowTest : public CWindowTest {
 protected:
  CAboutWindowTest() {
    CQorvAppIdentity& identity = AppIdentity();
    // The order here is the order in which the destructor reads m_Saved back.
    m_Saved = {identity.Version.Get(), identity.LegalNotice.Get(), identity.SupportPlatforms.Get(),
               identity.WebSite.Get()};
    identity.Version.Set("2.14");
    // The machine started 2 days, 3 hours and 4 minutes before the counter's zero.
    m_Clock.SetBootOffset(((2 * 24 + 3) * 60 + 4) * 60 * 1000ULL);
  }
  ~CAboutWindowTest() override {
    // A QPointer does not own its window, so it is deleted here, while the clock it was shown with
    // still exists. If it has already gone, the pointer is null and delete does nothing.
    delete m_Window.data();
    CQorvAppIdentity& identity = AppIdentity();
    identity.Version.Set(m_Saved[0]);
    identity.LegalNotice.Set(m_Saved[1]);
    identity.SupportPlatforms.Set(m_Saved[2]);
    identity.WebSite.Set(m_Saved[3]);
  }

  void Open() {
    m_Window = ShowAbout(m_Context, nullptr, m_Clock);
    // A failed ASSERT leaves only Open, not the test that called it.
    ASSERT_TRUE(WaitUntil([this] { return m_Window->isVisible(); }));
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const CQorvListBoxWithPopupMenu& list = m_Window->GetList();
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Item(i)->GetText());
    return lines;
  }
  // Finds the first line with the given prefix; lines.size() means there is none.
  static size_t IndexStarting(const std::vector<std::string>& lines, const std::string& start) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(start, 0) == 0) return i;
    return lines.size();
  }

  CQorvManualClock m_Clock;
  QPointer<TFormTilloraAbout> m_Window;
  std::vector<std::string> m_Saved;
};

}  // namespace

TEST_F(CAboutWindowTest, WithoutRightsPlatformsAndSiteThoseLinesAndTheLinkAreAbsent) {
  AppIdentity().LegalNotice.Set("");
  AppIdentity().SupportPlatforms.Set("");
  AppIdentity().WebSite.Set("");
  Open();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], "Version: 2.14");
  EXPECT_EQ(lines[2].rfind("Platform: Linux ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("Power Time: ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("Application Start Time: ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5], "Host File: " + GetAppFileName());
  EXPECT_EQ(m_Window->GetLink(), nullptr);
  EXPECT_EQ(IndexStarting(lines, "Copyrights"), lines.size());
}

TEST_F(CAboutWindowTest, TheIdentityLinesAndTheRunningTimesTickWithTheClock) {
  AppIdentity().LegalNotice.Set("Copyright (C) Quendal");
  AppIdentity().SupportPlatforms.Set("Debian 12 and later, x86-64");
  AppIdentity().WebSite.Set("https://www.quendal.example/tillora");
  Open();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[2], "Copyrights: Copyright (C) Quendal");
  EXPECT_EQ(lines[4], "Support Platforms: Debian 12 and later, x86-64");
  // Parts that are zero are left out, here the seconds and further down the hours.
  EXPECT_EQ(lines[5], "Power Time: 2 Days 3 Hours 4 Minutes");
  ASSERT_NE(m_Window->GetLink(), nullptr);
  EXPECT_EQ(m_Window->GetLink()->Url, "https://www.quendal.example/tillora");
  EXPECT_EQ(m_Window->GetList().currentRow(), 0);

  // Past 49.7 days of uptime the 32-bit tick would have wrapped; the boot clock does not.
  m_Clock.SetBootOffset(60ULL * 24 * 3600 * 1000);
  // Power time is the boot offset plus the counter, 60 days and 61 seconds. The application's own
  // running time has only the 61 seconds, so it shows 1 minute and 1 second without days.
  m_Clock.Advance(61 * 1000);
  EXPECT_TRUE(WaitUntil([this] {
    const std::vector<std::string> now = Lines();
    return now[5] == "Power Time: 60 Days 1 Minutes 1 Seconds" &&
           now[6].find("1 Minutes 1 Seconds") != std::string::npos;
  })) << Lines()[5]
      << " / " << Lines()[6];
}

TEST_F(CAboutWindowTest, TheMenuOpensTheApplicationFolderWithTheDesktopsOpener) {
  // A stand-in for the desktop's opener that notes what it was asked to open.
  const std::string bin = m_Dir.File("bin");
  fs::create_directories(bin);
  const std::string opened = m_Dir.File("opened");
  // The script writes to a .part file and renames it, so the wait for the file cannot end on one
  // that is still empty. printf adds no newline, which lets the content be compared as it is.
  WriteFileBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened +
                                        ".part\" && mv \"" + opened + ".part\" \"" + opened +
                                        "\"\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  // Copied into a string because setenv may invalidate the pointer that getenv returns.
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  Open();
  CQorvListBoxWithPopupMenu& list = m_Window->GetList();
  const QRect line = list.visualItemRect(list.Item(2));
  // The right click must also select the line under it, as the menu acts on the list's current
  // line.
  QTest::mousePress(list.viewport(), Qt::RightButton, {}, line.center());
  QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, line.center());
  EXPECT_EQ(list.currentRow(), 2);
  CQorvPopupMenuListBox& menu = list.GetMenu().GetList();
  ASSERT_EQ(menu.Count(), 3);
  EXPECT_EQ(menu.Item(0)->GetText(), "Open application folder ...");
  // The log's folder is offered only when the log has one.
  EXPECT_EQ(menu.Item(2)->flags().testFlag(Qt::ItemIsEnabled), !QorvLog().GetFileName().empty());
  QTest::mouseClick(menu.viewport(), Qt::LeftButton, {},
                    menu.visualItemRect(menu.Item(0)).center());
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(opened); }));
  // Restored only after the opener has run; earlier, the lookup could find the desktop's real one.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(ReadFileBytes(opened), CQorvFileLib::ExtractFilePathNoDelimiter(GetAppFileName()));
}
