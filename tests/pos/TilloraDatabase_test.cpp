/*
 * Checks the till's bill store from the making of its file to the hand-over of bills to the head
 * office. The file tests build an SQLite file on disk, turn it back by hand into an older or newer
 * version, open it again through the till's upgrade path, and read the result over a separate raw
 * connection. The parameterized tests start from a fresh database of each engine and write through
 * short-lived CTilloraDatabase objects on one shared session, then check rows with raw SQL. Time
 * comes from a manual clock there, so stored times can be compared exactly. Several tests depend
 * on call order, because ids and change numbers count up with each write.
 */
#include "pos/bills/TilloraDatabase.h"

#include "pos/headoffice/TilloraOutbox.h"

#include "foundation/Qorvapp.h"
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvfilelib.h"
#include "tests/data/DataTestSupport.h"
#include "tests/pos/PosTestSupport.h"
#include "tests/support/TestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Gives a date and time as the day-based number the store uses, where 1.0 / 1440 is one minute. A
// date that can't be encoded marks the test as failed but still returns a value, since EXPECT_TRUE
// doesn't stop the caller.
double At(int year, int month, int day, int hour, int minute, int second, int millisecond = 0) {
  double value = 0;
  EXPECT_TRUE(
      CQorvAppUtil::EncodeDateTime(year, month, day, hour, minute, second, millisecond, value));
  return value;
}

// The columns of the bill table as "name type", in order.
const char* const kColumnsSql =
    "SELECT group_concat(name || ' ' || type, ',') FROM "
    "(SELECT name, type FROM pragma_table_info('tbl_trade_bills') ORDER BY cid)";
// The statements of the bill table's own indexes, in the order they were made.
const char* const kIndexesSql =
    "SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE type='index' AND "
    "tbl_name='tbl_trade_bills' AND sql IS NOT NULL ORDER BY rowid)";

// The expected answer of kColumnsSql for the columns of version 2. The id column has no declared
// type, so its entry is "id " with nothing after the space. Tests that need a CREATE TABLE
// statement cut those three characters with substr(3) and put "id PRIMARY KEY NOT NULL" in front.
const std::string kVersion2Columns =
    "id ,gateway_name NVARCHAR(255),subject LONGTEXT,customer_name LONGTEXT,"
    "sheet_no NVARCHAR(255),online_trade_no NVARCHAR(255),total MONEY,discount MONEY,"
    "income MONEY,outgo MONEY,remain MONEY,trade_time DATETIME,created DATETIME,"
    "user_name NVARCHAR(255),user_real_name NVARCHAR(255),terminal_id NVARCHAR(255),"
    "store_id NVARCHAR(255),attributes BIGINT,remark LONGTEXT";
// Starts with a comma so it can be appended directly to the version 2 list. The order matters:
// added columns get the next cid, and kColumnsSql sorts by cid.
const std::string kVersion3Columns =
    ",payment MONEY,open_id NVARCHAR(255),score_payment MONEY,voucher_payment MONEY,"
    "merchant_id NVARCHAR(255)";
const std::string kVersion5Columns = ",change_no BIGINT";

const char* const kDayReportsSql = "SELECT sql FROM sqlite_master WHERE name='tbl_day_reports'";
// Compared letter for letter with the statement SQLite keeps in sqlite_master, so even a changed
// space in the upgrade step shows up as a failure.
const std::string kDayReportsTable =
    "CREATE TABLE tbl_day_reports (number BIGINT PRIMARY KEY NOT NULL,day DATETIME NOT "
    "NULL,closed DATETIME NOT NULL,lines LONGTEXT,cells LONGTEXT)";

const char* const kJournalColumnsSql =
    "SELECT group_concat(name || ' ' || type, ',') FROM "
    "(SELECT name, type FROM pragma_table_info('tbl_payment_journal') ORDER BY cid)";
const std::string kJournalColumns =
    "id ,kind NVARCHAR(255),gateway_name NVARCHAR(255),sheet_no NVARCHAR(255),"
    "refund_sheet_no NVARCHAR(255),online_trade_no NVARCHAR(255),subject LONGTEXT,amount MONEY,"
    "total MONEY,request_time DATETIME,created DATETIME,settled DATETIME,outcome NVARCHAR(255)";

// Pairs of index name ending and column name, in creation order. The two are kept apart because
// they are not equal in every row: the index on store_id ends in stort_id. The names are part of
// existing files, so they have to match exactly.
const char* const kVersion2Indexes[][2] = {
    {"gateway_name", "gateway_name"},       {"subject", "subject"},
    {"customer_name", "customer_name"},     {"sheet_no", "sheet_no"},
    {"online_trade_no", "online_trade_no"}, {"attributes", "attributes"},
    {"trade_time", "trade_time"},           {"stort_id", "store_id"},
    {"terminal_id", "terminal_id"},         {"user_name", "user_name"},
    {"user_real_name", "user_real_name"},
};

std::string IndexSql(const std::string& name, const std::string& column) {
  return "CREATE INDEX idx_trade_bills_" + name + " ON tbl_trade_bills(" + column + ")";
}

// Joins the statements as group_concat does in kIndexesSql, with a semicolon between them and none
// at the end. The result matches a file only when its indexes were made in the order of the array.
std::string Version2IndexesSql() {
  std::string sql;
  for (const auto& index : kVersion2Indexes)
    sql += (sql.empty() ? "" : ";") + IndexSql(index[0], index[1]);
  return sql;
}

int CountSemicolons(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), ';'));
}

// The documents folder and identity strings of a till, for the life of the object.
class CTillDataFolder {
 public:
  // Remembers the variable before replacing it. The environment and the identity strings belong to
  // the whole process, so the object has to be alive whenever the till's own code works out its
  // data folder.
  CTillDataFolder() {
    if (const char* previous = std::getenv("XDG_DOCUMENTS_DIR")) m_Previous = previous;
    ::setenv("XDG_DOCUMENTS_DIR", m_Dir.File("Documents").c_str(), 1);
    AppIdentity().CompanyName.Set("Quendal");
    AppIdentity().ProductName.Set("Tillora");
  }
  // Puts back what the constructor changed, so that later tests in the same process don't see this
  // folder. An empty m_Previous means there is no value to restore. The identity strings are
  // cleared, not restored. This body runs before m_Dir is destroyed.
  ~CTillDataFolder() {
    AppIdentity().CompanyName.Clear();
    AppIdentity().ProductName.Clear();
    if (m_Previous.empty())
      ::unsetenv("XDG_DOCUMENTS_DIR");
    else
      ::setenv("XDG_DOCUMENTS_DIR", m_Previous.c_str(), 1);
  }
  CTillDataFolder(const CTillDataFolder&) = delete;
  CTillDataFolder& operator=(const CTillDataFolder&) = delete;

