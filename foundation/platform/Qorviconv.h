#pragma once

#include <memory>
#include <string>
#include <string_view>

// Code-page conversion through glibc's iconv.
namespace QorvPlatform {

// The iconv names of a Windows code page number: 936 writes GBK and reads GB18030, 950 is
// BIG5, any other number n is "CPn".
std::string EncoderName(int codePage);
std::string DecoderName(int codePage);

// UTF-8 to the code page. Characters without a mapping become '?', never a look-alike.
bool EncodeFromUtf8(int codePage, std::string_view utf8, std::string& out);
// The code page to UTF-8 with one converter, opened once, for as many texts as come; byte
// sequences without a mapping become U+FFFD. Used by one thread at a time.
class CIconvDecoder {
 public:
  explicit CIconvDecoder(int codePage);
  // Each text is decoded on its own, whatever came before it. False when the code page has no
  // converter.
  bool Decode(std::string_view bytes, std::string& out);

 private:
  struct CCloser {
    void operator()(void* converter) const;
  };
  // The iconv descriptor.
  std::unique_ptr<void, CCloser> m_Converter;
};

}  // namespace QorvPlatform
