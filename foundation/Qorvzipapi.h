#pragma once

#include <zip.h>

#include <cstddef>
#include <string>

// The functions of libzip the program calls, from the module that links the library
// (Qorvmodule.h): reading archives in memory (CQorvZipLib) and writing them (the gateway
// simulator's statement files). Named as the library names them.
struct SQorvZipApi {
  std::size_t Size;
  decltype(&::zip_close) zip_close;
  decltype(&::zip_discard) zip_discard;
  decltype(&::zip_error_fini) zip_error_fini;
  decltype(&::zip_error_init) zip_error_init;
  decltype(&::zip_error_init_with_code) zip_error_init_with_code;
  decltype(&::zip_error_strerror) zip_error_strerror;
  decltype(&::zip_fclose) zip_fclose;
  decltype(&::zip_file_add) zip_file_add;
  decltype(&::zip_file_get_error) zip_file_get_error;
  decltype(&::zip_fopen_index) zip_fopen_index;
  decltype(&::zip_fread) zip_fread;
  decltype(&::zip_get_name) zip_get_name;
  decltype(&::zip_get_num_entries) zip_get_num_entries;
  decltype(&::zip_name_locate) zip_name_locate;
  decltype(&::zip_open_from_source) zip_open_from_source;
  decltype(&::zip_source_buffer) zip_source_buffer;
  decltype(&::zip_source_buffer_create) zip_source_buffer_create;
  decltype(&::zip_source_close) zip_source_close;
  decltype(&::zip_source_free) zip_source_free;
  decltype(&::zip_source_keep) zip_source_keep;
  decltype(&::zip_source_open) zip_source_open;
  decltype(&::zip_source_read) zip_source_read;
  decltype(&::zip_source_stat) zip_source_stat;
  decltype(&::zip_strerror) zip_strerror;
};

// The module's file beside the executable.
inline constexpr const char* kQorvZipModule = "libtillora_zip.so";

// libzip's functions; null with the reason when the module cannot be loaded.
const SQorvZipApi* QorvZipApi(std::string& error);
