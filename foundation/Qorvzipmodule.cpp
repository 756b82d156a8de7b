// The module libtillora_zip.so (Qorvmodule.h): libzip's functions, for a program that reads or
// writes an archive only now and then.
#include "foundation/Qorvmodule.h"
#include "foundation/Qorvzipapi.h"

const void* QorvModuleEntry() {
  static const SQorvZipApi api{
      .Size = sizeof(SQorvZipApi),
      .zip_close = &zip_close,
      .zip_discard = &zip_discard,
      .zip_error_fini = &zip_error_fini,
      .zip_error_init = &zip_error_init,
      .zip_error_init_with_code = &zip_error_init_with_code,
      .zip_error_strerror = &zip_error_strerror,
      .zip_fclose = &zip_fclose,
      .zip_file_add = &zip_file_add,
      .zip_file_get_error = &zip_file_get_error,
      .zip_fopen_index = &zip_fopen_index,
      .zip_fread = &zip_fread,
      .zip_get_name = &zip_get_name,
      .zip_get_num_entries = &zip_get_num_entries,
      .zip_name_locate = &zip_name_locate,
      .zip_open_from_source = &zip_open_from_source,
      .zip_source_buffer = &zip_source_buffer,
      .zip_source_buffer_create = &zip_source_buffer_create,
      .zip_source_close = &zip_source_close,
      .zip_source_free = &zip_source_free,
      .zip_source_keep = &zip_source_keep,
      .zip_source_open = &zip_source_open,
      .zip_source_read = &zip_source_read,
      .zip_source_stat = &zip_source_stat,
      .zip_strerror = &zip_strerror,
  };
  return &api;
}
