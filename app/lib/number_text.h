#pragma once

#include <string>

namespace app {

// A float's shortest text that reads back as the same float, in fixed notation (no
// exponent): the digits std::to_chars gives with chars_format::fixed, made here from
// printf and strtof so that every standard library prints the same.
std::string shortest_fixed(float v);

} // namespace app
