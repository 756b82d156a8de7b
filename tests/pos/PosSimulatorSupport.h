#pragma once

#include "pos/OptionsContainer.h"

#include <string>

// Sets the records of the three gateways in `options` to the simulator's test merchants, read
// from the description file of the simulator's state folder.
void UseSimulatorMerchants(COptionsContainer& options, const std::string& stateDir);