  // Builds the path independently of GetTilloraDatabaseFileName, so that a test can compare the
  // two. The file is named after the running program: a test binary called pos_tests would get
  // pos_tests.inidb.
  std::string DatabaseFile() const {
    return m_Dir.File("Documents/Quendal/Tillora/") +
           CQorvFileLib::GetFileNameWithoutExtension(GetAppFileName()) + ".inidb";
  }

 private:
  CTempDir m_Dir;
  std::string m_Previous;
};

// A bill with its text and money fields filled in. The subject holds both kinds of quotes and a
// non-ASCII character, so a mistake in quoting or encoding shows when it is read back. Id and
// Created are left alone, because InsertBill sets them.
CPayBillItem SampleBill(const std::string& sheetNo, const std::string& gateway,
                        const std::string& merchant, double tradeTime, uint64_t attributes) {
  CPayBillItem bill;
  bill.GatewayName = gateway;
  bill.MerchantStringId = merchant;
  bill.Subject = "Tea 'n' \"cake\" 茶";
  bill.CustomerName = "li***@example.com";
  bill.OpenStringId = "open-1";
  bill.SheetNo = sheetNo;
  bill.OnlineTradeNo = "2024030522001";
  bill.Total = 12.34;
  bill.Payment = 11.34;
  bill.Discount = 1;
  bill.Income = 11.34;
  bill.Outgo = 0.5;
  bill.Remain = 100.01;
  bill.TradeTime = tradeTime;
  bill.Username = "anna";
  bill.Realname = "OP-1";
  bill.TerminalStringId = "T-01";
  bill.StoreStringId = "S-77";
  bill.Attributes = attributes;
  bill.Remark = "remark";
  bill.ScorePayment = 1.5;
  bill.VoucherPayment = 2.5;
  return bill;
}

// Turns a bill into a list of texts so that two bills can be compared with one EXPECT_EQ and a
// failure prints the fields. Money is compared to six decimals, as std::to_string writes it, and
// times to the millisecond.
std::vector<std::string> BillFields(const CPayBillItem& bill) {
  const auto money = [](double value) { return std::to_string(value); };
  return {std::to_string(bill.Id),
          bill.GatewayName,
          bill.MerchantStringId,
          bill.Subject,
          bill.CustomerName,
          bill.OpenStringId,
          bill.SheetNo,
          bill.OnlineTradeNo,
          money(bill.Total),
          money(bill.Payment),
          money(bill.Discount),
          money(bill.Income),
          money(bill.Outgo),
          money(bill.Remain),
          money(bill.ScorePayment),
          money(bill.VoucherPayment),
          CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", bill.TradeTime),
          CQorvAppUtil::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", bill.Created),
          bill.Username,
          bill.Realname,
          bill.TerminalStringId,
          bill.StoreStringId,
          std::to_string(bill.Attributes),
          bill.Remark};
}

// The bill store on a fresh database of each engine, opened as the till opens its file.
class TilloraDatabaseTest : public ::testing::TestWithParam<ETestEngine> {
 protected:
  // Checks the engine's database before using it. A failed ASSERT here also keeps the test body
  // from running, so the tests can rely on an open store with the full schema.
  void SetUp() override {
    ASSERT_EQ(m_Db.Error(), "");
    std::string error;
    ASSERT_TRUE(OpenTilloraDatabase(m_Store, m_Db.MakeSession(clock), error)) << error;
  }

  // Makes a new object on the same session for each call. A value that a test reads back therefore
  // comes from the database and not from something the writing object remembered.
  CTilloraDatabase Database() { return CTilloraDatabase(m_Store.GetSession(), clock); }
  CTestDatabase& Raw() { return m_Db; }

  // The order of these members matters. They are destroyed from last to first: the store goes
  // before the database its session was made from, and the clock given to that session goes last.
  CQorvManualClock clock;
  CTestDatabase m_Db{GetParam()};
  CQorvIniDb m_Store;
};

}  // namespace

TEST(TilloraDatabaseFileTest, ANewFileInTheDataFolderReachesVersionSix) {
  CTillDataFolder folder;
  // Makes sure the open below really creates the file; an old file would turn this into an upgrade
  // test.
  ASSERT_FALSE(CQorvFileLib::FileExists(folder.DatabaseFile()));
  EXPECT_EQ(GetTilloraDatabaseFileName(), folder.DatabaseFile());
  std::string error;
  CQorvIniDb store;
  ASSERT_TRUE(OpenTilloraDatabase(store, GetTilloraDatabaseFileName(), error)) << error;
  // Ends the till's own use of the file before the raw connection looks at it.
  store.Close();

  CRawDb raw(folder.DatabaseFile());
  EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "6");
  EXPECT_EQ(raw.Scalar(kColumnsSql), kVersion2Columns + kVersion3Columns + kVersion5Columns);
  EXPECT_EQ(raw.Scalar("SELECT count(*) FROM pragma_table_info('tbl_trade_bills')"), "25");
  EXPECT_EQ(raw.Scalar(kDayReportsSql), kDayReportsTable);
  EXPECT_EQ(raw.Scalar(kJournalColumnsSql), kJournalColumns);
  const std::string indexes = raw.Scalar(kIndexesSql);
  EXPECT_EQ(indexes, Version2IndexesSql() + ";" + IndexSql("merchant_id", "merchant_id"));
  // Eleven indexes of version 2 and the one on merchant_id are joined by 11 semicolons, so adding
  // 1 gives 12 statements.
  EXPECT_EQ(CountSemicolons(indexes) + 1, 12);
  // The table was made by the one statement of the first version, then extended (the engine
  // appends each added column to the stored statement).
  EXPECT_EQ(raw.Scalar("SELECT sql FROM sqlite_master WHERE name='tbl_trade_bills'"),
            "CREATE TABLE tbl_trade_bills (id PRIMARY KEY NOT NULL" + kVersion2Columns.substr(3) +
                ", payment MONEY, open_id NVARCHAR(255), score_payment MONEY, voucher_payment "
                "MONEY, merchant_id NVARCHAR(255), change_no BIGINT)");
  EXPECT_EQ(raw.Scalar("SELECT sql FROM sqlite_master WHERE name='tbl_head_office_outbox'"),
            "CREATE TABLE tbl_head_office_outbox (bill_id BIGINT NOT NULL,change_no BIGINT NOT "
            "NULL,queued DATETIME,PRIMARY KEY(bill_id,change_no))");
  // The key is made when the file is created. It is kept here to show, after the second open, that
  // an existing key is not replaced; its form is 32 lower-case hexadecimal digits.
  const std::string key =
      raw.Scalar("SELECT value FROM tbl_user_config WHERE name='HeadOffice$TillKey'");
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  // Opening again changes nothing.
  ASSERT_TRUE(OpenTilloraDatabase(store, folder.DatabaseFile(), error)) << error;
  store.Close();
  EXPECT_EQ(raw.Scalar(kIndexesSql), indexes);
  EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='HeadOffice$TillKey'"), key);
}

