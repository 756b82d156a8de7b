#pragma once

#include "foundation/Qorvstream.h"

#include <string>

// The stream every serializer writes into, with zlib inflation of its content.
class CQorvSerializationStream : public CQorvStream {
 public:
  // Inflates the whole content as one zlib stream (RFC 1950) into `target`, which then holds
  // exactly the inflated bytes with its position at 0. False with zlib's message (or
  // "Memory not enough.") when the data is damaged, incomplete or too large; `target` is then
  // empty.
  bool Inflate(CQorvStream& target, std::string& error) const;
};
