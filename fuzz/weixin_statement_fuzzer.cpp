// The WeChat statement text on arbitrary bytes. A refused text leaves no rows and says why; a
// read one gives at most one row per line after the headings. A row's numbers and goods name are
// trimmed fields of one line, so they occur in the text and never hold the field separator, and
// its amounts and time are finite numbers.
#include "foundation/Qorvlibrary.h"
#include "fuzz/FuzzRequire.h"
#include "gateways/WeixinPay.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CQorvOwningArray<CPayBillItem> bills;
  std::string error;
  if (!CWeixinPay::ParseBillText(text, bills, error)) {
    Require(bills.GetCount() == 0 && !error.empty());
    return 0;
  }
  const auto lineEnds =
      std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r');
  Require(bills.GetCount() <= lineEnds);
  for (const CPayBillItem* bill : bills) {
    for (const std::string* field : {&bill->SheetNo, &bill->OnlineTradeNo, &bill->Subject})
      Require(field->find(',') == std::string::npos && text.find(*field) != std::string::npos);
    Require(std::isfinite(bill->Income) && std::isfinite(bill->Outgo) &&
            std::isfinite(bill->TradeTime));
  }
  return 0;
}