TEST(TilloraDatabaseFileTest, AVersionTwoFileGetsOnlyTheNewColumnsIndexAndJournal) {
  CTempDir dir;
  const std::string path = dir.File("old.inidb");
  {
    // Opening at version 1 without an upgrade function gives a file with the store's own tables,
    // among them tbl_user_config. The bill table is then added by hand, so the upgrade code under
    // test has no part in preparing the old file.
    CQorvIniDb old;
    std::string error;
    ASSERT_TRUE(old.Open(path, 1, error)) << error;
  }
  {
    CRawDb raw(path);
    std::string create = "CREATE TABLE tbl_trade_bills (id PRIMARY KEY NOT NULL";
    create += kVersion2Columns.substr(3) + ")";
    ASSERT_TRUE(raw.Exec(create));
    // The old indexes are made in array order, because kIndexesSql sorts by rowid and the check at
    // the end expects them before the new merchant_id index.
    for (const auto& index : kVersion2Indexes) ASSERT_TRUE(raw.Exec(IndexSql(index[0], index[1])));
    ASSERT_TRUE(raw.Exec("UPDATE tbl_user_config SET value='2' WHERE name='__db_version'"));
    // Fills five columns and leaves the rest NULL, as a sparse old row would. The checks below
    // show that a NULL text reads as an empty string and a missing amount as 0.
    ASSERT_TRUE(
        raw.Exec("INSERT INTO tbl_trade_bills(id,gateway_name,sheet_no,total,attributes)"
                 " VALUES(1,'Alipay','20190130083355123',9.5,17)"));
  }
  CQorvIniDb store;
  std::string error;
  // Passes UpgradeSchema straight to the store instead of going through OpenTilloraDatabase. The
  // lambda fits it to the store's callback, whose context pointer is not needed. The version
  // starts at 2 and must end at kTilloraDatabaseVersion, which the checks below expect to be 6.
  ASSERT_TRUE(store.Open(path, kTilloraDatabaseVersion, error,
                         [](void*, CQorvTSql& session, int32_t& version, std::string& e) {
                           return CTilloraDatabase::UpgradeSchema(session, version, e);
                         }))
      << error;
  CPayBillItem bill;
  {
    // Lives in its own block so that it is gone before store.Close() ends the session it was made
    // from.
    CTilloraDatabase database(store.GetSession());
    ASSERT_TRUE(database.GetBillBySheetNo("20190130083355123", bill, error)) << error;
  }
  store.Close();
  EXPECT_EQ(bill.Total, 9.5);
  EXPECT_EQ(bill.Attributes, 17u);
  EXPECT_EQ(bill.MerchantStringId, "");
  EXPECT_EQ(bill.Payment, 0);

  CRawDb raw(path);
  EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "6");
  EXPECT_EQ(raw.Scalar(kColumnsSql), kVersion2Columns + kVersion3Columns + kVersion5Columns);
  EXPECT_EQ(raw.Scalar(kJournalColumnsSql), kJournalColumns);
  EXPECT_EQ(raw.Scalar(kDayReportsSql), kDayReportsTable);
  EXPECT_EQ(raw.Scalar(kIndexesSql),
            Version2IndexesSql() + ";" + IndexSql("merchant_id", "merchant_id"));
}

// Everything a file holds, schema and rows, except the head office's parts and the day reports.
std::string FileContent(CRawDb& raw) {
  // Sorting by name makes the text independent of creation order. The name filters also drop the
  // automatic indexes of the left-out tables, since SQLite puts the table name into theirs. The
  // coalesce calls matter: joining NULL to a text gives NULL, and group_concat skips such a row,
  // so an automatic index or a bill without a merchant would vanish from the comparison. Test rows
  // must fill the other listed columns for the same reason.
  return raw.Scalar(
             "SELECT group_concat(type||' '||name||' '||coalesce(sql,''),';') FROM (SELECT * FROM "
             "sqlite_master WHERE name NOT LIKE '%outbox%' AND name NOT LIKE '%day_reports%' "
             "ORDER BY name)") +
         "|" +
         raw.Scalar(
             "SELECT group_concat(id||gateway_name||sheet_no||total||attributes||"
             "coalesce(merchant_id,''),';') FROM tbl_trade_bills") +
         "|" +
         raw.Scalar("SELECT group_concat(id||sheet_no||outcome,';') FROM tbl_payment_journal") +
         "|" +
         raw.Scalar(
             "SELECT group_concat(name||'='||value,';') FROM tbl_user_config WHERE name "
             "NOT IN ('__db_version','HeadOffice$TillKey')");
}

