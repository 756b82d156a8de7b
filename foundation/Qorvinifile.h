#pragma once

#include <memory>
#include <string>
#include <vector>

class CQorvIniDocument;

// An INI file: "[section]" lines followed by "key=value" lines; section and key names match
// without regard to ASCII case, spaces around names and values are ignored, and a value
// enclosed in matching single or double quotation marks loses them; a value that reading would
// change so is written enclosed in double quotation marks. Other lines and comments
// (";" or "#") are kept when the file is written. Text is UTF-8.
// Unbuffered (the default), every read goes to the file and every write that changes a value
// rewrites it; buffered, the file is read once and written back by Close when modified.
class CQorvIniFile {
 public:
  explicit CQorvIniFile(bool buffered = false);
  virtual ~CQorvIniFile();
  CQorvIniFile(const CQorvIniFile&) = delete;
  CQorvIniFile& operator=(const CQorvIniFile&) = delete;

  // Fails with "CQorvFileLib->File \"%s\" not exist." (not translated) when the file is
  // missing and `createIfMissing` is false.
  bool Open(const std::string& path, bool createIfMissing, std::string& error);
  void Close();
  bool IsOpen() const { return !m_Path.empty(); }
  const std::string& GetPath() const { return m_Path; }

  // Section names holding `key`, or all sections when the key is empty, in file order. A
  // closed file leaves the list as it was.
  void ReadSections(std::vector<std::string>& sections, const std::string& key = "");
  // Keys of a section in file order.
  void ReadSection(const std::string& section, std::vector<std::string>& keys);
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue);
  // Writes only when the key is absent or its value differs. False when the file could not be
  // written (an unbuffered file) or is not open; the value is then not kept.
  bool WriteString(const std::string& section, const std::string& key, const std::string& value);
  // True exactly when the text read is "true".
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue);
  int ReadInt(const std::string& section, const std::string& key, int defaultValue);
  // Removes a section with its keys; true when something was removed.
  bool EraseSection(const std::string& section);

 private:
  // The document to read: the memory copy when buffered, else the file as it is now.
  CQorvIniDocument& Document();
  bool Store(const CQorvIniDocument& document);

  const bool m_Buffered;
  std::string m_Path;
  std::unique_ptr<CQorvIniDocument> m_Document;
  bool m_Modified = false;
};
