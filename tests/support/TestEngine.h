#pragma once

#include "data/Qorvtsql.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class CTempDir;

// The engines a table of cases runs on: GoogleTest parameters, named in the test names.
enum class ETestEngine { Sqlite, Postgres };
inline constexpr ETestEngine kTestEngines[] = {ETestEngine::Sqlite, ETestEngine::Postgres};
std::string TestEngineName(const ::testing::TestParamInfo<ETestEngine>& info);

// A fresh empty database of one engine for one test: a SQLite file in a temporary folder, or a
// new database on the test process's PostgreSQL cluster (started on first use). Sessions made
// here reach it as the program would; Exec, Scalar and Snapshot look at it through a plain
// engine connection of their own, without the code under test.
class CTestDatabase {
 public:
  explicit CTestDatabase(ETestEngine engine);
  ~CTestDatabase();
  CTestDatabase(const CTestDatabase&) = delete;
  CTestDatabase& operator=(const CTestDatabase&) = delete;

  // Empty when the database is there; otherwise why it is not.
  const std::string& Error() const { return m_Error; }
  ETestEngine Engine() const { return m_Engine; }
  // The file path or the database name.
  const std::string& Name() const { return m_Name; }

  // A new session on the database, not yet connected.
  std::unique_ptr<CQorvTSql> MakeSession(const IQorvClock& clock = QorvSystemClock()) const;
  bool Exec(const std::string& sql);
  // The first column of the first row as text; "<none>" without a row, "<error>" on failure.
  std::string Scalar(const std::string& sql);
  // Changes whenever anything in the database is written.
  std::string Snapshot();

 private:
  ETestEngine m_Engine;
  std::unique_ptr<CTempDir> m_Dir;
  std::string m_Name;
  std::string m_Error;
};
