/*
 * Gives callers the libpq function table that QorvModuleTable finds for the module name.
 */
#include "data/Qorvpqapi.h"

#include "foundation/Qorvmodule.h"

const SQorvPqApi* QorvPqApi(std::string& error) {
  return QorvModuleTable<SQorvPqApi>(kQorvPqModule, error);
}

const SQorvPqApi& QorvPq() {
  std::string error;
  return *QorvPqApi(error);
}