TEST(TilloraDatabaseFileTest, AVersionFourFileGetsOnlyTheOutboxStepAndKeepsEveryBill) {
  CTillDataFolder folder;
  const std::string path = folder.DatabaseFile();
  std::string error;
  CQorvIniDb store;
  ASSERT_TRUE(OpenTilloraDatabase(store, path, error)) << error;
  store.Close();
  std::string before;
  {
    // The file as version 4 left it, with bills of that version.
    CRawDb raw(path);
    // The five statements from here take back what versions 5 and 6 added: the day reports, the
    // outbox, the change number, the till key and the version itself. SQLite refuses to drop an
    // indexed column, so DROP COLUMN works here because change_no has no index.
    ASSERT_TRUE(raw.Exec("DROP TABLE tbl_day_reports"));
    ASSERT_TRUE(raw.Exec("DROP TABLE tbl_head_office_outbox"));
    ASSERT_TRUE(raw.Exec("ALTER TABLE tbl_trade_bills DROP COLUMN change_no"));
    ASSERT_TRUE(raw.Exec("DELETE FROM tbl_user_config WHERE name='HeadOffice$TillKey'"));
    ASSERT_TRUE(raw.Exec("UPDATE tbl_user_config SET value='4' WHERE name='__db_version'"));
    // A setting that has nothing to do with the upgrade; FileContent includes it, so losing or
    // changing it fails the test.
    ASSERT_TRUE(raw.Exec("INSERT INTO tbl_user_config(name,value) VALUES('Options','kept')"));
    ASSERT_TRUE(
        raw.Exec("INSERT INTO tbl_trade_bills(id,gateway_name,sheet_no,total,attributes,created,"
                 "merchant_id) VALUES(7,'Alipay','S-7',9.5,17,'2024-03-05 07:08:09.045','m'),"
                 "(9,'Weixin','S-9',1.25,2,'2024-03-05 08:00:00.000','m')"));
    ASSERT_TRUE(
        raw.Exec("INSERT INTO tbl_payment_journal(id,kind,sheet_no,outcome) VALUES(1,'pay','S-7',"
                 "'paid')"));
    // Taken after the old rows are in and before the upgrade, so that the comparison covers rows
    // as well as schema.
    before = FileContent(raw);
  }
  ASSERT_TRUE(OpenTilloraDatabase(store, path, error)) << error;
  store.Close();

  CRawDb raw(path);
  EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "6");
  EXPECT_EQ(raw.Scalar(kDayReportsSql), kDayReportsTable);
  const std::string after = FileContent(raw);
  // The one difference outside the outbox: the bill table's new column, at the end of its
  // statement (the next table's entry follows it).
  std::string expected = before;
  // Works because FileContent sorts by name, which puts tbl_user_config right after
  // tbl_trade_bills; the text goes in just before the closing bracket of the bill table. A new
  // object whose name sorts between them would break the search, and insert would then throw
  // because find returned npos.
  expected.insert(expected.find(");table tbl_user_config"), ", change_no BIGINT");
  EXPECT_EQ(after, expected);
  // Bills that were there before the upgrade start at change number 1.
  EXPECT_EQ(raw.Scalar("SELECT group_concat(id||':'||change_no,',') FROM tbl_trade_bills"),
            "7:1,9:1");
  // Old bills are queued for the head office too, and the time they count as queued from is their
  // own creation time, not the time of the upgrade.
  EXPECT_EQ(raw.Scalar("SELECT group_concat(bill_id||':'||change_no||':'||queued,',') FROM "
                       "tbl_head_office_outbox"),
            "7:1:2024-03-05 07:08:09.045,9:1:2024-03-05 08:00:00.000");
  EXPECT_EQ(raw.Scalar("SELECT length(value) FROM tbl_user_config WHERE name='HeadOffice$TillKey'"),
            "32");
}

TEST(TilloraDatabaseFileTest, AVersionFiveFileGetsOnlyTheDayReportsAndKeepsEverything) {
  CTillDataFolder folder;
  const std::string path = folder.DatabaseFile();
  std::string error;
  CQorvIniDb store;
  ASSERT_TRUE(OpenTilloraDatabase(store, path, error)) << error;
  store.Close();
  const char* const kOutboxSql =
      "SELECT group_concat(bill_id||':'||change_no,',') FROM tbl_head_office_outbox";
  std::string before, key;
  {
    CRawDb raw(path);
    // One table and the version number are all that has to be taken back to get from version 6 to
    // version 5.
    ASSERT_TRUE(raw.Exec("DROP TABLE tbl_day_reports"));
    ASSERT_TRUE(raw.Exec("UPDATE tbl_user_config SET value='5' WHERE name='__db_version'"));
    ASSERT_TRUE(
        raw.Exec("INSERT INTO tbl_trade_bills(id,gateway_name,sheet_no,total,attributes,created,"
                 "merchant_id,change_no) VALUES(7,'Alipay','S-7',9.5,17,'2024-03-05 "
                 "07:08:09.045','m',2)"));
    // The bill is already at change 2 and queued as such. If the version 5 step ran again, it
    // would show up here as an extra or different outbox row.
    ASSERT_TRUE(raw.Exec("INSERT INTO tbl_head_office_outbox(bill_id,change_no) VALUES(7,2)"));
    before = FileContent(raw) + "|" + raw.Scalar(kOutboxSql);
    key = raw.Scalar("SELECT value FROM tbl_user_config WHERE name='HeadOffice$TillKey'");
  }
  ASSERT_TRUE(OpenTilloraDatabase(store, path, error)) << error;
  store.Close();

  CRawDb raw(path);
  EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "6");
  EXPECT_EQ(raw.Scalar(kDayReportsSql), kDayReportsTable);
  // Unlike the version 4 test, no difference is allowed: the bill table already has change_no, so
  // its statement stays the same.
  EXPECT_EQ(FileContent(raw) + "|" + raw.Scalar(kOutboxSql), before);
  EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='HeadOffice$TillKey'"), key);
}

TEST(TilloraDatabaseFileTest, AFileOfANewerVersionIsRefusedAndLeftAlone) {
  CTillDataFolder folder;
  std::string error;
  CQorvIniDb store;
  ASSERT_TRUE(OpenTilloraDatabase(store, folder.DatabaseFile(), error)) << error;
  store.Close();
  {
    CRawDb raw(folder.DatabaseFile());
    // One above the version this program knows, which is the smallest number that has to be
    // refused.
    ASSERT_TRUE(raw.Exec("UPDATE tbl_user_config SET value='7' WHERE name='__db_version'"));
  }
  EXPECT_FALSE(OpenTilloraDatabase(store, folder.DatabaseFile(), error));
  EXPECT_EQ(error,
            "Application can't open the high version database which is V7,this application can "
            "open the largest database version is V6.");
  // A refused open must not leave the store half open, and the checks after it show that the
  // version number and the 25 columns were not touched.
  EXPECT_FALSE(store.IsOpen());
  CRawDb raw(folder.DatabaseFile());
  EXPECT_EQ(raw.Scalar("SELECT value FROM tbl_user_config WHERE name='__db_version'"), "7");
  EXPECT_EQ(raw.Scalar("SELECT count(*) FROM pragma_table_info('tbl_trade_bills')"), "25");
}

