/*
 * Gives tests a gateway they can construct without a network: it overrides the operations of
 * COnlinePay with answers of false, zero or nothing. A derived test gateway inherits the
 * constructors, sets the fields it needs and replaces single operations, so the shared base code
 * runs against known answers.
 */
#pragma once

#include "gateways/OnlinePay.h"

#include <cstdint>
#include <string>

// A gateway for tests of what all gateways share: it is never configured and refuses every
// network operation. Tests override the operations they need.
class CRefusingGateway : public COnlinePay {
 public:
  using COnlinePay::COnlinePay;

  bool IsConfigured() const override { return false; }
  // The refusal writes no error text, so the caller's string stays as it was.
  bool Pay(CQorvKeyValueContainer&, std::string&) override { return false; }
  bool GetBill(const CQorvPager&, CQorvArray<CPayBillItem>&, std::string&, double,
               double) override {
    return false;
  }
  // The response and the state are left untouched; after false a caller must not rely on either.
  bool QueryOrder(const std::string&, CQorvKeyValueContainer&, std::string&, int32_t&,
                  double) override {
    return false;
  }
  bool CancelOrder(const std::string&, std::string&) override { return false; }
  bool RefundOrder(const std::string&, const std::string&, std::string&, CPayBillItem&,
                   const std::string&, double, double, const std::string&) override {
    return false;
  }
  // Both state readers ignore the response and give 0, whatever it holds.
  int32_t GetQueryTradeState(const CQorvKeyValueContainer&) const override { return 0; }
  int32_t GetPayTradeState(const CQorvKeyValueContainer&) const override { return 0; }
  bool IsUnpaidAnswer(const CQorvKeyValueContainer&) const override { return false; }
  // The fill methods leave the bill unchanged, so a test that expects fields from a response must
  // override the matching one.
  void FillBillFromPay(const CQorvKeyValueContainer&, CPayBillItem&) override {}
  void FillBillFromRefund(const CQorvKeyValueContainer&, CPayBillItem&) override {}
  void FillBillFromQuery(const CQorvKeyValueContainer&, CPayBillItem&) override {}
  bool HasBillBalance() const override { return false; }
  bool HasTradeBalance() const override { return false; }
};
