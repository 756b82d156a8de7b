#pragma once

#include "foundation/Qorvlock.h"
#include "foundation/Qorvsystem.h"

#include <cstdint>
#include <string>
#include <string_view>

class CQorvStream;

// The text log: a UTF-8 file that starts with a byte-order mark and four header lines
// ("#Software: ", "#Version: ", "#Date: ", "#Fields: "), then one line per entry:
// "yyyy-mm-dd hh:nn:ss message" CR LF. Past the size limit, and on the first entry of a later
// day than the last one, the next entry first renames the file to name_yyyymmdd.log (or
// name_yyyymmdd_N.log, by the day of its last entry) and starts a fresh one. Any thread may
// write; entries never interleave.
class CQorvLog {
 public:
  explicit CQorvLog(const IQorvClock& clock = QorvSystemClock());
  virtual ~CQorvLog();
  CQorvLog(const CQorvLog&) = delete;
  CQorvLog& operator=(const CQorvLog&) = delete;

  // Opens GetLogDir() + name + ".log" (the executable's name when `name` is empty), creating
  // the folder.
  bool OpenDefault(const std::string& name);
  bool Open(const std::string& path);
  void Close();
  // 0 turns the limit off.
  void SetMaxSize(int64_t bytes);
  bool Write(std::string_view text);
  bool WriteUtf8(std::string_view bytes);
  bool WriteStream(const CQorvStream& stream);
  // The text with no time stamp and no line end.
  bool WriteRaw(std::string_view text);
  std::string GetFileName();
  bool Flush();

 protected:
  virtual bool WriteHeader();

 private:
  bool OpenLocked(const std::string& path);
  void CloseLocked();
  bool WriteBytesLocked(std::string_view bytes);
  bool RotateLocked();

  CQorvLock m_Lock;
  const IQorvClock& m_Clock;
  int m_File = -1;
  std::string m_FileName;
  double m_Day = 0;  // the date the file was opened on: every entry since is of that day
  CQorvInt64Lock m_MaxSize;
  CQorvInt64Lock m_CurrentSize;
  const std::string m_Fields = "date time message";
};

// The process-wide log.
CQorvLog& QorvLog();

// Appends "yyyy-mm-dd hh:nn:ss message" CR LF to the file named like the executable with the
// extension ".log" in the executable's folder. Takes no lock, so it works before start-up and
// while a lock is broken.
bool WriteEmergency(std::string_view message);