TEST_P(TilloraDatabaseTest, InsertedBillsTakeTheNextIdsAndReadBackWhole) {
  // Sets the counter before the first insert, so the ids have to come from tbl_ids: 41 for the
  // first bill and 42 for the second. Ids counted from the empty table would start at 1.
  ASSERT_TRUE(Raw().Exec("INSERT INTO tbl_ids(name,nextid) VALUES('tbl_trade_bills',41)"));
  clock.SetNow(At(2024, 3, 5, 7, 8, 9, 45));
  // The two state bits together make 1 + 4 = 5, the plain number used for the expected bill below.
  CPayBillItem first = SampleBill("20240305070809045", "Alipay", "m1", At(2024, 3, 5, 7, 8, 30, 7),
                                  (1 << kTradeStatePending) | (1 << kTradeStateBalance));
  CPayBillItem second = SampleBill("20240305070809046", "Weixin", "m2", 0, 2);
  std::string error;
  ASSERT_TRUE(Database().InsertBill(first, error)) << error;
  ASSERT_TRUE(Database().InsertBill(second, error)) << error;
  EXPECT_EQ(first.Id, 41);
  EXPECT_EQ(second.Id, 42);
  EXPECT_EQ(first.Created, clock.Now());

  CPayBillItem read;
  ASSERT_TRUE(Database().GetBillBySheetNo(first.SheetNo, read, error)) << error;
  // Built anew instead of copied from first, so that a field changed by InsertBill can't hide
  // behind an equal change in the expectation.
  CPayBillItem expected = SampleBill(first.SheetNo, "Alipay", "m1", first.TradeTime, 5);
  expected.Id = 41;
  expected.Created = clock.Now();
  // GetBillBySheetNo leaves these two amounts at 0, even when their columns hold values. The
  // marking test below shows this with 3.25 and 4.5 in the table.
  expected.ScorePayment = 0;
  expected.VoucherPayment = 0;
  EXPECT_EQ(BillFields(read), BillFields(expected));
}

TEST_P(TilloraDatabaseTest, LookUpsBySheetNumber) {
  CPayBillItem bill = SampleBill("S-1", "Alipay", "m1", At(2024, 1, 2, 3, 4, 5), 1);
  std::string error;
  ASSERT_TRUE(Database().InsertBill(bill, error)) << error;
  // Sheet numbers match exactly, including case, so "s-1" doesn't find "S-1". The last entry has
  // quotes in it and has to be treated as plain text; if it became part of the SQL, it would match
  // the stored row.
  const struct {
    const char* sheetNo;
    bool exists;
  } cases[] = {{"S-1", true}, {"S-2", false}, {"s-1", false}, {"' OR '1'='1", false}};
  for (const auto& c : cases) {
    // Starts with the opposite of the expected answer, so a call that succeeds without setting the
    // flag fails the test.
    bool exists = !c.exists;
    ASSERT_TRUE(Database().SheetNoExists(c.sheetNo, exists, error)) << error;
    EXPECT_EQ(exists, c.exists) << c.sheetNo;
    CPayBillItem read;
    EXPECT_EQ(Database().GetBillBySheetNo(c.sheetNo, read, error), c.exists) << c.sheetNo;
    if (!c.exists) {
      EXPECT_EQ(error, std::string("Query order failed,order \"") + c.sheetNo + "\" not exist.");
    }
  }
}

TEST_P(TilloraDatabaseTest, MarkingSetsOneBitAndTheGatewaysDetails) {
  CPayBillItem bill = SampleBill("S-5", "Alipay", "m1", At(2024, 1, 2, 3, 4, 5), 5);
  std::string error;
  ASSERT_TRUE(Database().InsertBill(bill, error)) << error;

  // A separate bill that carries just the gateway's answer and the current attributes. Its subject
  // and total are left at their defaults, and the checks below show that marking doesn't write
  // those over the stored ones.
  CPayBillItem paid;
  paid.Attributes = 5;
  paid.CustomerName = "buyer";
  paid.OnlineTradeNo = "GW-9";
  paid.OpenStringId = "open-9";
  paid.ScorePayment = 3.25;
  paid.VoucherPayment = 4.5;
  // Marks the same sheet twice. Paid is bit 4, so 5 | 16 = 21, and the second round must leave 21
  // unchanged; adding 16 instead of setting the bit would give 37.
  for (int time = 0; time < 2; ++time) {
    ASSERT_TRUE(Database().MarkPaid("S-5", paid, error)) << error;
    EXPECT_EQ(paid.Attributes, 21u);
    EXPECT_EQ(Raw().Scalar("SELECT attributes FROM tbl_trade_bills WHERE sheet_no='S-5'"), "21");
  }
  EXPECT_EQ(Raw().Scalar("SELECT score_payment || ' ' || voucher_payment FROM tbl_trade_bills"),
            "3.25 4.5");
  CPayBillItem read;
  ASSERT_TRUE(Database().GetBillBySheetNo("S-5", read, error)) << error;
  EXPECT_EQ(read.CustomerName, "buyer");
  EXPECT_EQ(read.OnlineTradeNo, "GW-9");
  EXPECT_EQ(read.OpenStringId, "open-9");
  EXPECT_EQ(read.ScorePayment, 0);
  EXPECT_EQ(read.VoucherPayment, 0);
  EXPECT_EQ(read.Total, 12.34);
  EXPECT_EQ(read.Subject, bill.Subject);

  ASSERT_TRUE(Database().MarkCancelled("S-5", paid, error)) << error;
  // Cancelled is bit 3, so 21 | 8 = 29. The paid bit stays set next to it.
  EXPECT_EQ(paid.Attributes, 29u);
  EXPECT_EQ(Raw().Scalar("SELECT attributes FROM tbl_trade_bills"), "29");
}

TEST_P(TilloraDatabaseTest, MarkingASheetThatIsNotRecordedFails) {
  CPayBillItem bill = SampleBill("S-5", "Alipay", "m1", 0, 1);
  std::string error;
  ASSERT_TRUE(Database().InsertBill(bill, error)) << error;
  CPayBillItem other;
  other.Attributes = 1;
  other.CustomerName = "someone";
  // An update that matches no row counts as an error and not as a quiet success. The caller's bill
  // must keep its attributes as well, so that it doesn't look paid when nothing was stored.
  EXPECT_FALSE(Database().MarkPaid("S-6", other, error));
  EXPECT_EQ(error, "Query order failed,order \"S-6\" not exist.");
  EXPECT_EQ(other.Attributes, 1u);
  EXPECT_EQ(Raw().Scalar("SELECT attributes || customer_name FROM tbl_trade_bills"),
            "1li***@example.com");
}

