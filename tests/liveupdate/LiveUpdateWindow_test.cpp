/*
 * Runs the live update window from opening to its end against the fixture's server and checks what
 * is left behind: the dialogs asked, the setup file, the started setup and the callback count.
 * Each test sets the replies for the manifest and the setup, then calls RunWindow, which returns
 * after the window has been freed. The setup is a small shell script that writes its arguments to
 * a file, so the tests can tell whether it ran.
 */
#include "foundation/Qorvapp.h"
#include "foundation/Qorvlocale.h"
#include "liveupdate/Qorvformliveupdate.h"
#include "tests/liveupdate/LiveUpdateFixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class CLiveUpdateWindowTest : public CLiveUpdateTest {
 protected:
  // The script writes to a .part file and renames it, so once the final file exists its content is
  // complete and a waiting test can read it straight away.
  CLiveUpdateWindowTest() {
    // A setup that notes the arguments it was started with.
    m_Setup = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + m_Started + ".part\" && mv \"" + m_Started +
              ".part\" \"" + m_Started + "\"\n";
  }

  // Opens the window on the job and waits until it is gone.
  void RunWindow(bool cancel = false) {
    // The window is watched through a QPointer, which turns null when the window is deleted;
    // nothing here deletes it, so it has to end its own life.
    CQorvLiveUpdateJob job;
    job.Update = Settings();
    job.SetupFile = m_SetupFile;
    job.PublicKeyFile = m_PublicKeyFile;
    m_Window = new TQorvFormLiveUpdate(m_Context, nullptr, job, [this] { ++m_AfterSetup; });
    m_Window->show();
    if (cancel) {
      // Waits for the first bytes, so that the cancel falls into a running download and not before
      // it.
      ASSERT_TRUE(WaitUntil([this] { return m_Window->Worker()->Done() > 0; }));
      // Must be set before close(), which asks for confirmation and takes its answer from here.
      m_Dialogs.Answers = {kQorvMrOk};
      m_Window->close();
    }
    ASSERT_TRUE(WaitFreed(m_Window));
  }
  void Serve(const std::string& manifest, const std::string& setup) {
    Route("/manifest.xml", CTestReply::Ok(manifest));
    Route("/setup", CTestReply::Ok(setup, "application/octet-stream"));
  }
  // A setup of 64 KiB of which the server sends half, then hangs up or falls silent.
  void ServeHalf(bool close, bool stall) {
    // The manifest describes all 65536 bytes and Content-Length promises them, but only 32768 are
    // sent, so the client can tell that the file is incomplete.
    const std::string setup(64 * 1024, 'x');
    Route("/manifest.xml", CTestReply::Ok(Manifest("2.15", SetupUrl(), setup)));
    Route("/setup", {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(setup.size()) +
                         "\r\n\r\n" + setup.substr(0, setup.size() / 2),
                     close, stall});
  }
  std::string SetupUrl() const { return m_Server->Url("/setup"); }

  const std::string m_SetupFile = m_Dir.File("liveupdate/tillora_LiveUpdate_Setup");
  const std::string m_Started = m_Dir.File("started");
  std::string m_Setup;
  QPointer<TQorvFormLiveUpdate> m_Window;
  int m_AfterSetup = 0;
};

}  // namespace

TEST_F(CLiveUpdateWindowTest, AGoodSignedSetupIsStartedOnceAndTheProgramEnds) {
  Serve(Manifest("2.15", SetupUrl(), m_Setup), m_Setup);
  RunWindow();
  EXPECT_TRUE(m_Dialogs.Asked.empty());
  EXPECT_EQ(m_AfterSetup, 1);
  // The setup runs as a process of its own and may still be working when the window is gone.
  ASSERT_TRUE(WaitUntil([this] { return fs::exists(m_Started); }));
  EXPECT_EQ(ReadFileBytes(m_Started),
            "/DIR=" + GetAppDir() + "/../../\n/LANG=" + CQorvLocale::GetLanguage() + "\n");
  struct stat info {};
  ASSERT_EQ(::stat(m_SetupFile.c_str(), &info), 0);
  // The mask leaves the permission bits: the owner may read, write and run the file, others have
  // no access.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(RequestsFor("/setup"), 1u);
}

TEST_F(CLiveUpdateWindowTest, ASetupThatFailsItsCheckNeverRuns) {
  const std::string other = m_Setup + "echo tampered\n";
  std::string plainUrl = SetupUrl();
  // Swaps the five characters "https" for "http" and leaves the rest of the address as it is.
  plainUrl.replace(0, 5, "http");
  // The digest of the served file, signed over another one.
  std::string badSignature = Manifest("2.15", SetupUrl(), m_Setup);
  // 11 is the length of signature=" including the quote, so this is where the value starts. Only
  // the Linux entry has this attribute, so the first match is the right one.
  const size_t signature = badSignature.find("signature=\"") + 11;
  badSignature.replace(signature, badSignature.find('"', signature) - signature, Sign(other));
  // Each case breaks one condition and leaves the others intact: the served bytes, the signature,
  // the scheme of the address, or the offered version.
  const struct {
    const char* what;
    std::string manifest;
    std::string served;
    std::string error;
  } cases[] = {
      {"tampered", Manifest("2.15", SetupUrl(), m_Setup), other,
       "The downloaded setup file is damaged,it is not the file the server offers."},
      {"wrong signature", badSignature, m_Setup,
       "The downloaded setup file is not signed by the maker."},
      {"http address", Manifest("2.15", plainUrl, m_Setup), m_Setup,
       "Live update only downloads over https,not from " + plainUrl + "."},
      {"same version", Manifest("2.14", SetupUrl(), m_Setup), m_Setup,
       "The current version is already the newly version,needn't upgrade."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The dialogs pile up over the cases, so the list is emptied to let each case expect exactly
    // one.
    m_Dialogs.Asked.clear();
    Serve(c.manifest, c.served);
    RunWindow();
    ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
    EXPECT_EQ(m_Dialogs.Asked[0].Text, c.error);
    EXPECT_FALSE(fs::exists(m_SetupFile));
  }
  // Gives a setup started by mistake time to write its file; without the pause the next check
  // could pass too early.
  QTest::qWait(100);
  EXPECT_FALSE(fs::exists(m_Started));
  EXPECT_EQ(m_AfterSetup, 0);
}

TEST_F(CLiveUpdateWindowTest, CancelDuringAThrottledDownloadLeavesNoFileAndNoError) {
  // Half the file, then nothing more.
  ServeHalf(false, true);
  RunWindow(true);
  // The only dialog is the confirmation; a second one would mean that the cancelled download was
  // reported as an error.
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_EQ(m_Dialogs.Asked[0].Text, "Are you sure cancel live update and close the window?");
  EXPECT_FALSE(fs::exists(m_SetupFile));
  EXPECT_EQ(m_AfterSetup, 0);
}

TEST_F(CLiveUpdateWindowTest, ADroppedDownloadDeletesThePartAndIsReportedAfterClosing) {
  // The server closes the connection after half the file, so the download fails without any
  // cancel.
  ServeHalf(true, false);
  RunWindow();
  ASSERT_EQ(m_Dialogs.Asked.size(), 1u);
  EXPECT_FALSE(m_Dialogs.Asked[0].Text.empty());
  EXPECT_FALSE(fs::exists(m_SetupFile));
  EXPECT_EQ(m_AfterSetup, 0);
}
