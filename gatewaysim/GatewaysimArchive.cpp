/*
 * Builds ZIP archives and zlib streams entirely in memory and returns their bytes as strings. Both
 * archive functions go through one helper, which fills a memory source through a zip handle,
 * closes the handle to write the archive, then reads the source back. They differ only in how
 * entry names are encoded. A failure is reported as an empty string, without a reason.
 */
#include "gatewaysim/GatewaysimArchive.h"

#include "foundation/Qorvzipapi.h"

#include <zlib.h>

namespace GatewaysimArchive {

namespace {

std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries,
                zip_flags_t nameFlags) {
  std::string error;
  const SQorvZipApi* api = QorvZipApi(error);
  if (api == nullptr) return {};
  const SQorvZipApi& zip = *api;
  zip_error_t failure;
  zip.zip_error_init(&failure);
  zip_source_t* archive = zip.zip_source_buffer_create(nullptr, 0, 0, &failure);
  zip.zip_error_fini(&failure);
  if (archive == nullptr) return {};
  // The archive source outlives the zip handle so that the written bytes can be read back.
  zip.zip_source_keep(archive);
  zip_t* writer = zip.zip_open_from_source(archive, ZIP_TRUNCATE, nullptr);
  if (writer == nullptr) {
    // A failed open takes no reference, so both the creation's and the keep's are dropped here.
    zip.zip_source_free(archive);
    zip.zip_source_free(archive);
    return {};
  }
  for (const auto& [name, content] : entries) {
    // The buffer is not copied: `entries` must stay alive until zip_close has read it.
    zip_source_t* entry = zip.zip_source_buffer(writer, content.data(), content.size(), 0);
    if (entry != nullptr && zip.zip_file_add(writer, name.c_str(), entry, nameFlags) >= 0) continue;
    // Only a successful add takes over the entry's source; after a failure it is still ours to
    // free, and null is accepted.
    zip.zip_source_free(entry);
    zip.zip_discard(writer);
    zip.zip_source_free(archive);
    return {};
  }
  if (zip.zip_close(writer) != 0) {
    // A failed close leaves the handle open, so it must still be discarded.
    zip.zip_discard(writer);
    zip.zip_source_free(archive);
    return {};
  }
  std::string bytes;
  zip_stat_t info;
  if (zip.zip_source_open(archive) == 0) {
    if (zip.zip_source_stat(archive, &info) == 0 && (info.valid & ZIP_STAT_SIZE) != 0) {
      bytes.resize(info.size);
      const zip_int64_t read = zip.zip_source_read(archive, bytes.data(), info.size);
      // A short read yields nothing rather than a truncated archive.
      if (read != static_cast<zip_int64_t>(info.size)) bytes.clear();
    }
    zip.zip_source_close(archive);
  }
  zip.zip_source_free(archive);
  return bytes;
}

}  // namespace

std::string ZipOneEntry(const std::string& entryName, std::string_view content) {
  return Zip({{entryName, std::string(content)}}, ZIP_FL_ENC_UTF_8);
}

std::string ZipEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The code page 437 flag stores the name's bytes as they are.
  return Zip(entries, ZIP_FL_ENC_CP437);
}

std::string ZlibCompress(std::string_view bytes) {
  // Worst-case capacity going in; compress2 replaces it with the size used, to which the string is
  // then cut.
  uLongf length = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(length, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  out.resize(length);
  return out;
}

}  // namespace GatewaysimArchive
