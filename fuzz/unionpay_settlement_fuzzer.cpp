// The UnionPay settlement file on arbitrary bytes. The first byte picks the year of the rows and
// how the rest is read: as the fixed-width lines, which packed the way the gateway packs them
// must read exactly as they do alone; as the file content the reply carries (Base64 of zlib of
// a ZIP archive); or as the archive. A refused file leaves no rows and
// says why; every row lies in the year, is a payment or a refund whose amounts add up, and holds
// UTF-8 texts.
#include "foundation/Qorvdatetime.h"
#include "foundation/Qorvlibrary.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstrings.h"
#include "fuzz/FuzzRequire.h"
#include "gateways/UnionPay.h"
#include "gatewaysim/GatewaysimArchive.h"
#include "secnet/Qorvbase64.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const std::string kEntryName = "INN24030588ZM_777290058110048";

bool IsUtf8(const std::string& text) {
  return CQorvStrings::FromUtf8(text) == text;
}

void CheckRow(const CPayBillItem& row, int year) {
  Require(CQorvAppUtil::DecodeDateTime(row.TradeTime).year == year);
  Require(row.Total == CQorvMath::RoundTo(2, row.Discount + row.Payment));
  const bool refund = row.HasAttribute(kTradeStateRefund);
  Require(refund != row.HasAttribute(kTradeStatePending));
  Require(refund ? row.Outgo == -row.Payment && row.Income == 0
                 : row.Income == row.Payment && row.Outgo == 0);
  for (const std::string* text :
       {&row.CustomerName, &row.OnlineTradeNo, &row.SheetNo, &row.TerminalStringId, &row.Subject})
    Require(IsUtf8(*text));
}

void CheckResult(bool read, const CQorvArray<CPayBillItem>& bills, const std::string& error,
                 int year) {
  if (!read) {
    Require(bills.GetCount() == 0 && !error.empty());
    return;
  }
  for (const CPayBillItem* row : bills) CheckRow(*row, year);
}

bool ReadFile(const std::string& content, int year, CQorvOwningArray<CPayBillItem>& bills) {
  std::string error;
  const bool read = CUnionPay::ReadSettlementFile(content, kEntryName, year, bills, error);
  CheckResult(read, bills, error, year);
  return read;
}

// The lines packed as the gateway packs them read as the lines themselves.
void CheckPacked(std::string_view lines, int year) {
  CQorvOwningArray<CPayBillItem> direct;
  std::string error;
  const bool read = CUnionPay::ReadSettlementLines(lines, year, direct, error);
  CheckResult(read, direct, error, year);
  const std::string packed =
      GatewaysimArchive::ZlibCompress(GatewaysimArchive::ZipOneEntry(kEntryName, lines));
  Require(!packed.empty());
  CQorvOwningArray<CPayBillItem> unpacked;
  Require(ReadFile(CQorvBase64::Encode(packed), year, unpacked) == read);
  Require(unpacked.GetCount() == direct.GetCount());
  for (int32_t i = 0; i < direct.GetCount(); ++i) {
    const CPayBillItem& a = *direct.Get(i);
    const CPayBillItem& b = *unpacked.Get(i);
    Require(a.TradeTime == b.TradeTime && a.Total == b.Total && a.SheetNo == b.SheetNo &&
            a.OnlineTradeNo == b.OnlineTradeNo && a.Subject == b.Subject &&
            a.Attributes == b.Attributes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QorvLibraryStartup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int year = data[0] & 0x80 ? 2024 : 2023;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  CQorvOwningArray<CPayBillItem> bills;
  switch (data[0] % 3) {
    case 0:
      CheckPacked(rest, year);
      break;
    case 1:
      ReadFile(std::string(rest), year, bills);
      break;
    default:
      ReadFile(CQorvBase64::Encode(GatewaysimArchive::ZlibCompress(rest)), year, bills);
  }
  return 0;
}