TEST_P(TilloraDatabaseTest, AFailedInsertLeavesTheTableAndTheCounterAsTheyWere) {
  const bool sqlite = GetParam() == ETestEngine::Sqlite;
  // The && binds tighter than the ?:, so on the other engine both the function and the trigger
  // have to be created. Each trigger makes inserts into the bill table fail inside the database,
  // after InsertBill has begun its work.
  ASSERT_TRUE(sqlite ? Raw().Exec("CREATE TRIGGER refuse BEFORE INSERT ON tbl_trade_bills "
                                  "BEGIN SELECT RAISE(ABORT,'disk is full'); END")
                     : Raw().Exec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE "
                                  "EXCEPTION 'disk is full'; END $$ LANGUAGE plpgsql") &&
                           Raw().Exec("CREATE TRIGGER refuse BEFORE INSERT ON tbl_trade_bills FOR "
                                      "EACH ROW EXECUTE FUNCTION refuse()"));
  CPayBillItem bill = SampleBill("S-1", "Alipay", "m1", 0, 1);
  std::string error;
  EXPECT_FALSE(Database().InsertBill(bill, error));
  // SQLite hands back the trigger's text alone, while the other engine may wrap it in more words,
  // so there the test looks for the text inside the message.
  if (sqlite)
    EXPECT_EQ(error, "disk is full");
  else
    EXPECT_NE(error.find("disk is full"), std::string::npos) << error;
  EXPECT_EQ(bill.Id, -1);
  EXPECT_EQ(Raw().Scalar("SELECT count(*) FROM tbl_trade_bills"), "0");
  // No counter row existed before the insert, so none may remain. The insert after the trigger is
  // dropped gets id 1, which shows that the failed attempt used up no number.
  EXPECT_EQ(Raw().Scalar("SELECT count(*) FROM tbl_ids"), "0");
  EXPECT_EQ(Raw().Scalar("SELECT count(*) FROM tbl_head_office_outbox"), "0");

  ASSERT_TRUE(
      Raw().Exec(sqlite ? "DROP TRIGGER refuse" : "DROP TRIGGER refuse ON tbl_trade_bills"));
  ASSERT_TRUE(Database().InsertBill(bill, error)) << error;
  EXPECT_EQ(bill.Id, 1);
}

TEST_P(TilloraDatabaseTest, TheBillsOfOneDayGatewayAndMerchantInIdOrder) {
  const struct {
    const char* sheetNo;
    const char* gateway;
    const char* merchant;
    double tradeTime;
  } rows[] = {
      {"in-3", "Alipay", "m1", At(2024, 3, 5, 23, 59, 59, 500)},
      {"prev-day", "Alipay", "m1", At(2024, 3, 4, 23, 59, 59, 999)},
      {"in-1", "Alipay", "m1", At(2024, 3, 5, 0, 0, 0)},
      {"other-gateway", "Weixin", "m1", At(2024, 3, 5, 12, 0, 0)},
      {"other-merchant", "Alipay", "m2", At(2024, 3, 5, 12, 0, 0)},
      {"in-2", "Alipay", "m1", At(2024, 3, 5, 12, 30, 0)},
      {"next-day", "Alipay", "m1", At(2024, 3, 6, 0, 0, 0)},
  };
  std::string error;
  for (const auto& row : rows) {
    CPayBillItem bill = SampleBill(row.sheetNo, row.gateway, row.merchant, row.tradeTime, 16);
    ASSERT_TRUE(Database().InsertBill(bill, error)) << error;
  }
  // The day is half-open: it ends where the next one begins.
  const double start = At(2024, 3, 5, 0, 0, 0), end = At(2024, 3, 6, 0, 0, 0);
  const auto sheets = [](const CQorvArray<CPayBillItem>& bills) {
    std::vector<std::string> list;
    for (const CPayBillItem* bill : bills) list.push_back(bill->SheetNo);
    return list;
  };
  CQorvOwningArray<CPayBillItem> bills;
  CQorvPager all;
  ASSERT_TRUE(Database().GetBills("Alipay", "m1", bills, all, start, end, error)) << error;
  // The order is that of the ids, which follow the insertion order, and not that of the trade
  // times: "in-3" was inserted first and comes first, although it was traded at 23:59:59.
  EXPECT_EQ(sheets(bills), (std::vector<std::string>{"in-3", "in-1", "in-2"}));
  EXPECT_EQ(bills.Get(2)->TradeTime, At(2024, 3, 5, 12, 30, 0));

  CQorvPager page;
  page.SetPageSize(2);
  // Pages count from 0. With three matching bills and a size of 2, page 0 holds "in-3" and "in-1"
  // and page 1 holds "in-2". Total still reports 3, the count over all pages.
  page.SetPage(1);
  ASSERT_TRUE(Database().GetBills("Alipay", "m1", bills, page, start, end, error)) << error;
  EXPECT_EQ(sheets(bills), (std::vector<std::string>{"in-2"}));
  EXPECT_EQ(page.Total(), 3);

  // The same array is used for the three queries, so the count of 0 also shows that a query
  // without matches clears the earlier results.
  ASSERT_TRUE(Database().GetBills("Unionpay", "m1", bills, all, start, end, error)) << error;
  EXPECT_EQ(bills.GetCount(), 0);
}

TEST_P(TilloraDatabaseTest, TradeTimesForTheGatewaysComeFromTheRecordOrTheClock) {
  const double tradeTime = At(2024, 3, 5, 7, 8, 9, 45);
  CPayBillItem bill = SampleBill("S-1", "Unionpay", "m1", tradeTime, 1);
  bill.OnlineTradeNo = "Q-1";
  std::string error;
  ASSERT_TRUE(Database().InsertBill(bill, error)) << error;
  // Moves the clock far from the recorded trade time, so that the two possible sources of a trade
  // time can't be confused. An unknown sheet number gets the clock's time, and its online number
  // is empty.
  clock.SetNow(At(2025, 1, 1, 0, 0, 0));
  EXPECT_EQ(Database().GetTradeTime("S-1"), tradeTime);
  EXPECT_EQ(Database().GetTradeTime("S-2"), clock.Now());
  EXPECT_EQ(Database().GetOnlineTradeNo("S-1"), "Q-1");
  EXPECT_EQ(Database().GetOnlineTradeNo("S-2"), "");

  // The order-status thread asks through the gateway and gives its connection back.
  CTilloraTradeRecords source(m_Store, clock);
  CTestGateway gateway("Unionpay", "银联", kPayKeyTypeCertificate);
  // The gateway works with a pointer to source, so source has to stay alive for as long as the
  // gateway asks it. It is declared first and is therefore destroyed last.
  gateway.SetTradeRecords(&source);
  bool held = true;
  RunOnThread([&] {
    CPayBillItem queried;
    std::string queryError;
    EXPECT_TRUE(gateway.QueryOrderToBill("S-1", queried, queryError)) << queryError;
    EXPECT_EQ(queried.SheetNo, "S-1");
    // Asked on the worker thread itself, after its query is done. The flag starts as true, so
    // false can only come from this line.
    held = m_Store.GetSession()->HoldsConnection();
  });
  // LastOrderTime starts at -1 in the test gateway, so this value shows that the trade time went
  // from the bill record through the trade records to the gateway's query.
  EXPECT_EQ(gateway.LastOrderTime, tradeTime);
  EXPECT_FALSE(held);
}

