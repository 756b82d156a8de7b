/*
 * Tests how the manifest is parsed and fetched and how the monitor decides between a stored check
 * and a new request. Monitor tests set a manual clock, store the result of an earlier check, start
 * the monitor and compare its answer with the server's request count and the stored values. The
 * answer comes back through the event loop, so the loop has to turn before a test can see it.
 */
#include "data/Qorvinidb.h"
#include "liveupdate/Qorvliveupdatemanifest.h"
#include "liveupdate/Qorvliveupdatemonitor.h"
#include "tests/liveupdate/LiveUpdateFixture.h"

#include <chrono>
#include <optional>
#include <thread>

namespace {

// Times are counted in days with the time of day as the fraction, so .5 is noon and one day is 1.
constexpr double kDay = 1;
constexpr double kNow = 46370.5;  // 2026-12-14 12:00

class CLiveUpdateMonitorTest : public CLiveUpdateTest {
 protected:
  CLiveUpdateMonitorTest() { m_Clock.SetNow(kNow); }

  // Writes the result of an earlier check as the monitor would find it. Name and date are fixed
  // because the prompt of a replayed check is built from them.
  void Store(double checked, const std::string& version, bool success) {
    std::string error;
    m_States.WriteFloat("LiveUpdate$LastCheckLiveUpdateTime", checked);
    m_States.WriteText("LiveUpdate$LastCheckLiveUpdateAppName", "Tillora", error);
    m_States.WriteText("LiveUpdate$LastCheckLiveUpdateAppVersion", version, error);
    m_States.WriteText("LiveUpdate$LastCheckLiveUpdateDate", "2026-12-01", error);
    m_States.WriteBool("LiveUpdate$LastCheckLiveUpdateSuccess", success);
  }
  // Starts the monitor and waits for its answer, when it gives one.
  std::optional<CQorvLiveUpdateNews> Check(CQorvLiveUpdateMonitor& monitor) {
    std::optional<CQorvLiveUpdateNews> heard;
    // 172800 seconds are two days: a check stored one day ago is still replayed, one from three
    // days ago is not.
    monitor.StartMonitor(172800, Settings(),
                         [&heard](const CQorvLiveUpdateNews& news) { heard = news; });
    // The end of the check only means that the answer has been posted; processEvents then delivers
    // it. Both happen before returning, because the callback writes to the local variable heard.
    WaitUntil([&] { return !monitor.IsChecking(); });
    QCoreApplication::processEvents();
    return heard;
  }

  CQorvManualClock m_Clock;
};

}  // namespace

TEST(LiveUpdateManifestTest, TheFirstMatchingEntryCountsAndItNeedsAUrl) {
  // Holds the right id on a wrong element, a wrong id on the right element, the expected entry,
  // and a newer one after it that must be ignored.
  const std::string two =
      "<m><x app_id=\"A\" url=\"u0\"/><app app_id=\"B\" url=\"u1\"/>"
      "<app app_id=\"A\" version=\"2.15\" name=\"N\" date=\"D\" url=\"u2\"/>"
      "<app app_id=\"A\" version=\"2.16\" url=\"u3\"/></m>";
  CQorvLiveUpdateEntry entry;
  std::string error;
  ASSERT_TRUE(ParseLiveUpdateManifest(two, "A", entry, error)) << error;
  EXPECT_EQ(entry.Version, "2.15");
  EXPECT_EQ(entry.Url, "u2");
  const struct {
    const char* xml;
    // Tells whether the text is well-formed XML. The first two cases are, and fail for an empty
    // address and for an id in the wrong case; the last has an unclosed element.
    bool parses;
  } refused[] = {{"<m><app app_id=\"A\" version=\"2.15\" url=\"\"/></m>", true},
                 {"<m><app app_id=\"a\" url=\"u\"/></m>", true},
                 {"<m><app app_id=\"A\" url=\"u\"></m>", false}};
  for (const auto& c : refused) {
    EXPECT_FALSE(ParseLiveUpdateManifest(c.xml, "A", entry, error)) << c.xml;
    // Well-formed manifests without a usable entry give this fixed message; broken XML must give a
    // different one.
    EXPECT_EQ(error == "Live update setting file is invalid.", c.parses) << error;
  }
}

