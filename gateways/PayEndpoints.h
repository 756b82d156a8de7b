#pragma once

#include <string>

// The named endpoint table: every gateway asks it for the address of a call. The table is the
// section "Endpoints" of an INI file: others/endpoints.ini of the install root (the gateways'
// production addresses), or the file named by SetEndpointTableFile or the environment variable
// TILLORA_ENDPOINTS (the tests and the training mode name the gateway simulator's description
// file, which has the same section). The table is read once and kept: naming a file, the same
// one too, reads it again at the next call, and a file that cannot be read is tried again.
// Any thread may call.
std::string GetEndpointUrl(const std::string& key);
// Empty restores the default file.
void SetEndpointTableFile(const std::string& path);
std::string GetEndpointTableFile();
