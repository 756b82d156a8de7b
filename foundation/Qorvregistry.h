#pragma once

#include <string>

// The per-machine key-value store that stands in for the system registry: an INI file of mode
// 0600 whose sections are "root\key path" and whose keys are value names.
enum class QorvRegistryRoot { CurrentUser, LocalMachine };

// The store's file: the TILLORA_MACHINE_STORE environment variable, else
// $XDG_CONFIG_HOME (or ~/.config) + "/Quendal/machine.store".
std::string GetMachineStorePath();
void SetMachineStorePath(const std::string& path);

// Creates the key when it is missing; any error gives the empty text.
std::string RegistryReadString(QorvRegistryRoot root, const std::string& keyPath,
                               const std::string& valueName);
bool RegistryWriteString(QorvRegistryRoot root, const std::string& keyPath,
                         const std::string& valueName, const std::string& value);
// Deletes the key with its values and sub-keys; a missing key counts as deleted.
bool RegistryDeleteKey(QorvRegistryRoot root, const std::string& keyPath);
