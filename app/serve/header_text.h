#pragma once

// Small readings of HTTP header text shared by the server's parts.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace serve::text {

inline bool same_letters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

inline std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Calls `each(item)` for each comma-separated item of a header's list, trimmed, empty
// ones left out.
template <class Each> void for_each_item(std::string_view list, Each each) {
    while (true) {
        size_t comma = list.find(',');
        std::string_view item = trimmed(list.substr(0, comma));
        if (!item.empty()) each(item);
        if (comma == std::string_view::npos) return;
        list.remove_prefix(comma + 1);
    }
}

// A run of digits as a number, saturating at the largest: a range or a length past any
// file is still past the file.
inline std::optional<std::uint64_t> digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        unsigned d = unsigned(c - '0');
        n = n > (most - d) / 10 ? most : n * 10 + d;
    }
    return n;
}

} // namespace serve::text
