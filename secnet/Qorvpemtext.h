#pragma once

#include <string>
#include <string_view>

// The text forms in which users paste keys and certificates.
namespace CQorvPemText {

// The Base64 body of the first key or certificate in the text, however it was pasted: with or
// without its BEGIN and END lines (also on the same line as the body), with any line breaks
// (also written as the escapes \n and \r), blanks, tabs, quotes or other characters outside the
// Base64 alphabet anywhere, and with header lines ("Proc-Type: ...") or other text such as
// "Bag Attributes" before the BEGIN line. Lines holding "--" or ":" are never part of the body.
std::string ExtractBody(std::string_view text);
// A PEM block: "-----BEGIN label-----", the body in lines of 64 characters and
// "-----END label-----", each line ended by CR LF.
std::string Wrap(std::string_view label, std::string_view body);
// The DER bytes of the body of the text; false when there is no body or it is not Base64.
bool DecodeBody(std::string_view text, std::string& der);

}  // namespace CQorvPemText
