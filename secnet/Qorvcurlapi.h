#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

// The functions of libcurl the HTTP client calls, from the module that links the library
// (foundation/Qorvmodule.h), so that the program loads it with its first call to a server. Named
// as the library names them without "curl_": the library's type-checking macros take the full
// names.
struct SQorvCurlApi {
  std::size_t Size;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_mime_addpart) mime_addpart;
  decltype(&::curl_mime_data) mime_data;
  decltype(&::curl_mime_encoder) mime_encoder;
  decltype(&::curl_mime_free) mime_free;
  decltype(&::curl_mime_init) mime_init;
  decltype(&::curl_mime_name) mime_name;
  decltype(&::curl_mime_type) mime_type;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// The module's file beside the executable.
inline constexpr const char* kQorvCurlModule = "libtillora_curl.so";

// libcurl's functions, the library started once a process; null with the reason when the module
// cannot be loaded.
const SQorvCurlApi* QorvCurlApi(std::string& error);
// The functions once QorvCurlApi has given them, for what only a made connection object calls.
const SQorvCurlApi& QorvCurl();
