#pragma once

#include <string>

// The folder of the simulator's test material under `cacheRoot`: made on first use and shared
// afterwards by every test process of the build tree. Throws std::runtime_error when the
// material cannot be made.
std::string CachedGatewaySimMaterial(const std::string& cacheRoot);
