#include "secnet/Qorvcurlapi.h"

#include "foundation/Qorvmodule.h"

#include <mutex>

const SQorvCurlApi* QorvCurlApi(std::string& error) {
  const SQorvCurlApi* curl = QorvModuleTable<SQorvCurlApi>(kQorvCurlModule, error);
  static std::once_flag started;
  if (curl) std::call_once(started, [curl] { curl->global_init(CURL_GLOBAL_DEFAULT); });
  return curl;
}

const SQorvCurlApi& QorvCurl() {
  std::string error;
  return *QorvCurlApi(error);
}
