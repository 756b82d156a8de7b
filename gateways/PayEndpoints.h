#pragma once

#include <memory>
#include <mutex>
#include <string>

class CQorvIniFile;

// A named endpoint table, which a gateway asks for the address of each call: the section
// "Endpoints" of an INI file. The till hands its own table to its gateways; a gateway given
// none uses the process's default table. The file is read at the first call and kept; naming a
// file, the same one too, reads it again at the next call, and a file that cannot be read is
// tried again. Any thread may call.
class CPayEndpoints {
 public:
  // Empty `file`: the file the environment variable TILLORA_ENDPOINTS names, else
  // others/endpoints.ini of the install root (the gateways' production addresses).
  explicit CPayEndpoints(std::string file = {});
  ~CPayEndpoints();
  CPayEndpoints(const CPayEndpoints&) = delete;
  CPayEndpoints& operator=(const CPayEndpoints&) = delete;

  // Empty when the table has no such key or its file cannot be read.
  std::string Url(const std::string& key) const;
  // The file the table is read from.
  std::string File() const;
  // Empty restores the default file.
  void SetFile(const std::string& file);

 private:
  mutable std::mutex m_Lock;
  std::string m_File;
  mutable std::unique_ptr<CQorvIniFile> m_Table;
  mutable std::string m_TablePath;
};

// The process's default table, for code that runs without a till of its own (the tests and
// tools name the gateway simulator's description file through it).
CPayEndpoints& DefaultPayEndpoints();
// Shorthands for the default table.
std::string GetEndpointUrl(const std::string& key);
void SetEndpointTableFile(const std::string& path);
std::string GetEndpointTableFile();
