#pragma once

#include <string>
#include <string_view>
#include <vector>

// Hides secret values in text that is about to be logged.
namespace CQorvRedact {

constexpr std::string_view kMask = "***";

// Replaces by kMask the value of every field whose name equals one of `names` (ignoring the
// case of A to Z) in the forms
//   name=value      (query strings and form bodies; the value runs to "&" or a blank)
//   name="value"    (XML attributes; also single quotes)
//   "name": value   (JSON; a string, a number or literal, an object or an array)
//   <name ...>value</name>   (XML elements)
// A name counts only as a whole word: letters, digits and "_" may not touch it.
std::string HideSecrets(std::string_view text, const std::vector<std::string>& names);
// The same for a URL, whose user name and password are hidden as well.
std::string HideUrlSecrets(std::string_view url, const std::vector<std::string>& names);

}  // namespace CQorvRedact
