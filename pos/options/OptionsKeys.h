#pragma once

#include "foundation/Qorvsystem.h"

#include <string>

// The keys of the stored options. Neither key is stored anywhere; only the seed is.
//
// The options key enciphers the whole options document. It is a setting: the string value
// "OptionsKey" of HKEY_LOCAL_MACHINE "Software\Quendal\Tillora" in the per-machine store, or,
// when that value is missing or empty, the built-in default. Changing it makes the options
// saved before unreadable ("Load options failed."), so it is set before the first save.
//
// The machine key enciphers the gateway secrets inside the document: MD5hex of the processor
// identity digest, the disk identity, the options key and the seed, so it changes with the
// machine, the disk, the options key and the seed.

// The per-machine store's key of the options key setting, and its value name.
inline constexpr const char* kOptionsKeyPath = "Software\\Quendal\\Tillora";
inline constexpr const char* kOptionsKeyValue = "OptionsKey";

std::string GetOptionsKey();

// "Software\AppSeed\" + MD5hex("Tillora"): where the seed lives under HKEY_LOCAL_MACHINE, as
// the string value "Seed".
std::string GetMachineSeedKeyPath();

// The stored seed; when there is none, a new one is made, stored and read back. Empty when no
// seed can be kept: a machine key without its seed would change once the store works again,
// and every secret saved with it would be lost.
std::string GetMachineSeed(const IQorvClock& clock = QorvSystemClock());

// The machine key (32 lower-case hex digits) from the seed above; empty when there is no seed.
std::string BuildMachineKey(const IQorvClock& clock = QorvSystemClock());
