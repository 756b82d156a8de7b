#pragma once

#include "liveupdate/Qorvliveupdatemanifest.h"

#include <string>

// Checks a downloaded setup against its manifest entry: the file's SHA-256 must be the entry's
// and the entry's signature must verify over the file with the maker's public key (a PEM
// public key of any type OpenSSL signs with, the digest SHA-256). False with the reason.
bool VerifyLiveUpdateSetup(const std::string& file, const CQorvLiveUpdateEntry& entry,
                           const std::string& publicKeyPem, std::string& error);
