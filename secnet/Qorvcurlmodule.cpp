// The module libtillora_curl.so (foundation/Qorvmodule.h): libcurl's functions, for the calls of
// the gateways and the live update.
#include "foundation/Qorvmodule.h"
#include "secnet/Qorvcurlapi.h"

const void* QorvModuleEntry() {
  static const SQorvCurlApi api{
      .Size = sizeof(SQorvCurlApi),
      .easy_cleanup = &::curl_easy_cleanup,
      .easy_getinfo = &::curl_easy_getinfo,
      .easy_init = &::curl_easy_init,
      .easy_perform = &::curl_easy_perform,
      .easy_setopt = &::curl_easy_setopt,
      .easy_strerror = &::curl_easy_strerror,
      .global_init = &::curl_global_init,
      .mime_addpart = &::curl_mime_addpart,
      .mime_data = &::curl_mime_data,
      .mime_encoder = &::curl_mime_encoder,
      .mime_free = &::curl_mime_free,
      .mime_init = &::curl_mime_init,
      .mime_name = &::curl_mime_name,
      .mime_type = &::curl_mime_type,
      .share_cleanup = &::curl_share_cleanup,
      .share_init = &::curl_share_init,
      .share_setopt = &::curl_share_setopt,
      .slist_append = &::curl_slist_append,
      .slist_free_all = &::curl_slist_free_all,
  };
  return &api;
}
