/*
 * Turns text into keyed, printable Base64 and back. Both directions build their codec with
 * KeyedCodec, so the key bytes agree, and both clear the output first, so a failure leaves it
 * empty. Unscrambling ends with a plausibility check on the text.
 */
#include "gateways/ScrambleText.h"

#include "foundation/Qorvlzw.h"
#include "foundation/Qorvstream.h"
#include "foundation/Qorvstrings.h"
#include "secnet/Qorvbase64.h"

namespace {

constexpr size_t kBase64LineLength = 76;

// The low byte of each unit goes first: the key "A" becomes the bytes 0x41 0x00. An empty key
// leaves the codec without a SetKey call.
CQorvLZW KeyedCodec(std::string_view key) {
  std::string keyBytes;
  for (const char16_t unit : CQorvStrings::ToUtf16(key)) {
    keyBytes += static_cast<char>(unit & 0xFF);
    keyBytes += static_cast<char>(unit >> 8);
  }
  CQorvLZW codec;
  if (!keyBytes.empty()) codec.SetKey(keyBytes.data(), keyBytes.size());
  return codec;
}

// Breaks stand between lines, not after the last: 152 characters become two lines with one CR LF.
std::string BreakLines(const std::string& base64) {
  std::string out;
  out.reserve(base64.size() + base64.size() / kBase64LineLength * 2);
  for (size_t at = 0; at < base64.size(); at += kBase64LineLength) {
    if (at > 0) out += "\r\n";
    out.append(base64, at, kBase64LineLength);
  }
  return out;
}

// The container carries no check of its own, so a wrong key can unscramble into garbage that
// decodes cleanly. Secrets and documents are text: garbage is rarely valid UTF-8 without
// control characters.
bool IsPlainText(std::string_view bytes) {
  // Bytes that the conversion changes were not valid UTF-8.
  if (CQorvStrings::FromUtf8(bytes) != bytes) return false;
  for (const unsigned char c : bytes)
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

}  // namespace

bool ScrambleText(std::string_view text, std::string_view key, std::string& scrambled) {
  scrambled.clear();
  CQorvStream plain, packed;
  if (!plain.WriteBytes(CQorvStrings::FromUtf8(text))) return false;
  if (KeyedCodec(key).Compress(plain, packed, CQorvLZW::kModeEnciphered, nullptr) != CQorvLZW::kOk)
    return false;
  scrambled = BreakLines(CQorvBase64::Encode(packed.View()));
  return true;
}

bool UnscrambleText(std::string_view scrambled, std::string_view key, std::string& text) {
  text.clear();
  std::string bytes;
  if (!CQorvBase64::Decode(scrambled, bytes)) return false;
  CQorvStream packed, plain;
  if (!packed.WriteBytes(bytes)) return false;
  if (KeyedCodec(key).Decompress(packed, plain, nullptr) != CQorvLZW::kOk) return false;
  if (!IsPlainText(plain.View())) return false;
  text = plain.View();
  return true;
}
