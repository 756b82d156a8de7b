#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CQorvHttpClient;

// One offered build of a product, as an "app" element of the manifest describes it.
struct CQorvLiveUpdateEntry {
  std::string AppId;
  std::string Version;
  std::string Name;
  std::string Date;
  std::string Url;
  // The setup file's SHA-256 as hexadecimal digits, and the maker's signature over the file
  // (Base64); a setup that does not match both never runs.
  std::string Sha256;
  std::string Signature;
};

// A manifest is a few lines; anything larger is not one.
constexpr size_t kQorvMaxManifestSize = 256 * 1024;

// True for an https:// address: manifests and setups come over nothing else.
bool QorvIsSecureUrl(std::string_view url);

// The first child of the root named "app" (blanks around the name ignored) whose "app_id" is
// `appId`. False with the parser's message, or with the invalid-file message when there is no
// such entry or its "url" is empty.
bool ParseLiveUpdateManifest(std::string_view xml, const std::string& appId,
                             CQorvLiveUpdateEntry& entry, std::string& error);

// Gets the manifest from `url` (https only, at most kQorvMaxManifestSize bytes) and parses it.
bool ReadLiveUpdateManifest(CQorvHttpClient& http, const std::string& url, const std::string& appId,
                            CQorvLiveUpdateEntry& entry, std::string& error);
