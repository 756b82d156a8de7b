/*
 * Fetches the update manifest over https into memory and picks out the entry of one application.
 * ReadLiveUpdateManifest checks the address and limits the size, then hands the complete text to
 * ParseLiveUpdateManifest. Both return false with `error` set when no usable entry is found.
 */
#include "liveupdate/Qorvliveupdatemanifest.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvstrings.h"
#include "secnet/Qorvhttp.h"
#include "secnet/Qorvxml.h"

namespace {

constexpr std::string_view kSecureScheme = "https://";

std::string InvalidManifest() {
  return Translate("CQorvLiveUpdate->Live update setting file is invalid.");
}

}  // namespace

bool QorvIsSecureUrl(std::string_view url) {
  return url.size() > kSecureScheme.size() &&
         CQorvStrings::SameTextAscii(url.substr(0, kSecureScheme.size()), kSecureScheme);
}

bool ParseLiveUpdateManifest(std::string_view xml, const std::string& appId,
                             CQorvLiveUpdateEntry& entry, std::string& error) {
  CQorvTinyXmlDoc document;
  if (!document.ParseUtf8(xml, error)) return false;
  const tinyxml2::XMLElement* root = document.RootElement();
  for (const tinyxml2::XMLElement* app = root ? root->FirstChildElement() : nullptr; app;
       app = app->NextSiblingElement()) {
    if (CQorvStrings::Trim(CQorvXml::GetName(app)) != "app" ||
        CQorvXml::GetAttrText(app, "app_id") != appId)
      continue;
    // Positional, so the attributes must stay in the order of the struct's members.
    entry = {appId,
             CQorvXml::GetAttrText(app, "version"),
             CQorvXml::GetAttrText(app, "name"),
             CQorvXml::GetAttrText(app, "date"),
             CQorvXml::GetAttrText(app, "url"),
             CQorvXml::GetAttrText(app, "sha256"),
             CQorvXml::GetAttrText(app, "signature")};
    // The first matching entry decides: without an address the manifest is invalid, even if a
    // later duplicate has one. `entry` has been overwritten by then.
    if (entry.Url.empty()) break;
    return true;
  }
  error = InvalidManifest();
  return false;
}

bool ReadLiveUpdateManifest(CQorvHttpClient& http, const std::string& url, const std::string& appId,
                            CQorvLiveUpdateEntry& entry, std::string& error) {
  if (!QorvIsSecureUrl(url)) {
    error =
        TranslateFormat("CQorvLiveUpdate->Live update only downloads over https,not from %s.", url);
    return false;
  }
  std::string text;
  bool tooLarge = false;
  http.SetUrl(url);
  if (!http.Prepare(0, error)) return false;
  const bool received = http.GetInto(
      [&text, &tooLarge](std::string_view bytes) {
        // Tested before appending, so `text` never exceeds the limit; a manifest of exactly the
        // limit is still accepted.
        tooLarge = text.size() + bytes.size() > kQorvMaxManifestSize;
        if (!tooLarge) text.append(bytes);
        return !tooLarge;
      },
      error);
  // Replaces whatever error the stopped transfer left with the one that names the cause.
  if (tooLarge) error = InvalidManifest();
  return received && ParseLiveUpdateManifest(text, appId, entry, error);
}
