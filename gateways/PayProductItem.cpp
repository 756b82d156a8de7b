/*
 * Rounds each line to cents before adding, so three lines of 1.004 total 3.00, not 3.01.
 */
#include "gateways/PayProductItem.h"

#include "foundation/Qorvmath.h"

double PayProductLineTotal(const PayProductItem& product) {
  return CQorvMath::RoundTo(2, product.Quantity * product.Price);
}

double PayProductsTotal(const CQorvOwningArray<PayProductItem>& products) {
  double total = 0;
  for (const PayProductItem* product : products) total += PayProductLineTotal(*product);
  return CQorvMath::RoundTo(2, total);
}
