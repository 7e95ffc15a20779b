/*
 * Walks text one UTF-8 sequence at a time and copies or escapes each, so a cut never splits a
 * character. utf8_length drives every such walk: a result of 0 means one bad byte, which is
 * handled alone before the walk resumes at the next. shown_text and quoted_text both go through
 * shown, which puts quotes and dots around what append_escaped writes. shown_json has its own
 * loop, since its input already carries JSON escapes that must not be escaped twice. Nothing is
 * kept between calls.
 */
#include "engine/host/shown_text.h"

#include <cstdio>

namespace rt {

namespace {

// The length of the UTF-8 sequence at `s`, or 0 when it is none (overlong, surrogate,
// beyond U+10FFFF or cut short).
size_t utf8_length(std::string_view s) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b = byte(0);
    // `s` must not be empty. Lead bytes c0 and c1 could only start overlong forms, and f5 and
    // above only values past U+10FFFF, so they count as no sequence.
    size_t n = b < 0x80 ? 1 : b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3
               : b >= 0xf0 && b <= 0xf4                ? 4
                                                       : 0;
    if (n == 0 || n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((byte(i) & 0xc0) != 0x80) return 0;
    // These four leads allow only part of the usual 80 to bf range in the second byte: ed a0 80,
    // for one, would be the surrogate U+D800.
    if (n == 3 && b == 0xe0 && byte(1) < 0xa0) return 0;
    if (n == 3 && b == 0xed && byte(1) >= 0xa0) return 0;
    if (n == 4 && b == 0xf0 && byte(1) < 0x90) return 0;
    if (n == 4 && b == 0xf4 && byte(1) >= 0x90) return 0;
    return n;
}

void escape(std::string& out, unsigned char c) {
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    }
    }
}

// Appends the escaped form of `text`, stopping once `out` grew by `limit` bytes; returns
// where it stopped in `text`.
size_t append_escaped(std::string& out, std::string_view text, size_t limit, char quote) {
    size_t start = out.size(), i = 0;
    // The limit counts escaped bytes written, not input read, and is tested before each character,
    // so the last one may overrun it: with 1 byte left, a C1 character still adds 8, as in
    // \xc2\x85.
    while (i < text.size() && out.size() - start < limit) {
        size_t n = utf8_length(text.substr(i));
        auto c = static_cast<unsigned char>(text[i]);
        bool c1 = n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
        if (n == 0 || c < 0x20 || c == 0x7f || c == '\\' || c1) {
            escape(out, c);
            if (c1) escape(out, static_cast<unsigned char>(text[i + 1]));
            i += c1 ? 2 : 1;
        } else if (quote && c == static_cast<unsigned char>(quote)) {
            out += '\\';
            out += quote;
            i += 1;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return i;
}

std::string shown(std::string_view text, size_t limit, bool tail, char quote) {
    std::string out;
    if (quote) out += quote;
    if (tail && text.size() > limit) {
        // Start on a character boundary near the cut.
        size_t from = text.size() - limit;
        // Continuation bytes at the cut belong to a character that began before it, so they are
        // skipped.
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xc0) == 0x80)
            ++from;
        out += "...";
        append_escaped(out, text.substr(from), limit + 16, quote);
    } else if (append_escaped(out, text, limit, quote) < text.size()) {
        // Stopping short of the end is the only sign of a cut; text that just fits gets no dots.
        out += "...";
    }
    if (quote) out += quote;
    return out;
}

// A control character: C0, delete, or C1 (two bytes in UTF-8).
bool control_at(std::string_view text, size_t i, size_t n) {
    auto c = static_cast<unsigned char>(text[i]);
    return (n == 1 && (c < 0x20 || c == 0x7f)) ||
           (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0);
}

bool plain_name(std::string_view key) {
    if (key.empty() || key.size() > 60) return false;
    for (char c : key)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace

std::string shown_text(std::string_view text, size_t limit, bool tail) {
    return shown(text, limit, tail, 0);
}

std::string quoted_text(std::string_view text, size_t limit) {
    return shown(text, limit, false, '"');
}

std::string shown_json(std::string_view dumped, size_t limit) {
    std::string out;
    size_t i = 0;
    while (i < dumped.size() && out.size() < limit) {
        size_t n = utf8_length(dumped.substr(i));
        if (n == 0 || control_at(dumped, i, n)) {
            unsigned code = n == 2 ? static_cast<unsigned char>(dumped[i + 1])
                                   : static_cast<unsigned char>(dumped[i]);
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", code);
            out += buf;
            i += n == 0 ? 1 : n;
        } else {
            out.append(dumped.substr(i, n));
            i += n;
        }
    }
    if (i < dumped.size()) out += "...";
    return out;
}

bool printable_text(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8_length(text.substr(i));
        if (n == 0 || control_at(text, i, n)) return false;
        i += n;
    }
    return true;
}

std::string path_key(const std::string& path, std::string_view key) {
    std::string k = plain_name(key) ? std::string(key) : quoted_text(key, 40);
    return path.empty() ? k : path + "." + k;
}

} // namespace rt
