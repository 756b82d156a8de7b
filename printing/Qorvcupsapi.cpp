#include "printing/Qorvcupsapi.h"

#include "foundation/Qorvmodule.h"

const SQorvCupsApi* QorvCupsApi(std::string& error) {
  return QorvModuleTable<SQorvCupsApi>(kQorvCupsModule, error);
}

const SQorvCupsApi& QorvCups() {
  std::string error;
  return *QorvCupsApi(error);
}
