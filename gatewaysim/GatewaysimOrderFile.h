#pragma once

#include "foundation/Qorvfilelib.h"
#include "gatewaysim/GatewaysimOrders.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The files of the simulator's order book. The order file is a JSON array written one order a
// line, so that a search reads it a line at a time and a save copies the lines it does not
// change; the archive beside it holds one order a line. Both hold an order as the same compact
// JSON object, so a line moves from one to the other as it is.
namespace GatewaysimOrderFile {

std::string ToLine(const SGatewaysimOrder& order);
// False when the line (with or without the comma after it) is no order.
bool FromLine(std::string_view line, SGatewaysimOrder& order);
// The creation time a line of ours holds, without reading the rest of it; false when none.
bool CreatedOf(std::string_view line, double& created);
// What a line holding `value` under the order's member `key` contains: a quick test before a
// line is read in full.
std::string MemberText(const char* key, const std::string& value);

// Hands `visit` each order line of the file (the comma after it cut off) with its position among
// the orders, until `visit` returns false. False when the file cannot be read.
bool ForEachLine(const std::string& file,
                 const std::function<bool(size_t index, std::string_view line)>& visit);
// Reads an order file in any layout of a JSON array, handing `visit` each order until it returns
// false; false with `error` when the file is no JSON array of orders.
bool ReadAll(const std::string& file, const std::function<bool(SGatewaysimOrder& order)>& visit,
             std::string& error);

// Writes an order file through `write`, a line at a time, in blocks.
class CWriter {
 public:
  explicit CWriter(const CQorvFileLib::CFileWriter& write) : m_Write(write) {}
  bool Add(std::string_view line);
  // Writes the end of the array and what is still held.
  bool Finish();

 private:
  const CQorvFileLib::CFileWriter& m_Write;
  std::string m_Block = "[\n";
  bool m_First = true;
};

}  // namespace GatewaysimOrderFile
