#include "engine/host/json_reading.h"

namespace rt {

bool read_at_most(std::istream& in, size_t limit, std::string& text) {
    text.clear();
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > limit) return false;
    }
    return true;
}

namespace detail {

// The parser's account from "syntax error" on, with the text it last read shown short and
// escaped (it may be a whole long string, with any bytes in it).
std::string syntax_detail(const std::string& what, const std::string& last_token) {
    size_t from = what.find("syntax error");
    if (from == std::string::npos) from = what.find("] ") == std::string::npos ? 0 : what.find("] ") + 2;
    std::string marker = "; last read: '" + last_token + "'";
    size_t at = what.find(marker, from);
    if (at == std::string::npos) return shown_text(what.substr(from), 300);
    return shown_text(what.substr(from, at - from), 200) + "; last read: '" +
           shown_text(last_token, 40, true) + "'" + shown_text(what.substr(at + marker.size()), 200);
}

void line_and_column(std::string_view text, size_t byte, JsonFault& fault) {
    size_t line = 1, column = 0;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            line += 1;
            column = 0;
        } else {
            column += 1;
        }
    }
    fault.line = line;
    fault.column = column > 0 ? column : 1;
}

} // namespace detail

} // namespace rt
