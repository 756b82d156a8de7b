/*
 * Holds the trade a cashier or a caller program is preparing and carries it to the current
 * gateway. In normal mode ResetGoods makes a single product whose price AmountChanged keeps in
 * step with the typed amount; TakeCallerRequest replaces the goods with the caller's and turns
 * normal mode off. CheckStart judges the texts without changing the trade, and PrepareGateway
 * copies subject, number and goods into the gateway. PaidResult reads number and total back from
 * there to build the caller's answer.
 */
#include "pos/trade/TilloraPaymentPage.h"

#include "foundation/Qorvlocale.h"
#include "foundation/Qorvmath.h"
#include "foundation/Qorvstrings.h"
#include "pos/bills/TilloraDatabase.h"
#include "pos/trade/TilloraAmount.h"

#include <memory>

namespace {

bool HasSpecialCharacter(const std::string& text) {
  return text.find_first_of(",`") != std::string::npos;
}

}  // namespace

void CTilloraPaymentPage::ResetGoods() {
  if (!NormalMode) return;
  Goods.FreeAll();
  auto product = std::make_unique<PayProductItem>();
  product->GoodsName = Translate("Tillora->Online Consume");
  product->Quantity = 1.0;
  // The array owns the product once Add succeeds; only then does the unique_ptr let go, so a
  // failed Add frees it.
  if (Goods.Add(product.get())) product.release();
}

std::string CTilloraPaymentPage::DefaultSubject() const {
  const std::string& configured = m_Till.Options().DefaultPayTitle;
  return configured.empty() ? Translate("Tillora->Tillora Barcode Scan Payment") : configured;
}

std::string CTilloraPaymentPage::NewSheetNo() const {
  const COnlinePay* gateway = m_Till.Gateways().CurrentGateway();
  return gateway ? gateway->NewSheetNo() : std::string();
}

std::vector<CTilloraGoodsLine> CTilloraPaymentPage::GoodsLines(double& sum) const {
  std::vector<CTilloraGoodsLine> lines;
  sum = PayProductsTotal(Goods);
  for (const PayProductItem* product : Goods) {
    lines.push_back(
        {product->GoodsName, TranslateFormat("Tillora->Amount:%s  Price:%s",
                                             CQorvStrings::FloatToText(product->Quantity),
                                             CQorvMath::FormatDecimals(4, product->Price))});
  }
  return lines;
}

bool CTilloraPaymentPage::AmountChanged(const std::string& amountText) {
  // The price is set even when the text is then rejected: "12.345" stores 12.345 and returns
  // false, while empty text stores 0 and returns true. With several products or none, no price is
  // touched.
  if (Goods.GetCount() == 1)
    Goods.Get(0)->Price = CQorvMath::RoundTo(4, CQorvStrings::TextToFloat(amountText, 0));
  return CTilloraAmount::IsText(amountText);
}

ETilloraCheck CTilloraPaymentPage::CheckStart(const std::string& sheetNo,
                                              const std::string& amountText,
                                              const std::string& subject,
                                              std::string& message) const {
  CTilloraDatabase bills = m_Till.Bills();
  bool exists = false;
  // A sheet number that cannot be looked up is no new number.
  if (!bills.SheetNoExists(sheetNo, exists, message)) return ETilloraCheck::Error;
  if (exists) {
    message = TranslateFormat(
        "Tillora->Order number \"%s\" already exist,please change to another.", sheetNo);
    return ETilloraCheck::Error;
  }
  // Judged after rounding to cents, so "0.004" becomes 0 and is refused, as are empty text and
  // text that is no number.
  const double amount = CTilloraAmount::Of(amountText);
  if (amount <= 0) {
    message = Translate("Tillora->Payment value must large than zero.");
    return ETilloraCheck::Error;
  }
  if (!CTilloraAmount::FitsInCents(amount)) {
    message = Translate("Tillora->Payment value is too large.");
    return ETilloraCheck::Error;
  }
  const COnlinePay* gateway = m_Till.Gateways().CurrentGateway();
  if (!gateway) {
    message =
        Translate("Tillora->No payment interface selected,please select payment gateway first.");
    return ETilloraCheck::Error;
  }
  if (!gateway->CheckOptions(message)) return ETilloraCheck::Error;
  if (HasSpecialCharacter(subject)) {
    message = Translate("Tillora->The payment subject can't involve special character.");
    return ETilloraCheck::Information;
  }
  if (HasSpecialCharacter(sheetNo)) {
    message = Translate("Tillora->The sheet No. can't involve special character.");
    return ETilloraCheck::Information;
  }
  return ETilloraCheck::Ok;
}

bool CTilloraPaymentPage::PrepareGateway(const std::string& subject,
                                         const std::string& sheetNo) const {
  COnlinePay* gateway = m_Till.Gateways().CurrentGateway();
  if (!gateway) return false;
  gateway->CQorvBaseSubjectItem::Subject = subject;
  gateway->CQorvBaseSheetNoItem::SheetNo = sheetNo;
  // Cleared for each trade, because PaidResult subtracts it from the goods total and a value left
  // from an earlier trade would lower the reported payment.
  gateway->UndiscountAble = 0;
  return gateway->CopyProducts(Goods);
}

bool CTilloraPaymentPage::TakeCallerRequest(const CTilloraCallerRequest& request) {
  Caller = {request.callerHandle, request.callerPayId, request.payAccountName};
  SelectByAccountPending = true;
  Goods.FreeAll();
  for (const PayProductItem& item : request.products) {
    // The array owns what it holds, so it gets copies and the request keeps its own products.
    auto product = std::make_unique<PayProductItem>(item);
    if (!Goods.Add(product.get())) {
      Goods.FreeAll();
      return false;
    }
    product.release();
  }
  // Switched only after every product is in; from here ResetGoods leaves the goods alone until
  // NormalMode is set again.
  NormalMode = false;
  return true;
}

bool CTilloraPaymentPage::SelectCallerGateway() {
  if (!SelectByAccountPending || Caller.AccountName.empty()) return false;
  bool changed = false;
  m_Till.Gateways().SelectGatewayByText(Caller.AccountName, changed);
  // The flag falls only when the selection changed the gateway, so otherwise a later call searches
  // again.
  if (changed) SelectByAccountPending = false;
  return changed;
}

CTilloraResultMessage CTilloraPaymentPage::PaidResult(const CTilloraCaller& caller,
                                                      const COnlinePay& gateway,
                                                      const std::string& openId) const {
  CTilloraResultMessage result;
  result.command = "refresh_pay_status";
  result.sendTime = m_Till.Clock().Now();
  result.serialId = gateway.CQorvBaseSheetNoItem::SheetNo;
  // With goods of 30 and UndiscountAble 5 the caller is told 25.
  result.payment = gateway.GetProductsTotal() - gateway.UndiscountAble;
  result.payType = gateway.Caption;
  result.callerPayId = caller.PayId;
  result.callerAccountName = caller.AccountName;
  result.callerGatewayName = gateway.CQorvBaseNameItem::Name;
  result.openStringId = openId;
  return result;
}
