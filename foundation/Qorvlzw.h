#pragma once

#include "foundation/Qorvlock.h"
#include "foundation/Qorvstream.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The keyed LZW codec. A container is a 32-byte header followed by the code stream; all
// integers are little-endian:
//   offset 0   "LZWC01" and a zero byte
//   offset 8   maximum code width B in bits (13 is written; 9 to 15 are read)
//   offset 16  length of the uncompressed data (signed 64-bit)
//   offset 24  mode (16-bit): 1 = the code stream is zero-padded to whole 8-byte blocks and
//              enciphered with DES in ECB mode; anything else = plain
//   other header bytes are 0.
// The code stream: codes 0 to 255 are the bytes, 256 ends the stream, new strings get 257
// upward to 2^B - 1. A byte is written as a 0 bit and its 8 bits, a code n >= 256 as a 1 bit
// and n - 256 in k bits, most significant bit first; the last byte is padded with zero bits.
// k starts at 2 and grows by one before code N is handed out when N - 255 >= 2^k. Right after
// the code whose writing left N above 2^B - 1, both sides empty the dictionary and start
// again at k = 2, N = 257. At the end one code is handed out, the pending string written,
// one more code handed out and 256 written.
// Stored option documents depend on every bit of this format. Single-owner object, no locks.
class CQorvLZW {
 public:
  static constexpr int kOk = 0;
  static constexpr int kErrorMemory = 2;
  // Invalid data, bad code width, dictionary error or write failure.
  static constexpr int kErrorData = 3;
  // Header problem, size mismatch, enciphering failure or cancelled.
  static constexpr int kErrorHeader = 4;
  static constexpr int kModeEnciphered = 1;

  CQorvLZW();

  // The DES key is eight fixed fill bytes with caller byte j XOR-ed into byte j mod 8. A null
  // key leaves the key as it is.
  void SetKey(const void* bytes, size_t count);

  // Writes the container of the whole input into the emptied output; mode 1 enciphers.
  // `cancel` (may be null) is polled every 100 input bytes: a non-zero value stops the work
  // with kErrorHeader. On failure the output is empty.
  int Compress(const CQorvStream& input, CQorvStream& output, int mode, CQorvIntLock* cancel) const;
  // Reads the container held in the whole input and writes the uncompressed bytes into the
  // emptied output. Bytes beyond the recorded length are cut off; fewer is kErrorHeader.
  // On failure the output is empty.
  int Decompress(const CQorvStream& input, CQorvStream& output, CQorvIntLock* cancel) const;

 private:
  std::array<uint8_t, 8> m_Key;
};
