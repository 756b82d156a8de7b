#pragma once

#include <string>
#include <string_view>

// The codec of stored secrets and of the options document: the UTF-8 bytes of the text are
// compressed and DES-enciphered by the keyed LZW codec, keyed with the UTF-16LE code units of
// `key`, and written as Base64 with CR LF after every 76 characters.
bool ScrambleText(std::string_view text, std::string_view key, std::string& scrambled);
// The reverse; characters outside the Base64 alphabet (the line breaks) are skipped. What does
// not unscramble into text (valid UTF-8 without control characters other than tab, CR and LF)
// was scrambled with another key and is refused.
bool UnscrambleText(std::string_view scrambled, std::string_view key, std::string& text);
