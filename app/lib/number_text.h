#pragma once

#include <string>
#include <string_view>

namespace app {

// A float's shortest text that reads back as the same float, in fixed notation (no
// exponent): the digits std::to_chars gives with chars_format::fixed, made here from
// printf and strtof so that every standard library prints the same.
std::string shortest_fixed(float v);

// The whole text as a number, read as std::from_chars reads a double (no '+', no spaces,
// no hexadecimal; "inf" and "nan" in any case), with strtod so that every standard
// library accepts the same: false when the text is none or lies out of range.
bool read_number(std::string_view text, double& value);

} // namespace app
