#pragma once

// How scenario messages show values: as JSON, so that a text reads the way the file wrote it.

#include "engine/host/shown_text.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace app::text {

// A value as the file gives it, cut short when long; "nothing" for a missing one.
inline std::string describe(const nlohmann::json* v) {
    if (!v) return "nothing";
    if (v->is_string()) return rt::quoted_text(v->get_ref<const std::string&>(), 57);
    return rt::shown_json(v->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 57);
}

// Names come from the file: shown short and escaped.
inline std::string in_quotes(std::string_view s) {
    return rt::quoted_text(s);
}

inline std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

} // namespace app::text
