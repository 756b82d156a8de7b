#pragma once

#include "foundation/Qorvsystem.h"
#include "gatewaysim/GatewaysimServer.h"

#include <string>

// What every test against the simulator starts from, whether it tests the simulator or a
// gateway client.

// How long the slow-reply payment code makes the simulator wait in tests.
inline constexpr int kSimulatorSlowReplyMs = 300;

// The folder of the simulator's test material under `cacheRoot`: made on first use and shared
// afterwards by every test process of the build tree. Throws std::runtime_error when the
// material cannot be made.
std::string CachedGatewaysimMaterial(const std::string& cacheRoot);

// A value of the description file in the state folder; empty when there is none.
std::string DescriptionValue(const std::string& stateDir, const std::string& section,
                             const std::string& key);

// The moment the tests' clock stands at: 2024-03-05 10:00:00.
double SimulatorTestNow();

// Options for a simulator on `stateDir` with the tests' clock: orders kept in memory, a waiting
// payment answering "waiting" to two queries, the short slow reply, one-second keep-alive.
SGatewaysimOptions SimulatorTestOptions(const std::string& stateDir, const IQorvClock& clock);
