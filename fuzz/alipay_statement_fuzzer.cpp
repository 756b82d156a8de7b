// The Alipay account-log reply on arbitrary bytes, in whatever charset it declares. A refused
// reply leaves no rows; a read one gives finite amounts and times, and the reply printed again
// as UTF-8 reads as the same rows (unless text stands beside its root).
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

// tinyxml2 takes text beside the root, which printed again no longer parses; such replies are
// not printed (empty).
std::string PrintedAsUtf8(std::string_view bytes) {
  CQorvStream reply;
  reply.WriteBytes(bytes);
  CQorvTinyXmlDoc document;
  std::string error;
  Require(document.LoadFromStream(reply, error));
  for (const tinyxml2::XMLNode* node = document.Document().FirstChild(); node;
       node = node->NextSibling())
    if (node->ToText()) return {};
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
  const std::string printed = PrintedAsUtf8(bytes);
  if (printed.empty()) return 0;
  CQorvOwningArray<CPayBillItem> again;
  Require(Read(printed, again));
  Require(again.GetCount() == bills.GetCount());
  for (int32_t i = 0; i < bills.GetCount(); ++i) Require(SameRow(*bills.Get(i), *again.Get(i)));
  return 0;
}
