// A caller's request on arbitrary bytes. The till reads the text it is sent; a request given to a
// starting program is parsed and printed again before it is sent, and must read the same. A
// payment request that is read, built again and read once more is the same request, and
// building it is then stable.
#include "foundation/Qorvlibrary.h"
#include "fuzz/FuzzRequire.h"
#include "pos/caller/TilloraCallerMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool SameRequest(const CTilloraCallerRequest& a, const CTilloraCallerRequest& b) {
  if (a.command != b.command || a.callerHandle != b.callerHandle ||
      a.payAccountName != b.payAccountName || a.callerPayId != b.callerPayId ||
      a.subject != b.subject || a.sheetNo != b.sheetNo || a.products.size() != b.products.size())
    return false;
  for (size_t i = 0; i < a.products.size(); ++i) {
    const PayProductItem& x = a.products[i];
    const PayProductItem& y = b.products[i];
    if (x.GoodsName != y.GoodsName || x.Quantity != y.Quantity || x.Price != y.Price) return false;
  }
  return true;
}

void CheckNormalized(const std::string& text, ETilloraRequestRead read,
                     const CTilloraCallerRequest& request, const std::string& error) {
  std::string normalized;
  std::string normalizeError;
  if (!NormalizeRequest(text, normalized, normalizeError)) return;
  CTilloraCallerRequest again;
  std::string againError;
  Require(ReadCallerRequest(normalized, again, againError) == read);
  Require(SameRequest(request, again) && againError == error);
}

void CheckRebuilt(const CTilloraCallerRequest& request) {
  const std::string built = BuildCallerRequest(request);
  CTilloraCallerRequest again;
  std::string error;
  Require(ReadCallerRequest(built, again, error) == ETilloraRequestRead::Read);
  Require(BuildCallerRequest(again) == built);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CTilloraCallerRequest request;
  std::string error;
  const ETilloraRequestRead read = ReadCallerRequest(text, request, error);
  Require(read == ETilloraRequestRead::Read ? error.empty() : !error.empty());
  CheckNormalized(text, read, request, error);
  if (read == ETilloraRequestRead::Read && request.IsPayment()) CheckRebuilt(request);
  return 0;
}
