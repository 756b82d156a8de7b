/*
 * Fetches the libxlsxwriter function table from its module by name.
 */
#include "ui/export/Qorvxlsxapi.h"

#include "foundation/Qorvmodule.h"

const SQorvXlsxApi* QorvXlsxApi(std::string& error) {
  return QorvModuleTable<SQorvXlsxApi>(kQorvXlsxModule, error);
}