TEST_F(CLiveUpdateTest, OnlyASmallManifestOverHttpsIsRead) {
  Route("/manifest.xml", CTestReply::Ok(Manifest("2.15", "https://x/setup", "s")));
  // One byte above the limit, the smallest size that must be refused.
  Route("/huge.xml", CTestReply::Ok(std::string(kQorvMaxManifestSize + 1, ' ')));
  CQorvHttpClient http(true, Settings().Http);
  CQorvLiveUpdateEntry entry;
  std::string error;
  EXPECT_TRUE(
      ReadLiveUpdateManifest(http, m_Server->Url("/manifest.xml"), "Tillora_Linux64", entry, error))
      << error;
  EXPECT_FALSE(
      ReadLiveUpdateManifest(http, m_Server->Url("/huge.xml"), "Tillora_Linux64", entry, error));
  EXPECT_EQ(error, "Live update setting file is invalid.");
  std::string plain = m_Server->Url("/manifest.xml");
  plain.replace(0, 5, "http");
  EXPECT_FALSE(ReadLiveUpdateManifest(http, plain, "Tillora_Linux64", entry, error));
  EXPECT_EQ(error, "Live update only downloads over https,not from " + plain + ".");
  // Only the first read counts; the refused http address brought no further request.
  EXPECT_EQ(RequestsFor("/manifest.xml"), 1u);
}

TEST_F(CLiveUpdateMonitorTest, ACheckOfYesterdayIsReplayedWithoutAskingTheServer) {
  Store(kNow - 1 * kDay, "2.15", true);
  CQorvLiveUpdateMonitor monitor(m_States, m_Clock);
  const std::optional<CQorvLiveUpdateNews> news = Check(monitor);
  ASSERT_TRUE(news.has_value());
  EXPECT_TRUE(news->Success);
  EXPECT_EQ(news->Version, "2.15");
  EXPECT_EQ(monitor.GetUpgradePrompt(), "Click here upgrade to newly Tillora 2.15 2026-12-01");
  // The news came from the stored values alone: no route was set and no request arrived.
  EXPECT_TRUE(m_Server->Requests().empty());
}

TEST_F(CLiveUpdateMonitorTest, AnOldOrFutureCheckAsksTheServerAndStoresTheAnswer) {
  // The offered version counts as news when it differs from 2.14, even if it is lower. A time in
  // the future is treated like an expired one, and 0 stands in for a check long past.
  const struct {
    double checked;
    const char* offered;
    bool news;
  } cases[] = {{kNow - 3 * kDay, "2.15", true},
               {kNow - 3 * kDay, "2.14", false},
               {kNow - 3 * kDay, "2.13", true},  // versions are compared as text
               {kNow + 1 * kDay, "2.15", true},  // the clock was set back
               {0, "2.15", true}};
  // The server keeps its requests over all cases, so the expected count goes up by one each time.
  size_t asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + " stored at " + std::to_string(c.checked));
    // An empty version and no success are stored, so a replay of the old result could not pass for
    // the new answer.
    Store(c.checked, "", false);
    Route("/manifest.xml", CTestReply::Ok(Manifest(c.offered, "https://x/setup", "s")));
    CQorvLiveUpdateMonitor monitor(m_States, m_Clock);
    const std::optional<CQorvLiveUpdateNews> news = Check(monitor);
    EXPECT_EQ(RequestsFor("/manifest.xml"), ++asked);
    ASSERT_TRUE(news.has_value());
    EXPECT_EQ(news->Success, c.news);
    EXPECT_EQ(news->Error, c.news ? ""
                                  : "The current version is already the newly version,needn't "
                                    "upgrade.");
    EXPECT_EQ(monitor.GetUpgradePrompt().empty(), !c.news);
    EXPECT_EQ(m_States.ReadFloat("LiveUpdate$LastCheckLiveUpdateTime", 0), kNow);
    // The default is the opposite of what is expected, so a value that was never written fails the
    // test.
    EXPECT_EQ(m_States.ReadBool("LiveUpdate$LastCheckLiveUpdateSuccess", !c.news), c.news);
  }
}

TEST_F(CLiveUpdateMonitorTest, AnAnswerForAMonitorThatIsGoneIsDropped) {
  Store(0, "", false);
  Route("/manifest.xml", CTestReply::Ok(Manifest("2.15", "https://x/setup", "s")));
  bool heard = false;
  {
    CQorvLiveUpdateMonitor monitor(m_States, m_Clock);
    monitor.StartMonitor(172800, Settings(),
                         [&heard](const CQorvLiveUpdateNews&) { heard = true; });
    // The answer is posted, not yet delivered: the loop does not turn while this waits.
    while (monitor.IsChecking()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Lets the loop turn now that the monitor is gone, so a posted answer that was still delivered
  // would show up here.
  QTest::qWait(50);
  EXPECT_FALSE(heard);
  // The 0 stored at the start is still there; a default of -1 would reveal a missing value.
  EXPECT_EQ(m_States.ReadFloat("LiveUpdate$LastCheckLiveUpdateTime", -1), 0);
}
