#include "foundation/Qorvziplib.h"

#include "foundation/Qorvlocale.h"

#include <zip.h>

#include <new>
#include <vector>

namespace {

std::string ErrorText(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

std::string ErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  return ErrorText(&error);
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
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

void CQorvZipLib::SArchiveDiscard::operator()(zip* archive) const {
  zip_discard(archive);
}

void CQorvZipLib::Close() {
  m_Archive.reset();
  m_Stream.reset();
}

bool CQorvZipLib::Open(std::unique_ptr<CQorvStream> stream, int mode, std::string& error) {
  Close();
  int flags = 0;
  if (!stream || !OpenFlags(mode, flags)) {
    error = ErrorText(ZIP_ER_INVAL);
    return false;
  }
  zip_error_t zipError;
  zip_error_init(&zipError);
  const std::string_view bytes = stream->View();
  // The source reads the stream's bytes in place; the stream lives as long as the archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
  if (!source) {
    error = ErrorText(&zipError);
    return false;
  }
  zip_t* archive = zip_open_from_source(source, flags, &zipError);
  if (!archive) {
    zip_source_free(source);
    error = ErrorText(&zipError);
    return false;
  }
  zip_error_fini(&zipError);
  m_Stream = std::move(stream);
  m_Archive.reset(archive);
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
  const std::string entryName(name);
  const zip_int64_t index = zip_name_locate(m_Archive.get(), entryName.c_str(), 0);
  if (index < 0) {
    error = zip_strerror(m_Archive.get());
    return false;
  }
  return ReadEntryAt(index, target, error);
}

int64_t CQorvZipLib::EntryCount() const {
  return m_Archive ? zip_get_num_entries(m_Archive.get(), 0) : 0;
}

std::string CQorvZipLib::RawEntryName(int64_t index) const {
  if (!m_Archive || index < 0) return {};
  const char* name =
      zip_get_name(m_Archive.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  return name ? name : "";
}

bool CQorvZipLib::ReadEntryAt(int64_t index, CQorvStream& target, std::string& error) {
  target.Clear();
  if (!m_Archive) {
    error = Translate("CQorvZipLib->The archive is not open.");
    return false;
  }
  const std::unique_ptr<zip_file_t, SFileClose> file(
      index < 0 ? nullptr : zip_fopen_index(m_Archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) {
    error = zip_strerror(m_Archive.get());
    return false;
  }
  try {
    std::vector<char> chunk(64 * 1024);
    for (;;) {
      const zip_int64_t count = zip_fread(file.get(), chunk.data(), chunk.size());
      if (count < 0) {
        error = zip_error_strerror(zip_file_get_error(file.get()));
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
