#include "data/Qorvtsql.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// A small schema in two steps; `failAfter` makes a real statement fail halfway through a step.
struct CTestSchema {
  std::string failAfter;  // "", "items table" (in step 2) or "price column" (in step 3)
  std::vector<int32_t> calledWith;

  QorvUpgradeProc Proc() {
    return [this](void*, CQorvTSql& session, int32_t& version, std::string& error) {
      calledWith.push_back(version);
      auto query = session.CreateQuery(error);
      if (!query) return false;
      if (version < 2) {
        version = 2;
        if (!query->ExecDirect("CREATE TABLE items(id PRIMARY KEY NOT NULL,name NVARCHAR(255))",
                               error))
          return false;
        if (failAfter == "items table" &&
            !query->ExecDirect("CREATE INDEX idx_items_bad ON items(missing)", error))
          return false;
        if (!query->ExecDirect("CREATE INDEX idx_items_name ON items(name)", error) ||
            !session.SetDbVersion(2, error))
          return false;
      }
      if (version < 3) {
        version = 3;
        if (!query->ExecDirect("ALTER TABLE items ADD price MONEY", error)) return false;
        if (failAfter == "price column" &&
            !query->ExecDirect("ALTER TABLE items ADD price MONEY", error))
          return false;
        if (!session.SetDbVersion(3, error)) return false;
      }
      return true;
    };
  }
};

class TSqlServicesTest : public ::testing::Test {
 protected:
  // Opens the file at the version with a session of its own and closes it again.
  bool OpenFile(const std::string& path, int32_t version, CTestSchema* schema, std::string& error) {
    auto session = MakeSession(path);
    if (schema) session->SetUpgradeProc(schema->Proc());
    return session->OpenWithVersion(nullptr, version, error);
  }

  std::string Description(const std::string& path) { return "SQLite(" + path + ")"; }

  CTempDir m_Dir;
  std::string m_Path = m_Dir.File("services.inidb");
  std::string m_Error;
};

}  // namespace

TEST_F(TSqlServicesTest, ANewFileGetsTheSystemTablesAndVersionOneBeforeTheUpgrade) {
  CLogCapture log(m_Dir.File("upgrade.log"));
  CTestSchema schema;
  ASSERT_TRUE(OpenFile(m_Path, 3, &schema, m_Error)) << m_Error;
  EXPECT_EQ(schema.calledWith, std::vector<int32_t>{1});
  CRawDb raw(m_Path);
  EXPECT_EQ(raw.Scalar("SELECT sql FROM sqlite_master WHERE name='tbl_user_config'"),
            "CREATE TABLE tbl_user_config(name NVARCHAR(255) PRIMARY KEY NOT NULL,value LONGTEXT)");
  EXPECT_EQ(raw.Scalar("SELECT sql FROM sqlite_master WHERE name='tbl_ids'"),
            "CREATE TABLE tbl_ids(name NVARCHAR(255) PRIMARY KEY NOT NULL,nextid BIGINT)");
  EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "3");
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM pragma_table_info('items') WHERE name='price'"), "1");
  EXPECT_NE(log.Text().find("Upgrade database " + Description(m_Path) + " from V1 to V3 success."),
            std::string::npos);
}

TEST_F(TSqlServicesTest, OpeningAtTheStoredVersionWritesNothing) {
  CTestSchema schema;
  ASSERT_TRUE(OpenFile(m_Path, 3, &schema, m_Error)) << m_Error;
  const std::string before = ReadFileBytes(m_Path);
  ASSERT_TRUE(OpenFile(m_Path, 3, &schema, m_Error)) << m_Error;
  EXPECT_EQ(schema.calledWith.size(), 1u);
  EXPECT_EQ(ReadFileBytes(m_Path), before);
}

TEST_F(TSqlServicesTest, ANewerDatabaseIsRefusedWithNothingWritten) {
  {
    auto session = MakeSession(m_Path);
    ASSERT_TRUE(session->OpenWithVersion(nullptr, 1, m_Error)) << m_Error;
    ASSERT_TRUE(session->SetDbVersion(4, m_Error)) << m_Error;
  }
  const std::string before = ReadFileBytes(m_Path);
  CTestSchema schema;
  EXPECT_FALSE(OpenFile(m_Path, 3, &schema, m_Error));
  EXPECT_EQ(m_Error,
            "Application can't open the high version database which is V4,this application can "
            "open the largest database version is V3.");
  EXPECT_TRUE(schema.calledWith.empty());
  EXPECT_EQ(ReadFileBytes(m_Path), before);
}

