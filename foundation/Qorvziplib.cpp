#include "foundation/Qorvziplib.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvzipapi.h"

#include <new>
#include <vector>

namespace {

std::string ErrorText(const SQorvZipApi& zip, zip_error_t* error) {
  std::string text = zip.zip_error_strerror(error);
  zip.zip_error_fini(error);
  return text;
}

std::string ErrorText(const SQorvZipApi& zip, int code) {
  zip_error_t error;
  zip.zip_error_init_with_code(&error, code);
  return ErrorText(zip, &error);
}

bool OpenFlags(int mode, int& flags) {
  switch (mode) {
    case CQorvZipLib::kModeRead:
      flags = ZIP_RDONLY;
      return true;
    case CQorvZipLib::kModeReadWrite:
      flags = 0;
      return true;
    case CQorvZipLib::kModeWrite:
      flags = ZIP_CREATE | ZIP_TRUNCATE;
      return true;
    default:
      return false;
  }
}

struct SFileClose {
  const SQorvZipApi& Zip;
  void operator()(zip_file_t* file) const { Zip.zip_fclose(file); }
};

}  // namespace

void CQorvZipLib::SArchiveDiscard::operator()(zip* archive) const {
  Zip->zip_discard(archive);
}

const SQorvZipApi& CQorvZipLib::Zip() const {
  return *m_Archive.get_deleter().Zip;
}

void CQorvZipLib::Close() {
  m_Archive.reset();
  m_Stream.reset();
}

bool CQorvZipLib::Open(std::unique_ptr<CQorvStream> stream, int mode, std::string& error) {
  Close();
  const SQorvZipApi* zip = QorvZipApi(error);
  if (!zip) return false;
  int flags = 0;
  if (!stream || !OpenFlags(mode, flags)) {
    error = ErrorText(*zip, ZIP_ER_INVAL);
    return false;
  }
  zip_error_t zipError;
  zip->zip_error_init(&zipError);
  const std::string_view bytes = stream->View();
  // The source reads the stream's bytes in place; the stream lives as long as the archive.
  zip_source_t* source = zip->zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
  if (!source) {
    error = ErrorText(*zip, &zipError);
    return false;
  }
  zip_t* archive = zip->zip_open_from_source(source, flags, &zipError);
  if (!archive) {
    zip->zip_source_free(source);
    error = ErrorText(*zip, &zipError);
    return false;
  }
  zip->zip_error_fini(&zipError);
  m_Stream = std::move(stream);
  m_Archive = std::unique_ptr<struct zip, SArchiveDiscard>(archive, SArchiveDiscard{zip});
  return true;
}

bool CQorvZipLib::OpenFromStream(const CQorvSerializationStream& stream, int mode,
                                 std::string& error) {
  std::unique_ptr<CQorvStream> copy;
  try {
    copy = std::make_unique<CQorvStream>();
  } catch (const std::bad_alloc&) {
  }
  if (!copy || !copy->CopyFrom(stream)) {
    Close();
    error = Translate("Memory not enough.");
    return false;
  }
  return Open(std::move(copy), mode, error);
}

bool CQorvZipLib::ReadEntry(std::string_view name, CQorvStream& target, std::string& error) {
  target.Clear();
  if (!m_Archive) {
    error = Translate("CQorvZipLib->The archive is not open.");
    return false;
  }
  const SQorvZipApi& zip = Zip();
  const std::string entryName(name);
  const zip_int64_t index = zip.zip_name_locate(m_Archive.get(), entryName.c_str(), 0);
  if (index < 0) {
    error = zip.zip_strerror(m_Archive.get());
    return false;
  }
  return ReadEntryAt(index, target, error);
}

int64_t CQorvZipLib::EntryCount() const {
  return m_Archive ? Zip().zip_get_num_entries(m_Archive.get(), 0) : 0;
}

std::string CQorvZipLib::RawEntryName(int64_t index) const {
  if (!m_Archive || index < 0) return {};
  const char* name =
      Zip().zip_get_name(m_Archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  return name ? name : "";
}

bool CQorvZipLib::ReadEntryAt(int64_t index, CQorvStream& target, std::string& error) {
  target.Clear();
  if (!m_Archive) {
    error = Translate("CQorvZipLib->The archive is not open.");
    return false;
  }
  const SQorvZipApi& zip = Zip();
  const std::unique_ptr<zip_file_t, SFileClose> file(
      index < 0 ? nullptr
                : zip.zip_fopen_index(m_Archive.get(), static_cast<zip_uint64_t>(index), 0),
      SFileClose{zip});
  if (!file) {
    error = zip.zip_strerror(m_Archive.get());
    return false;
  }
  try {
    std::vector<char> chunk(64 * 1024);
    for (;;) {
      const zip_int64_t count = zip.zip_fread(file.get(), chunk.data(), chunk.size());
      if (count < 0) {
        error = zip.zip_error_strerror(zip.zip_file_get_error(file.get()));
        target.Clear();
        return false;
      }
      if (count == 0) break;
      if (target.Write(chunk.data(), static_cast<uint32_t>(count)) != count) {
        error = Translate("Memory not enough.");
        target.Clear();
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    error = Translate("Memory not enough.");
    target.Clear();
    return false;
  }
  target.Seek(0, 0);
  return true;
}
