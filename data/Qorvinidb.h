#pragma once

#include "data/Qorvtsql.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A settings store shaped like an INI file, kept in the user settings table of a database (a
// SQLite file for the program) beside whatever tables its owner adds through the upgrade procedure.
// Keys are free text ("Group$Name" by custom); numbers and flags are stored as their texts. The
// typed reads give their default while the store is closed, and the typed writes give false.
//
// Open and Close run on the main thread while no other thread uses the store. Reads and writes
// may come from any thread and run on that thread's connection; a thread that held no
// connection before the call gives it back afterwards, so threads that end do not keep the
// pool from closing.
class CQorvIniDb {
 public:
  CQorvIniDb() = default;
  ~CQorvIniDb() { Close(); }
  CQorvIniDb(const CQorvIniDb&) = delete;
  CQorvIniDb& operator=(const CQorvIniDb&) = delete;

  // Opens the file at the schema version (creating a missing file in an existing folder); on
  // failure the store stays closed.
  bool Open(const std::string& path, int32_t version, std::string& error,
            QorvUpgradeProc upgradeProc = {});
  // Opens the store in the database of a session not yet opened, of any engine; on failure the
  // session is deleted and the store stays closed.
  bool Open(std::unique_ptr<CQorvTSql> session, int32_t version, std::string& error,
            QorvUpgradeProc upgradeProc = {});
  // When the first attempt fails and `createFolder` is set, creates the file's folder with its
  // missing parents and tries once more.
  bool Open(bool createFolder, const std::string& path, int32_t version, std::string& error,
            QorvUpgradeProc upgradeProc = {});
  // Open on the shared instance.
  static bool OpenShared(bool createFolder, const std::string& path, int32_t version,
                         std::string& error, QorvUpgradeProc upgradeProc = {});
  void Close();
  bool IsOpen() const { return m_Session != nullptr; }
  // For owners that run their own SQL in the same file; null while closed.
  CQorvTSql* GetSession() const { return m_Session.get(); }

  bool ReadText(std::string_view name, std::string_view defaultValue, std::string& value,
                std::string& error);
  bool WriteText(std::string_view name, std::string_view value, std::string& error);
  // The stored text as an integer (a fraction is cut off), 0 when it is not a number.
  int32_t ReadInt(std::string_view name, int32_t defaultValue);
  bool WriteInt(std::string_view name, int32_t value);
  double ReadFloat(std::string_view name, double defaultValue);
  bool WriteFloat(std::string_view name, double value);
  // "true"/"t"/"false"/"f" in any case, otherwise a number compared with 0.
  bool ReadBool(std::string_view name, bool defaultValue);
  bool WriteBool(std::string_view name, bool value);

 private:
  // The typed operations drop the error text.
  std::string ReadQuiet(std::string_view name, std::string_view defaultValue);
  bool WriteQuiet(std::string_view name, std::string_view value);

  std::unique_ptr<CQorvTSql> m_Session;
};

// The library's shared instance; library shut-down closes it before the languages and the log.
CQorvIniDb& QorvIniDb();
