// The CSV files of Alipay's statement archive on arbitrary bytes, decoded from GBK as the
// archive's files are, read as the detail and as the summary. A refused file names itself in
// its message; a read detail gives rows whose numbers occur in the text without a field
// separator, with finite amounts, each row either a payment or a refund.
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvstrings.h"
#include "fuzz/FuzzRequire.h"
#include "gateways/AliPayBillFile.h"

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
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (!CQorvStrings::FromCodePage(936, bytes, text)) return 0;
  CPayStatement detail;
  std::string error;
  if (!CAliPayBillFile::ReadDetail("detail.csv", text, detail, error)) {
    Require(error.find("detail.csv") != std::string::npos);
  } else {
    for (const CPayBillItem* row : detail.Rows) {
      for (const std::string* field : {&row->SheetNo, &row->OnlineTradeNo, &row->Remark})
        Require(field->find(',') == std::string::npos && text.find(*field) != std::string::npos);
      Require(std::isfinite(row->Income) && std::isfinite(row->Outgo) &&
              std::isfinite(row->TradeTime));
      Require(row->HasAttribute(kTradeStateRefund) != row->HasAttribute(kTradeStatePaid));
    }
  }
  CPayStatement summary;
  if (!CAliPayBillFile::ReadSummary("summary.csv", text, summary, error))
    Require(error.find("summary.csv") != std::string::npos);
  else
    Require(summary.Rows.GetCount() == 0);
  return 0;
}
