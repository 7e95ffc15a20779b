#pragma once

#include "engine/host/json_reading.h"
#include "engine/host/shown_text.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// The same value to the last detail: the same kinds of number (signed, unsigned, float),
// floats of the same bits, keys in the same order.
template <class Json> bool same_value(const Json& a, const Json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto i = a.begin(), k = b.begin(); i != a.end(); ++i, ++k)
            if (i.key() != k.key() || !same_value(*i, *k)) return false;
        return true;
    }
    if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!same_value(a[i], b[i])) return false;
        return true;
    }
    if (a.is_number_float()) return std::bit_cast<uint64_t>(a.template get<double>()) ==
                                    std::bit_cast<uint64_t>(b.template get<double>());
    return a == b;
}

inline bool same_fault(const std::optional<rt::JsonFault>& a, const std::optional<rt::JsonFault>& b) {
    if (!a || !b) return !a && !b;
    return a->kind == b->kind && a->line == b->line && a->column == b->column &&
           a->path == b->path && a->detail == b->detail && a->found == b->found;
}

// The loaders' own reader agrees with the JSON library: the same value where it reads one,
// and a refusal wherever the library refuses the text; its quick scan of plain texts gives
// what the library's parser alone gives, value or fault.
template <class Json> void check_reader(std::string_view text) {
    auto [value, fault] = rt::JsonReader<Json>::read(text);
    auto [by_library, library_fault] = rt::JsonReader<Json>::read_by_library(text);
    Json library = Json::parse(text, nullptr, false);
    const char* wrong = nullptr;
    if (!fault && (library.is_discarded() || library != value)) wrong = "reads a value the library does not";
    if (fault && (fault->kind == rt::JsonFault::syntax || fault->kind == rt::JsonFault::number_range) &&
        !library.is_discarded())
        wrong = "refuses a text the library reads";
    if (!same_fault(fault, library_fault) || (!fault && !same_value(value, by_library)))
        wrong = "reads a plain text otherwise than the library's parser alone";
    if (!wrong) return;
    std::fprintf(stderr, "the reader %s\n", wrong);
    std::abort();
}

} // namespace fuzz
