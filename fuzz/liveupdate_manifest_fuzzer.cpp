// A live update manifest on arbitrary bytes. An entry that is found has the asked product id
// and a url; looking again finds the same entry.
#include "foundation/Qorvlibrary.h"
#include "fuzz/FuzzRequire.h"
#include "liveupdate/Qorvliveupdatemanifest.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CQorvLiveUpdateEntry entry;
  std::string error;
  if (!ParseLiveUpdateManifest(text, "Tillora_Linux64", entry, error)) {
    Require(!error.empty());
    return 0;
  }
  Require(entry.AppId == "Tillora_Linux64" && !entry.Url.empty());
  CQorvLiveUpdateEntry again;
  Require(ParseLiveUpdateManifest(text, "Tillora_Linux64", again, error));
  Require(again.Version == entry.Version && again.Url == entry.Url &&
          again.Sha256 == entry.Sha256 && again.Signature == entry.Signature);
  return 0;
}
