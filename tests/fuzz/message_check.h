#pragma once

#include "engine/host/shown_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// A loader's message names the file first and stays one bounded line of printable text,
// whatever bytes the input held.
inline void check_message(std::string_view message, std::string_view file) {
    const char* wrong = nullptr;
    if (message.substr(0, file.size()) != file) wrong = "does not begin with the file's name";
    if (message.size() > 4096) wrong = "is longer than 4096 bytes";
    if (!rt::printable_text(message)) wrong = "holds a control character or bytes that are no UTF-8";
    if (!wrong) return;
    std::fprintf(stderr, "the message %s: %.300s\n", wrong, std::string(message).c_str());
    std::abort();
}

} // namespace fuzz
