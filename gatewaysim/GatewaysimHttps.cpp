/*
 * Fetches the HTTPS listener's function table from its separately loaded module.
 */
#include "gatewaysim/GatewaysimHttps.h"

#include "foundation/Qorvmodule.h"

const SGatewaysimHttpsApi* GatewaysimHttpsApi(std::string& error) {
  return QorvModuleTable<SGatewaysimHttpsApi>(kGatewaysimHttpsModule, error);
}
