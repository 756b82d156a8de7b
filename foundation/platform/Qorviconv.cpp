#include "foundation/platform/Qorviconv.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace QorvPlatform {

namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle OpenConverter(const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(cd);
}

// Length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Converts all of `input`; `onInvalid` appends a replacement for the unconvertible sequence
// at the cursor and returns the number of input bytes to skip.
template <typename OnInvalid>
bool Convert(iconv_t cd, std::string_view input, std::string& out, OnInvalid onInvalid) {
  out.clear();
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t result = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    if (result != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    const size_t skip = onInvalid(std::string_view(in, inLeft), out);
    if (skip == 0 || skip > inLeft) return false;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // flush shift state
  out.append(buffer, dst - buffer);
  return true;
}

}  // namespace

std::string EncoderName(int codePage) {
  switch (codePage) {
    case 936:
      return "GBK";
    case 950:
      return "BIG5";
    case 65001:
      return "UTF-8";
    default:
      return "CP" + std::to_string(codePage);
  }
}

std::string DecoderName(int codePage) {
  return codePage == 936 ? std::string("GB18030") : EncoderName(codePage);
}

bool EncodeFromUtf8(int codePage, std::string_view utf8, std::string& out) {
  const IconvHandle cd = OpenConverter(EncoderName(codePage), "UTF-8");
  if (!cd) return false;
  return Convert(cd.get(), utf8, out, [](std::string_view rest, std::string& text) {
    text += '?';
    return Utf8SequenceLength(static_cast<unsigned char>(rest.front()));
  });
}

void CIconvDecoder::CCloser::operator()(void* converter) const {
  iconv_close(static_cast<iconv_t>(converter));
}

CIconvDecoder::CIconvDecoder(int codePage) {
  iconv_t converter = iconv_open("UTF-8", DecoderName(codePage).c_str());
  if (converter != reinterpret_cast<iconv_t>(-1)) m_Converter.reset(converter);
}

bool CIconvDecoder::Decode(std::string_view bytes, std::string& out) {
  if (!m_Converter) return false;
  const auto converter = static_cast<iconv_t>(m_Converter.get());
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial state
  return Convert(converter, bytes, out, [](std::string_view, std::string& text) {
    text += "\xEF\xBF\xBD";
    return size_t{1};
  });
}

}  // namespace QorvPlatform
