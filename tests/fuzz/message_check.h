#pragma once

#include "engine/host/json_reading.h"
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

// The loaders' own reader agrees with the JSON library: the same value where it reads one,
// and a refusal wherever the library refuses the text.
template <class Json> void check_reader(std::string_view text) {
    auto [value, fault] = rt::JsonReader<Json>::read(text);
    Json library = Json::parse(text, nullptr, false);
    const char* wrong = nullptr;
    if (!fault && (library.is_discarded() || library != value)) wrong = "reads a value the library does not";
    if (fault && (fault->kind == rt::JsonFault::syntax || fault->kind == rt::JsonFault::number_range) &&
        !library.is_discarded())
        wrong = "refuses a text the library reads";
    if (!wrong) return;
    std::fprintf(stderr, "the reader %s\n", wrong);
    std::abort();
}

} // namespace fuzz
