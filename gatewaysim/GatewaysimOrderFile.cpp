/*
 * Turns orders into compact one-line JSON objects and back, and reads and writes files of them.
 * ForEachLine goes through a file line by line and relies on the layout CWriter produces, while
 * ReadAll parses a JSON array in whatever layout. CreatedOf and MemberText look into a line as
 * plain text, so they depend on Dump writing no blanks between a member's name and its value. A
 * CWriter needs its Finish after the last Add, or the array stays open and the last block
 * unwritten.
 */
#include "gatewaysim/GatewaysimOrderFile.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <fstream>

namespace GatewaysimOrderFile {

namespace {

using json = nlohmann::ordered_json;

// A threshold, not a cap: a block goes out once it has reached this size, so it can be longer by
// part of a line.
constexpr size_t kBlockBytes = 65536;

// Indexed by the enum value of the state, so the names must keep the enum's order; the loop bound
// in OrderFromJson must match their count.
const char* const kStateNames[] = {"waiting", "paid", "closed", "failed", "reversed"};

json RefundToJson(const SGatewaysimRefund& refund) {
  return {{"request_no", refund.RequestNo}, {"refund_id", refund.RefundId},
          {"txn_time", refund.TxnTime},     {"reason", refund.Reason},
          {"cents", refund.Cents},          {"time", refund.Time},
          {"reversal", refund.Reversal}};
}

// Absent members take the defaults given here. A member of the wrong type, or a refund that is no
// object, throws, and OrderOf then refuses the whole order.
SGatewaysimRefund RefundFromJson(const json& item) {
  SGatewaysimRefund refund;
  refund.RequestNo = item.value("request_no", "");
  refund.RefundId = item.value("refund_id", "");
  refund.TxnTime = item.value("txn_time", "");
  refund.Reason = item.value("reason", "");
  refund.Cents = item.value("cents", int64_t{0});
  refund.Time = item.value("time", 0.0);
  refund.Reversal = item.value("reversal", false);
  return refund;
}

// The outcome is not written, since OrderFromJson works it out again from the payment code.
json OrderToJson(const SGatewaysimOrder& order) {
  json refunds = json::array();
  for (const auto& refund : order.Refunds) refunds.push_back(RefundToJson(refund));
  return {{"gateway", order.Gateway},
          {"merchant", order.Merchant},
          {"out_trade_no", order.OutTradeNo},
          {"trade_no", order.TradeNo},
          {"payment_code", order.PaymentCode},
          {"subject", order.Subject},
          {"store_id", order.StoreId},
          {"terminal_id", order.TerminalId},
          {"operator_id", order.OperatorId},
          {"attach", order.Attach},
          {"txn_time", order.TxnTime},
          {"total_cents", order.TotalCents},
          {"state", kStateNames[static_cast<int>(order.State)]},
          {"queries_seen", order.QueriesSeen},
          {"created", order.Created},
          {"paid_time", order.PaidTime},
          {"end_time", order.EndTime},
          {"refunds", refunds}};
}

SGatewaysimOrder OrderFromJson(const json& item) {
  SGatewaysimOrder order;
  order.Gateway = item.value("gateway", "");
  order.Merchant = item.value("merchant", "");
  order.OutTradeNo = item.value("out_trade_no", "");
  order.TradeNo = item.value("trade_no", "");
  order.PaymentCode = item.value("payment_code", "");
  order.Subject = item.value("subject", "");
  order.StoreId = item.value("store_id", "");
  order.TerminalId = item.value("terminal_id", "");
  order.OperatorId = item.value("operator_id", "");
  order.Attach = item.value("attach", "");
  order.TxnTime = item.value("txn_time", "");
  order.TotalCents = item.value("total_cents", int64_t{0});
  order.Outcome = GatewaysimOutcomeOf(order.PaymentCode);
  const std::string state = item.value("state", "");
  // A name that matches none of the five leaves the state at its default.
  for (int i = 0; i < 5; ++i)
    if (state == kStateNames[i]) order.State = static_cast<EGatewaysimOrderState>(i);
  order.QueriesSeen = item.value("queries_seen", 0);
  order.Created = item.value("created", 0.0);
  order.PaidTime = item.value("paid_time", 0.0);
  order.EndTime = item.value("end_time", 0.0);
  if (item.contains("refunds") && item["refunds"].is_array())
    for (const auto& refund : item["refunds"]) order.Refunds.push_back(RefundFromJson(refund));
  return order;
}

// Leaves `order` untouched on failure, because the assignment happens only after OrderFromJson has
// returned.
bool OrderOf(const json& item, SGatewaysimOrder& order) {
  if (!item.is_object()) return false;
  try {
    order = OrderFromJson(item);
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

// Bytes that are no UTF-8 are written as U+FFFD: one such text must not stop every later save.
std::string Dump(const json& value) {
  // An indent of -1 puts everything on one line, and line breaks inside texts are escaped, so an
  // order never spreads over two lines.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string ToLine(const SGatewaysimOrder& order) {
  return Dump(OrderToJson(order));
}

bool FromLine(std::string_view line, SGatewaysimOrder& order) {
  if (!line.empty() && line.back() == ',') line.remove_suffix(1);
  // With exceptions off, broken JSON gives a discarded value, which OrderOf refuses as no object.
  return OrderOf(json::parse(line, nullptr, false), order);
}

bool CreatedOf(std::string_view line, double& created) {
  // Member names are written as they are and a quote inside a text is escaped, so the first
  // "created" member in a line of ours is the order's own.
  static constexpr std::string_view kMember = "\"created\":";
  const size_t at = line.find(kMember);
  if (at == std::string_view::npos) return false;
  const char* first = line.data() + at + kMember.size();
  // The number must follow the colon directly, as from_chars skips no blanks; it stops at the
  // comma, so "created":45000.25,"paid_time" gives 45000.25.
  return std::from_chars(first, line.data() + line.size(), created).ec == std::errc();
}

// The value is escaped just as in a line, so the texts can be compared. The opening quote of the
// key keeps "trade_no" from matching inside "out_trade_no".
std::string MemberText(const char* key, const std::string& value) {
  return "\"" + std::string(key) + "\":" + Dump(json(value));
}

bool ForEachLine(const std::string& file,
                 const std::function<bool(size_t index, std::string_view line)>& visit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  size_t index = 0;
  for (std::string line; std::getline(in, line);) {
    std::string_view order = line;
    // The brackets on lines of their own are skipped without using up an index, so the first order
    // has index 0.
    if (order.empty() || order.front() != '{') continue;
    if (order.back() == ',') order.remove_suffix(1);
    if (!visit(index++, order)) break;
  }
  return true;
}

bool ReadAll(const std::string& file, const std::function<bool(SGatewaysimOrder& order)>& visit,
             std::string& error) {
  std::ifstream in(file, std::ios::binary);
  bool array = false;
  bool faulty = false;
  bool stopped = false;
  // Each order is handed on as soon as it is read and then left out of the document, so that the
  // whole file is never held.
  const json::parser_callback_t take = [&](int depth, json::parse_event_t event, json& parsed) {
    if (depth == 0 && event == json::parse_event_t::array_start) array = true;
    if (depth != 1 || !array) return true;
    switch (event) {
      case json::parse_event_t::object_start:
        // Refusing the object here skips building it; the rest of the file is still parsed for its
        // syntax.
        return !faulty && !stopped;
      case json::parse_event_t::object_end:
        break;
      default:  // an element that is no object is no order
        faulty = true;
        return false;
    }
    SGatewaysimOrder order;
    if (!OrderOf(parsed, order)) {
      faulty = true;
      return false;
    }
    stopped = !visit(order);
    return false;
  };
  const json document = json::parse(in, take, false);
  if (!in.is_open() || document.is_discarded() || !array || faulty) {
    error = "The order file " + file + " is not a JSON array.";
    return false;
  }
  // A stop by `visit` returns false with `error` left as it was, which lets the caller tell it
  // from a faulty file.
  return !stopped;
}

// The separator goes before each line but the first, so the last has no comma: adding A and B,
// then finishing, gives "[\nA,\nB\n]". A block is dropped even when its write fails, so the writer
// cannot go on after a false.
bool CWriter::Add(std::string_view line) {
  if (!m_First) m_Block += ",\n";
  m_First = false;
  m_Block += line;
  if (m_Block.size() < kBlockBytes) return true;
  const bool written = m_Write(m_Block);
  m_Block.clear();
  return written;
}

bool CWriter::Finish() {
  m_Block += m_First ? "]" : "\n]";
  const bool written = m_Write(m_Block);
  m_Block.clear();
  return written;
}

}  // namespace GatewaysimOrderFile
