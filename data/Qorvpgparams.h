#pragma once

#include <string>
#include <string_view>
#include <vector>

// Turns the named parameters of a statement (":name") into the server's numbered ones ("$1"),
// the same name (without case) always the same number. Quoted texts, quoted names, dollar-quoted
// bodies, comments and "::" casts are copied as they are. `names` gets the names without their
// ":" in number order.
void QorvPgNumberParams(std::string_view sql, std::string& text, std::vector<std::string>& names);
