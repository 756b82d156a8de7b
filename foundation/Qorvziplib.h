#pragma once

#include "foundation/Qorvserialstream.h"
#include "foundation/Qorvstream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct SQorvZipApi;
struct zip;

// A ZIP archive (PKWARE APPNOTE) held in memory, read through libzip, which is loaded when the
// first archive is opened (Qorvzipapi.h). Failures come back as false with libzip's own message.
class CQorvZipLib {
 public:
  static constexpr int kModeRead = 1;
  static constexpr int kModeReadWrite = 2;
  static constexpr int kModeWrite = 3;

  CQorvZipLib() = default;
  ~CQorvZipLib() { Close(); }
  CQorvZipLib(const CQorvZipLib&) = delete;
  CQorvZipLib& operator=(const CQorvZipLib&) = delete;

  // Closes any open archive and opens the one held in `stream`, which the archive owns from
  // now on (also when opening fails, in which case it is freed). Mode 1 reads, 2 reads and
  // writes, 3 starts an empty archive. Nothing is ever written back into the stream.
  bool Open(std::unique_ptr<CQorvStream> stream, int mode, std::string& error);
  // Opens a copy of the bytes of `stream`; "Memory not enough." when the copy fails.
  bool OpenFromStream(const CQorvSerializationStream& stream, int mode, std::string& error);
  // Extracts the entry named exactly `name` into the cleared `target` (position 0 after).
  // On failure `target` is empty.
  bool ReadEntry(std::string_view name, CQorvStream& target, std::string& error);
  // The number of entries; 0 without an open archive.
  int64_t EntryCount() const;
  // The entry's name as the archive stores it, without any conversion of its code page.
  std::string RawEntryName(int64_t index) const;
  // As ReadEntry, for the entry at `index`.
  bool ReadEntryAt(int64_t index, CQorvStream& target, std::string& error);
  // Frees the archive and the stream it owns.
  void Close();

 private:
  struct SArchiveDiscard {
    const SQorvZipApi* Zip;
    void operator()(zip* archive) const;
  };

  // The library's functions, while an archive is open.
  const SQorvZipApi& Zip() const;

  // Declared first so the archive, which reads the stream's bytes, goes before it.
  std::unique_ptr<CQorvStream> m_Stream;
  std::unique_ptr<zip, SArchiveDiscard> m_Archive;
};
