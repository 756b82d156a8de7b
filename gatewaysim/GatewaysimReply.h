#pragma once

#include <map>
#include <string>

// Request fields by name, in ascending byte order of the names (the order the gateways sign in).
using GatewaysimFields = std::map<std::string, std::string>;

// The value of a field; empty when the request lacks it.
inline std::string GatewaysimField(const GatewaysimFields& fields, const std::string& name) {
  const auto found = fields.find(name);
  return found != fields.end() ? found->second : std::string();
}

// How the server hands a reply over: at once, after the slow-reply delay, or not at all (the
// connection is dropped after the request was handled).
enum class EGatewaysimDelivery { Normal, Slow, Drop };

struct SGatewaysimReply {
  std::string ContentType;
  std::string Body;
  EGatewaysimDelivery Delivery = EGatewaysimDelivery::Normal;
};

// A signature that no longer verifies, still of the same alphabet and length: one character in
// its middle is changed.
inline std::string GatewaysimBreakSignature(std::string signature) {
  if (signature.empty()) return signature;
  char& middle = signature[signature.size() / 2];
  middle = middle == 'A' ? 'B' : 'A';
  return signature;
}
