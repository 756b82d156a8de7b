#pragma once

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
// The code page to UTF-8; byte sequences without a mapping become U+FFFD.
bool DecodeToUtf8(int codePage, std::string_view bytes, std::string& out);

}  // namespace QorvPlatform
