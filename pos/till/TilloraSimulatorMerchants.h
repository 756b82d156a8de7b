#pragma once

#include "pos/options/OptionsContainer.h"

#include <string>

// Sets the records of the till's three gateways in `options` to the test merchants that a
// gateway simulator describes in its description file ("gatewaysim.ini": the ids, and the files
// that hold keys and certificates). The records must exist (the options were loaded with the
// gateways). False with a message, the records unchanged, when the description or a file it
// names cannot be read.
bool UseSimulatorMerchants(COptionsContainer& options, const std::string& descriptionFile,
                           std::string& error);