TEST_F(TSqlServicesTest, AnUpgradeWithoutProcedureIsRefusedWithNothingWritten) {
  ASSERT_TRUE(OpenFile(m_Path, 1, nullptr, m_Error)) << m_Error;
  const std::string before = ReadFileBytes(m_Path);
  EXPECT_FALSE(OpenFile(m_Path, 2, nullptr, m_Error));
  EXPECT_EQ(m_Error, "No upgrade procedure assigned.");
  EXPECT_EQ(ReadFileBytes(m_Path), before);
}

TEST_F(TSqlServicesTest, AFailedUpgradeOfAnExistingFileLeavesNothingOfTheCall) {
  ASSERT_TRUE(OpenFile(m_Path, 1, nullptr, m_Error)) << m_Error;
  CTestSchema broken{"items table", {}};
  EXPECT_FALSE(OpenFile(m_Path, 3, &broken, m_Error));
  EXPECT_EQ(m_Error, "Upgrade database " + Description(m_Path) +
                         " from V1 to V2 fail,the error message is \"no such column: missing\".");
  CRawDb raw(m_Path);
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name='items'"), "0");
  EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "1");
  CTestSchema fixed;
  EXPECT_TRUE(OpenFile(m_Path, 3, &fixed, m_Error)) << m_Error;
}

// A new file keeps its system tables at version 1 but none of a failed step, so the next
// opening runs the steps again instead of failing on what the broken one left.
TEST_F(TSqlServicesTest, AFailedUpgradeOfANewFileNeverStrandsIt) {
  for (const std::string failAfter : {"items table", "price column"}) {
    SCOPED_TRACE(failAfter);
    const std::string path = m_Dir.File(failAfter + ".inidb");
    CTestSchema broken{failAfter, {}};
    EXPECT_FALSE(OpenFile(path, 3, &broken, m_Error));
    {
      CRawDb raw(path);
      EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "1");
      EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM tbl_ids"), "0");
      EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%items%'"), "0");
    }
    CTestSchema fixed;
    EXPECT_TRUE(OpenFile(path, 3, &fixed, m_Error)) << m_Error;
    EXPECT_EQ(fixed.calledWith, std::vector<int32_t>{1});
  }
}

