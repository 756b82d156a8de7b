#include "data/Qorvinidb.h"
#include "foundation/Qorvlibrary.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class IniDbTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_Db.Open(m_Path, 1, m_Error)) << m_Error; }

  CTempDir m_Dir;
  std::string m_Path = m_Dir.File("settings.inidb");
  CQorvIniDb m_Db;
  std::string m_Error;
};

}  // namespace

TEST_F(IniDbTest, TypedValuesReadBackWithTheirDefaults) {
  ASSERT_TRUE(m_Db.WriteText("Raw$Int", "12.7", m_Error));
  ASSERT_TRUE(m_Db.WriteText("Raw$One", "1", m_Error));
  ASSERT_TRUE(m_Db.WriteText("Raw$No", "no", m_Error));
  ASSERT_TRUE(m_Db.WriteInt("Form$Width", -640));
  ASSERT_TRUE(m_Db.WriteFloat("Form$Scale", 1.25));
  ASSERT_TRUE(m_Db.WriteBool("Form$Max", true));
  EXPECT_EQ(m_Db.ReadInt("Form$Height", 800), 800);
  EXPECT_EQ(m_Db.ReadInt("Raw$Int", 800), 12);
  EXPECT_EQ(m_Db.ReadInt("Form$Width", 0), -640);
  EXPECT_DOUBLE_EQ(m_Db.ReadFloat("Form$Scale", 0), 1.25);
  EXPECT_DOUBLE_EQ(m_Db.ReadFloat("Form$Missing", 0.5), 0.5);
  EXPECT_TRUE(m_Db.ReadBool("Raw$One", false));
  EXPECT_FALSE(m_Db.ReadBool("Raw$No", true));
  EXPECT_TRUE(m_Db.ReadBool("Form$Max", false));
  EXPECT_TRUE(m_Db.ReadBool("Form$Missing", true));
  EXPECT_EQ(CRawDb(m_Path).Scalar("SELECT value FROM tbl_user_config WHERE name='Form$Scale'"),
            "1.25");
  std::string value;
  EXPECT_TRUE(m_Db.ReadText("form$width", "", value, m_Error));
  EXPECT_EQ(value, "-640");
}

TEST_F(IniDbTest, WritingTheStoredValueAgainWritesNothing) {
  ASSERT_TRUE(m_Db.WriteText("LiveUpdate$LastCheckLiveUpdateTime", "45000.5", m_Error));
  CRawDb raw(m_Path);
  ASSERT_TRUE(raw.Exec("CREATE TABLE writes(n)"));
  ASSERT_TRUE(
      raw.Exec("CREATE TRIGGER w AFTER UPDATE ON tbl_user_config BEGIN "
               "INSERT INTO writes VALUES(1); END"));
  EXPECT_TRUE(m_Db.WriteText("LiveUpdate$LastCheckLiveUpdateTime", "45000.5", m_Error));
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM writes"), "0");
  EXPECT_TRUE(m_Db.WriteText("LiveUpdate$LastCheckLiveUpdateTime", "45001", m_Error));
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM writes"), "1");
}

TEST_F(IniDbTest, AClosedStoreGivesDefaultsAndRefusesWrites) {
  m_Db.Close();
  EXPECT_FALSE(m_Db.IsOpen());
  EXPECT_EQ(m_Db.GetSession(), nullptr);
  std::string value;
  EXPECT_FALSE(m_Db.ReadText("a", "dflt", value, m_Error));
  EXPECT_EQ(value, "dflt");
  EXPECT_EQ(m_Error, "The INI database is not opened.");
  m_Error.clear();
  EXPECT_FALSE(m_Db.WriteText("a", "b", m_Error));
  EXPECT_EQ(m_Error, "The INI database is not opened.");
  EXPECT_EQ(m_Db.ReadInt("a", 800), 800);
  EXPECT_DOUBLE_EQ(m_Db.ReadFloat("a", 2.5), 2.5);
  EXPECT_TRUE(m_Db.ReadBool("a", true));
  EXPECT_FALSE(m_Db.WriteInt("a", 1));
  EXPECT_FALSE(m_Db.WriteFloat("a", 1));
  EXPECT_FALSE(m_Db.WriteBool("a", true));
}

TEST_F(IniDbTest, ANewerFileIsRefusedAndTheStoreStaysClosed) {
  ASSERT_TRUE(m_Db.GetSession()->SetDbVersion(4, m_Error)) << m_Error;
  EXPECT_FALSE(m_Db.Open(m_Path, 3, m_Error));
  EXPECT_EQ(m_Error,
            "Application can't open the high version database which is V4,this application can "
            "open the largest database version is V3.");
  EXPECT_FALSE(m_Db.IsOpen());
}

TEST_F(IniDbTest, WorkerThreadsGiveTheirConnectionsBack) {
  CQorvTSql* session = m_Db.GetSession();
  RunOnThread([&] {
    std::string error;
    EXPECT_TRUE(m_Db.WriteText("Worker$Seen", "yes", error)) << error;
    EXPECT_FALSE(session->HoldsConnection());
  });
  // A thread that already held its connection keeps it.
  EXPECT_TRUE(session->HoldsConnection());
  EXPECT_EQ(m_Db.ReadInt("Worker$Missing", 3), 3);
  EXPECT_TRUE(session->HoldsConnection());
  EXPECT_EQ(session->GetConnectionCount(), 2);
}

TEST(IniDbSharedTest, OpenSharedCreatesTheMissingFolderWhenAsked) {
  CTempDir dir;
  const std::string path = dir.File("Quendal/Tillora/tillora.inidb");
  std::string error;
  CQorvIniDb plain;
  EXPECT_FALSE(plain.Open(path, 1, error));
  EXPECT_EQ(error, "unable to open database file");
  EXPECT_FALSE(CQorvIniDb::OpenShared(false, path, 1, error));
  EXPECT_FALSE(std::filesystem::exists(dir.File("Quendal")));
  ASSERT_TRUE(CQorvIniDb::OpenShared(true, path, 1, error)) << error;
  EXPECT_TRUE(QorvIniDb().IsOpen());
  EXPECT_TRUE(QorvIniDb().WriteBool("Shared$Flag", true));
  QorvRunLibraryShutdownSteps();  // library shut-down closes the shared store
  EXPECT_FALSE(QorvIniDb().IsOpen());
  EXPECT_EQ(CRawDb(path).Scalar("SELECT value FROM tbl_user_config WHERE name='Shared$Flag'"),
            "true");
}