TEST(TilloraDatabaseWithoutSessionTest, EveryOperationFails) {
  CQorvManualClock clock;
  CTilloraDatabase database(nullptr, clock);
  // The time is set after the database object was made, so the last check also shows that the
  // object reads the clock when asked and doesn't keep the time of its creation.
  clock.SetNow(At(2024, 1, 1, 0, 0, 0));
  CPayBillItem bill;
  bool exists = true;
  CQorvOwningArray<CPayBillItem> bills;
  CQorvPager pager;
  const std::vector<std::function<bool(std::string&)>> operations = {
      [&](std::string& e) { return database.InsertBill(bill, e); },
      [&](std::string& e) { return database.GetBillBySheetNo("S", bill, e); },
      [&](std::string& e) { return database.SheetNoExists("S", exists, e); },
      [&](std::string& e) { return database.GetBills("Alipay", "m", bills, pager, 0, 1, e); },
      [&](std::string& e) { return database.MarkPaid("S", bill, e); },
      [&](std::string& e) { return database.MarkCancelled("S", bill, e); },
  };
  for (const auto& operation : operations) {
    // A fresh string for each operation, so that a message left by an earlier one can't pass for
    // this one's.
    std::string error;
    EXPECT_FALSE(operation(error));
    EXPECT_EQ(error, "Null pointer assigned.");
  }
  // GetTradeTime has no way to report an error, so without a session it falls back to the clock,
  // as it does for an unknown sheet.
  EXPECT_EQ(database.GetTradeTime("S"), clock.Now());
}

TEST_P(TilloraDatabaseTest, JournalRowsAreSettledByTheBillThatRecordsTheirTrade) {
  CTilloraJournal journal(m_Store.GetSession(), clock);
  CTilloraJournalEntry payment;
  payment.GatewayName = "Alipay";
  payment.SheetNo = "S-1";
  payment.Subject = "Coffee";
  payment.Amount = payment.Total = 12.34;
  payment.RequestTime = At(2024, 3, 5, 7, 8, 9, 45);
  // Copied before either entry is written, so it doesn't take over an id from payment. The two
  // rows differ in the sheet number alone, which means that number has to decide which one is
  // settled.
  CTilloraJournalEntry other = payment;
  other.SheetNo = "S-2";
  std::string error;
  ASSERT_TRUE(journal.Write(payment, error)) << error;
  ASSERT_TRUE(journal.Write(other, error)) << error;

  CPayBillItem bill = SampleBill("S-1", "Alipay", "m1", payment.RequestTime, 1);
  // Stores the bill and settles the journal row of the same sheet in one call, with "paid" as its
  // outcome. S-1 is closed by this, and S-2 stays in the list of open rows.
  ASSERT_TRUE(Database().InsertBill(bill, error, ETilloraSettles::Trade, "paid")) << error;
  bool open = true;
  ASSERT_TRUE(journal.IsOpen(payment.Id, open, error)) << error;
  EXPECT_FALSE(open);
  std::vector<CTilloraJournalEntry> rows;
  ASSERT_TRUE(journal.GetOpen(rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].SheetNo, "S-2");
  EXPECT_EQ(rows[0].RequestTime, payment.RequestTime);
  EXPECT_EQ(rows[0].Amount, 12.34);
  EXPECT_EQ(Raw().Scalar("SELECT outcome FROM tbl_payment_journal WHERE sheet_no='S-1'"), "paid");
}