TEST_F(TSqlServicesTest, FilesThatCannotBeOpenedAreLeftAsTheyWere) {
  const std::string notADatabase = m_Dir.File("notes.inidb");
  const std::string junk(5000, 'x');
  WriteFileBytes(notADatabase, junk);
  EXPECT_FALSE(OpenFile(notADatabase, 3, nullptr, m_Error));
  EXPECT_EQ(m_Error, "file is not a database");
  EXPECT_EQ(ReadFileBytes(notADatabase), junk);

  const std::string inMissingFolder = m_Dir.File("missing/folder/a.inidb");
  EXPECT_FALSE(OpenFile(inMissingFolder, 3, nullptr, m_Error));
  EXPECT_EQ(m_Error, "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(m_Dir.File("missing")));

  const std::string inReadOnlyFolder = ReadOnlyFolder(m_Dir.Path()) + "/a.inidb";
  EXPECT_FALSE(OpenFile(inReadOnlyFolder, 3, nullptr, m_Error));
  EXPECT_EQ(m_Error, "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(inReadOnlyFolder));
}

TEST_F(TSqlServicesTest, ALockedDatabaseIsReportedAndLeftAsItWas) {
  // A file of this program whose writer holds the write lock.
  ASSERT_TRUE(OpenFile(m_Path, 1, nullptr, m_Error)) << m_Error;
  const std::string before = ReadFileBytes(m_Path);
  {
    CRawDb writer(m_Path);
    ASSERT_TRUE(writer.Exec("BEGIN IMMEDIATE"));
    EXPECT_FALSE(OpenFile(m_Path, 1, nullptr, m_Error));
    EXPECT_EQ(m_Error, "database is locked");
  }
  EXPECT_EQ(ReadFileBytes(m_Path), before);

  // A database of another journal mode held under an exclusive lock.
  const std::string other = m_Dir.File("other.inidb");
  CRawDb owner(other);
  ASSERT_TRUE(owner.Exec("CREATE TABLE t(v)"));
  ASSERT_TRUE(owner.Exec("BEGIN EXCLUSIVE"));
  const std::string otherBefore = ReadFileBytes(other);
  EXPECT_FALSE(OpenFile(other, 1, nullptr, m_Error));
  EXPECT_EQ(m_Error, "database is locked");
  EXPECT_EQ(ReadFileBytes(other), otherBefore);
}

TEST_F(TSqlServicesTest, CountersStartAtOneAndKeepTheNextValue) {
  auto session = MakeSession(m_Path);
  ASSERT_TRUE(session->OpenWithVersion(nullptr, 1, m_Error)) << m_Error;
  auto query = session->CreateQuery(m_Error);
  CRawDb raw(m_Path);
  const struct {
    const char* name;
    int64_t id;
  } calls[] = {{"bills", 1}, {"bills", 2}, {"BILLS", 3}, {"refunds", 1}};
  for (const auto& call : calls) {
    int64_t id = 0;
    EXPECT_TRUE(session->NextId(query.get(), call.name, id, m_Error)) << m_Error;
    EXPECT_EQ(id, call.id) << call.name;
  }
  EXPECT_EQ(raw.Scalar("SELECT nextid FROM tbl_ids WHERE name='bills'"), "4");
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM tbl_ids"), "2");

  int64_t id = 0;
  m_Error = "unchanged";
  EXPECT_FALSE(session->NextId(nullptr, "bills", id, m_Error));
  EXPECT_EQ(id, -1);
  EXPECT_EQ(m_Error, "");
  ASSERT_TRUE(raw.Exec("UPDATE tbl_ids SET nextid='abc' WHERE name='bills'"));
  EXPECT_FALSE(session->NextId(query.get(), "bills", id, m_Error));
  EXPECT_EQ(id, -1);
  EXPECT_EQ(m_Error, "Field nextid can not be converted from \"abc\".");
}

TEST_F(TSqlServicesTest, SettingsWriteOnlyWhatChanged) {
  auto session = MakeSession(m_Path);
  ASSERT_TRUE(session->OpenWithVersion(nullptr, 1, m_Error)) << m_Error;
  CRawDb raw(m_Path);
  ASSERT_TRUE(raw.Exec("CREATE TABLE writes(kind TEXT)"));
  ASSERT_TRUE(
      raw.Exec("CREATE TRIGGER on_insert AFTER INSERT ON tbl_user_config BEGIN "
               "INSERT INTO writes VALUES('insert'); END"));
  ASSERT_TRUE(
      raw.Exec("CREATE TRIGGER on_update AFTER UPDATE ON tbl_user_config BEGIN "
               "INSERT INTO writes VALUES('update'); END"));
  const std::string hostile = "x'); DROP TABLE tbl_ids; --";
  const struct {
    std::string name, value, writes;
  } steps[] = {
      {"Form$Width", "800", "insert"},
      {"Form$Width", "800", "insert"},  // unchanged: no write
      {"FORM$WIDTH", "800", "insert"},  // the name matches without case
      {"Form$Width", "Wide", "insert,update"},
      {"Form$Width", "wide", "insert,update,update"},  // values compare with case
      {"Form$Width", "", "insert,update,update,update"},
      {hostile, hostile, "insert,update,update,update,insert"},
  };
  auto query = session->CreateQuery(m_Error);
  for (const auto& step : steps) {
    EXPECT_TRUE(session->SetConfig(query.get(), step.name, step.value, m_Error)) << m_Error;
    EXPECT_EQ(raw.Scalar("SELECT group_concat(kind) FROM writes"), step.writes) << step.value;
    std::string stored;
    EXPECT_TRUE(session->GetConfig(step.name, "default", stored, m_Error)) << m_Error;
    EXPECT_EQ(stored, step.value);
  }
  EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM tbl_ids"), "0");

  std::string value = "x";
  EXPECT_TRUE(session->GetConfig("Absent", "fallback", value, m_Error));
  EXPECT_EQ(value, "fallback");
  for (const bool write : {false, true}) {
    m_Error.clear();
    EXPECT_FALSE(write ? session->SetConfig(nullptr, "a", "b", m_Error)
                       : session->GetConfig(nullptr, "a", "b", value, m_Error));
    EXPECT_EQ(m_Error, "Invalid NULL pointer assigned.");
  }
}

TEST_F(TSqlServicesTest, IntegerSettingsFallBackToTheirDefault) {
  auto session = MakeSession(m_Path);
  int32_t value = 0;
  EXPECT_FALSE(session->GetConfigInt("a", value, 5, m_Error));  // no settings table yet
  EXPECT_EQ(value, 5);
  ASSERT_TRUE(session->OpenWithVersion(nullptr, 1, m_Error)) << m_Error;
  const struct {
    const char* stored;
    int32_t expected;
  } cases[] = {{"12", 12}, {"-3", -3}, {"abc", 5}, {"", 5}, {"99999999999", 5}, {nullptr, 5}};
  for (const auto& c : cases) {
    CRawDb(m_Path).Exec("DELETE FROM tbl_user_config WHERE name='n'");
    if (c.stored) {
      ASSERT_TRUE(session->SetConfig("n", c.stored, m_Error)) << m_Error;
    }
    EXPECT_TRUE(session->GetConfigInt("n", value, 5, m_Error)) << m_Error;
    EXPECT_EQ(value, c.expected) << (c.stored ? c.stored : "absent");
  }
  ASSERT_TRUE(session->SetConfigInt("n", -42, m_Error));
  EXPECT_EQ(CRawDb(m_Path).Scalar("SELECT value FROM tbl_user_config WHERE name='n'"), "-42");
}
