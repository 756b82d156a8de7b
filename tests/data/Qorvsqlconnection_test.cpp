#include "data/Qorvsqlconnection.h"
#include "tests/data/DataTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

std::unique_ptr<CQorvTSqlConnection> Connect(const std::string& path, int busyTimeout,
                                             std::string& error) {
  auto connection = std::make_unique<CQorvTSqlConnection>(nullptr);
  connection->SetParamsText("Database=" + path + "\nBusyTimeout=" + std::to_string(busyTimeout) +
                            "\n");
  if (!connection->Connect(error)) return nullptr;
  return connection;
}

}  // namespace

TEST(SqlConnectionTest, AMissingFileIsCreatedWithWalAndFullSync) {
  CTempDir dir;
  std::string error;
  auto connection = Connect(dir.File("new.db"), 200, error);
  ASSERT_NE(connection, nullptr) << error;
  EXPECT_TRUE(std::filesystem::exists(dir.File("new.db")));
  CQorvTSqlQuery query(nullptr, connection.get());
  query.AddSql("SELECT * FROM pragma_journal_mode, pragma_synchronous");
  ASSERT_TRUE(query.Open(error)) << error;
  EXPECT_EQ(query.GetText("journal_mode"), "wal");
  EXPECT_EQ(query.GetInt("synchronous"), 2);  // FULL
}

TEST(SqlConnectionTest, ParameterListRoundTripsAndMatchesNamesWithoutCase) {
  CQorvTSqlConnection connection(nullptr);
  connection.SetParamsText("DriverID=SQLite\nDatabase=/a=b.db\nignored line\n");
  connection.SetParam("database", "/c.db");
  EXPECT_EQ(connection.GetParam("DATABASE"), "/c.db");
  EXPECT_EQ(connection.GetParamsText(), "DriverID=SQLite\nDatabase=/c.db\n");
  connection.SetParamsText("Database=/a=b.db");
  EXPECT_EQ(connection.GetParam("Database"), "/a=b.db");
}

TEST(SqlConnectionTest, AWriterWaitsForAnotherConnectionsTransaction) {
  CTempDir dir;
  std::string error;
  auto first = Connect(dir.File("busy.db"), 200, error);
  auto second = Connect(dir.File("busy.db"), 5000, error);
  ASSERT_TRUE(first && second) << error;
  ASSERT_TRUE(first->StartTransaction(error)) << error;
  EXPECT_TRUE(first->InTransaction());
  std::thread committer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string commitError;
    first->Commit(commitError);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(second->StartTransaction(error)) << error;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  committer.join();
  EXPECT_FALSE(first->InTransaction());
  // With a short time-out the wait ends in the engine's message.
  EXPECT_FALSE(first->StartTransaction(error));
  EXPECT_EQ(error, "database is locked");
  EXPECT_TRUE(second->Rollback(error)) << error;
}