TEST_P(TilloraDatabaseTest, EveryWriteOfABillQueuesItInTheSameTransaction) {
  const bool sqlite = GetParam() == ETestEngine::Sqlite;
  const std::string aggregate = sqlite ? "group_concat(" : "string_agg(";
  const std::string separator = sqlite ? ",',')" : ",',' ORDER BY 1)";
  // Gives the queue and the bills as one text, "bill:change" pairs on both sides of a bar. After
  // an insert and a mark as paid it reads "1:1,1:2|1:2": the outbox keeps a row for each change,
  // while the bill carries just its latest number.
  const auto queue = [&] {
    return Raw().Scalar("SELECT " + aggregate +
                        "CAST(bill_id AS TEXT)||':'||CAST(change_no AS TEXT)" + separator +
                        " FROM (SELECT * FROM tbl_head_office_outbox ORDER BY bill_id,change_no) "
                        "q") +
           "|" +
           Raw().Scalar("SELECT " + aggregate + "CAST(id AS TEXT)||':'||CAST(change_no AS TEXT)" +
                        separator + " FROM (SELECT * FROM tbl_trade_bills ORDER BY id) b");
  };
  CPayBillItem trade = SampleBill("S-1", "Alipay", "m1", At(2024, 3, 5, 7, 8, 9), 1);
  CPayBillItem refund = SampleBill("R-1", "Alipay", "m1", At(2024, 3, 5, 7, 9, 9), 2);
  std::string error;
  ASSERT_TRUE(Database().InsertBill(trade, error)) << error;
  EXPECT_EQ(queue(), "1:1|1:1");
  ASSERT_TRUE(Database().MarkPaid("S-1", trade, error)) << error;
  EXPECT_EQ(queue(), "1:1,1:2|1:2");
  ASSERT_TRUE(Database().InsertBill(refund, error, ETilloraSettles::Refund, "refunded")) << error;
  ASSERT_TRUE(Database().MarkCancelled("S-1", trade, error)) << error;
  // Cancelling makes the third change of bill 1, and the refund, stored as bill 2, starts at its
  // own change 1. Numbers count per bill, not across the table.
  EXPECT_EQ(queue(), "1:1,1:2,1:3,2:1|1:3,2:1");

  // A refused write queues nothing, and a refused queue writes nothing.
  const auto refuse = [&](const std::string& table, const std::string& when) {
    return sqlite ? Raw().Exec("CREATE TRIGGER refuse BEFORE " + when + " ON " + table +
                               " BEGIN SELECT RAISE(ABORT,'disk is full'); END")
                  : Raw().Exec(
                        "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                        "RAISE EXCEPTION 'disk is full'; END $$ LANGUAGE plpgsql") &&
                        Raw().Exec("CREATE TRIGGER refuse BEFORE " + when + " ON " + table +
                                   " FOR EACH ROW EXECUTE FUNCTION refuse()");
  };
  // Drops the trigger but not the function behind it on the other engine. That is why refuse,
  // which is called twice in this test, uses CREATE OR REPLACE there.
  const auto allow = [&](const std::string& table) {
    return Raw().Exec(sqlite ? "DROP TRIGGER refuse" : "DROP TRIGGER refuse ON " + table);
  };
  const std::string before = queue();
  CPayBillItem next = SampleBill("S-2", "Weixin", "m1", At(2024, 3, 5, 7, 10, 9), 1);
  ASSERT_TRUE(refuse("tbl_trade_bills", "UPDATE"));
  EXPECT_FALSE(Database().MarkPaid("S-1", trade, error));
  ASSERT_TRUE(allow("tbl_trade_bills"));
  // Now the bill table accepts writes and the outbox doesn't. Both calls must fail as a whole, or
  // a bill would be stored that the head office never hears of.
  ASSERT_TRUE(refuse("tbl_head_office_outbox", "INSERT"));
  EXPECT_FALSE(Database().InsertBill(next, error));
  EXPECT_FALSE(Database().MarkPaid("S-1", trade, error));
  EXPECT_NE(error.find("disk is full"), std::string::npos) << error;
  ASSERT_TRUE(allow("tbl_head_office_outbox"));
  // The stronger of the two checks. Marking a paid bill as paid again leaves its attributes the
  // same, so a half-done write would show only in the change number, which queue() includes.
  EXPECT_EQ(queue(), before);
  EXPECT_EQ(Raw().Scalar("SELECT attributes FROM tbl_trade_bills WHERE id=1"),
            std::to_string(1 | (1 << kTradeStatePaid) | (1 << kTradeStateCancelled)));
}

TEST_P(TilloraDatabaseTest, TheOutboxHandsOutBillsAsTheyAreAndKeepsLaterChanges) {
  clock.SetNow(At(2024, 3, 5, 10, 2, 0));
  std::string error;
  for (const char* sheetNo : {"S-1", "S-2", "S-3"}) {
    CPayBillItem bill = SampleBill(sheetNo, "Alipay", "m1", At(2024, 3, 5, 7, 8, 9), 1);
    ASSERT_TRUE(Database().InsertBill(bill, error)) << error;
    // Puts the inserts one minute apart, at 10:02, 10:03 and 10:04, so that the oldest waiting
    // time can belong to just one bill.
    clock.SetNow(clock.Now() + 1.0 / 1440);
  }
  CPayBillItem first;
  ASSERT_TRUE(Database().GetBillBySheetNo("S-1", first, error)) << error;
  // Set by hand, because GetBillBySheetNo doesn't fill it. The outbox must hand the amount out
  // with the bill, as the check on the batch shows.
  first.ScorePayment = 1.5;
  ASSERT_TRUE(Database().MarkPaid("S-1", first, error)) << error;

  CTilloraOutbox outbox(m_Store.GetSession());
  int64_t waiting = 0;
  double oldest = 0;
  ASSERT_TRUE(outbox.Waiting(waiting, oldest, error)) << error;
  // Counts bills, not rows: S-1 has two rows by now, for its insert and its mark as paid, so four
  // rows make three waiting bills. The oldest time is still that of the first row.
  EXPECT_EQ(waiting, 3);
  EXPECT_EQ(oldest, At(2024, 3, 5, 10, 2, 0));
  std::vector<CTilloraQueuedBill> batch;
  // Reads at most 2 bills with ids above 0. S-1 comes once, in its present state and with its
  // latest change number 2, although two of its changes are queued.
  ASSERT_TRUE(outbox.Read(2, 0, batch, error)) << error;
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].Bill.SheetNo, "S-1");
  EXPECT_EQ(batch[0].ChangeNo, 2);
  EXPECT_TRUE(batch[0].Bill.HasAttribute(kTradeStatePaid));
  EXPECT_EQ(batch[0].Bill.ScorePayment, 1.5);
  EXPECT_EQ(batch[1].Bill.SheetNo, "S-2");
  EXPECT_EQ(batch[1].ChangeNo, 1);
  // The bills after a batch, while its rows still wait.
  std::vector<CTilloraQueuedBill> later;
  // Passing the last id of a batch continues after it, so a reader can go on without removing the
  // earlier rows first.
  ASSERT_TRUE(outbox.Read(10, batch[1].Bill.Id, later, error)) << error;
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].Bill.SheetNo, "S-3");

  // A change between reading and removing stays queued.
  ASSERT_TRUE(Database().MarkCancelled("S-2", first, error)) << error;
  // Removes rows up to the change number that was read, not whole bills. S-1 was read at change 2
  // and both its rows go; S-2 was read at change 1, so its new change 2 stays and is handed out
  // next.
  ASSERT_TRUE(outbox.Remove(batch, error)) << error;
  ASSERT_TRUE(outbox.Read(10, 0, batch, error)) << error;
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].Bill.SheetNo, "S-2");
  EXPECT_EQ(batch[0].ChangeNo, 2);
  EXPECT_EQ(batch[1].Bill.SheetNo, "S-3");
  ASSERT_TRUE(outbox.Remove(batch, error)) << error;
  ASSERT_TRUE(outbox.Waiting(waiting, oldest, error)) << error;
  EXPECT_EQ(waiting, 0);
  std::string key;
  ASSERT_TRUE(outbox.TillKey(key, error)) << error;
  EXPECT_EQ(key.size(), 32u);
}

// Runs each TEST_P above once per engine in kTestEngines, with the engine's name in the test name.
// The plain TEST cases are not repeated.
INSTANTIATE_TEST_SUITE_P(Engines, TilloraDatabaseTest, ::testing::ValuesIn(kTestEngines),
                         TestEngineName);
