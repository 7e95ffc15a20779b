#include "engine/host/json_reading.h"

#include <cstdio>

namespace rt {

FileRead read_file_at_most(const std::filesystem::path& file, size_t limit, std::string& text) {
    text.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!in) return FileRead::cannot_open;
    char chunk[1 << 16];
    while (size_t got = std::fread(chunk, 1, sizeof chunk, in.get())) {
        text.append(chunk, got);
        if (text.size() > limit) return FileRead::too_long;
    }
    return std::ferror(in.get()) ? FileRead::failed : FileRead::done;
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
