#pragma once

#include "foundation/Qorvsystem.h"
#include "gatewaysim/GatewaysimOutcome.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

enum class EGatewaysimOrderState { Waiting, Paid, Closed, Failed, Reversed };

// One refund of a paid order, or the reversal that gave all of it back.
struct SGatewaysimRefund {
  std::string RequestNo;  // the merchant's number for the refund
  std::string RefundId;   // the gateway's number for it
  std::string TxnTime;    // send time of the request where the protocol keys on it
  std::string Reason;
  int64_t Cents = 0;
  double Time = 0;
  bool Reversal = false;
};

// Money is held in cents, as the gateways count it.
struct SGatewaysimOrder {
  std::string Gateway;   // "Alipay", "Weixin" or "Unionpay"
  std::string Merchant;  // the app id, merchant id or merId the order was made under
  std::string OutTradeNo;
  std::string TradeNo;
  std::string PaymentCode;
  std::string Subject;
  std::string StoreId;
  std::string TerminalId;
  std::string OperatorId;
  std::string Attach;   // data the merchant asked to get back
  std::string TxnTime;  // send time of the pay request where the protocol keys on it
  int64_t TotalCents = 0;
  EGatewaysimOutcome Outcome = EGatewaysimOutcome::PaidAtOnce;
  EGatewaysimOrderState State = EGatewaysimOrderState::Waiting;
  int QueriesSeen = 0;
  double Created = 0;
  double PaidTime = 0;  // 0 while unpaid
  double EndTime = 0;   // when it was closed, failed or reversed
  std::vector<SGatewaysimRefund> Refunds;

  int64_t RefundedCents() const;
  bool FullyRefunded() const {
    return State == EGatewaysimOrderState::Paid && RefundedCents() >= TotalCents;
  }
};

// Finds an order by any of its non-empty numbers; every given number must match.
struct SGatewaysimOrderKey {
  std::string OutTradeNo;
  std::string TradeNo;
  std::string TxnTime;
};

// The orders of all three gateways with their state changes. Thread-safe: every call takes the
// book's lock, and callers get copies. When a file is attached, every change is written to it.
// A book with a kept span holds only the orders made within it, so that a simulator running for
// weeks stays small: older orders leave it (for the archive file beside its file, one JSON
// object a line), and no call finds them any more.
class CGatewaysimOrderBook {
 public:
  enum class EPay { Made, AlreadyPaid, AlreadyClosed, InProgress };
  enum class ECancel { Closed, Reversed, AlreadyReversed, NotFound, Refunded };
  enum class ERefund { Done, Repeated, Conflict, NotFound, NotPaid, TooMuch, Invalid };

  // `waitingQueries`: how many queries a waiting order answers "waiting" before it moves on.
  // `keepDays`: the kept span; 0 keeps every order.
  CGatewaysimOrderBook(const IQorvClock& clock, int waitingQueries, double keepDays = 0);

  // Loads the orders kept in `file` (when it exists) and keeps every later change there.
  bool AttachFile(const std::string& file, std::string& error);
  // The archive of the orders that left the book: "orders.json" gives "orders-archive.jsonl".
  static std::string ArchiveFileOf(const std::string& file);

  // A number that no earlier call of this book returned, for the gateways' own numbers.
  uint64_t NextSequence() { return ++m_Sequence; }
  double Now() const { return m_Clock.Now(); }

  // Makes `order` (Gateway, Merchant, OutTradeNo, TradeNo, amounts and texts filled) with the
  // state its outcome gives; an earlier failed order under the same number is replaced. On
  // `Made` and on every refusal `order` receives the stored order.
  EPay Pay(SGatewaysimOrder& order);
  // A query: a waiting order counts it and may move on. False when no order matches.
  bool Query(const std::string& gateway, const std::string& merchant,
             const SGatewaysimOrderKey& key, SGatewaysimOrder& order);
  // Looks without counting a query.
  bool Find(const std::string& gateway, const std::string& merchant, const SGatewaysimOrderKey& key,
            SGatewaysimOrder& order) const;
  // Finds the order that holds the refund with this request number (and send time when given).
  bool FindByRefund(const std::string& gateway, const std::string& merchant,
                    const std::string& requestNo, const std::string& txnTime,
                    SGatewaysimOrder& order, SGatewaysimRefund& refund) const;
  // Cancels: an unpaid order is closed, a paid one without refunds is given back in full
  // (`reversal` describes that give-back; its amount is set here).
  ECancel Cancel(const std::string& gateway, const std::string& merchant,
                 const SGatewaysimOrderKey& key, SGatewaysimRefund reversal,
                 SGatewaysimOrder& order);
  // Refunds part of a paid order. A request number seen before gives that refund back again.
  ERefund Refund(const std::string& gateway, const std::string& merchant,
                 const SGatewaysimOrderKey& key, SGatewaysimRefund& refund,
                 SGatewaysimOrder& order);
  // Copies of the orders of one gateway, oldest first.
  std::vector<SGatewaysimOrder> Orders(const std::string& gateway) const;

 private:
  SGatewaysimOrder* Match(const std::string& gateway, const std::string& merchant,
                          const SGatewaysimOrderKey& key);
  const SGatewaysimOrder* Match(const std::string& gateway, const std::string& merchant,
                                const SGatewaysimOrderKey& key) const;
  // Counts a query of a waiting order; true when the order changed.
  bool Advance(SGatewaysimOrder& order);
  // Moves the orders made before the kept span out of the book; true when any left.
  bool Forget();
  void Save();

  const IQorvClock& m_Clock;
  const int m_WaitingQueries;
  const double m_KeepDays;
  std::atomic<uint64_t> m_Sequence;
  mutable std::mutex m_Lock;
  // A deque grows a piece at a time; a vector moves the whole book to a block twice its size.
  std::deque<SGatewaysimOrder> m_Orders;  // guarded by m_Lock
  std::string m_File;                     // guarded by m_Lock
};
