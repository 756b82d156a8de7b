#include "foundation/Qorvzipapi.h"

#include "foundation/Qorvmodule.h"

const SQorvZipApi* QorvZipApi(std::string& error) {
  return QorvModuleTable<SQorvZipApi>(kQorvZipModule, error);
}
