// The Alipay account-log reply on arbitrary bytes, in whatever charset it declares. A refused
// reply leaves no rows; a read one gives finite amounts and times, and the reply printed again
// as UTF-8 reads as the same rows.
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvstream.h"
#include "fuzz/FuzzRequire.h"
#include "gateways/AliPay.h"
#include "secnet/Qorvxml.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool Read(std::string_view bytes, CQorvOwningArray<CPayBillItem>& bills) {
  CQorvStream reply;
  reply.WriteBytes(bytes);
  std::string error;
  const bool read = CAliPay::ReadBillReply(reply, bills, error);
  Require(read || bills.GetCount() == 0);
  return read;
}

bool SameRow(const CPayBillItem& a, const CPayBillItem& b) {
  return a.Subject == b.Subject && a.Income == b.Income && a.Outgo == b.Outgo &&
         a.Remain == b.Remain && a.CustomerName == b.CustomerName && a.TradeTime == b.TradeTime &&
         a.SheetNo == b.SheetNo && a.OnlineTradeNo == b.OnlineTradeNo;
}

std::string PrintedAsUtf8(std::string_view bytes) {
  CQorvStream reply;
  reply.WriteBytes(bytes);
  CQorvTinyXmlDoc document;
  std::string error;
  Require(document.LoadFromStream(reply, error));
  document.SetDeclaration("UTF-8");
  return document.ToUtf8();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CQorvOwningArray<CPayBillItem> bills;
  if (!Read(bytes, bills)) return 0;
  for (const CPayBillItem* row : bills)
    Require(std::isfinite(row->Income) && std::isfinite(row->Outgo) && std::isfinite(row->Remain) &&
            std::isfinite(row->TradeTime));
  CQorvOwningArray<CPayBillItem> again;
  Require(Read(PrintedAsUtf8(bytes), again));
  Require(again.GetCount() == bills.GetCount());
  for (int32_t i = 0; i < bills.GetCount(); ++i) Require(SameRow(*bills.Get(i), *again.Get(i)));
  return 0;
}
