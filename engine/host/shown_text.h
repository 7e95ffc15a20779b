#pragma once

// How messages show text that comes from outside (files, keys, values, the command line):
// short, with control characters and bytes that are no UTF-8 escaped, so that a message
// stays one readable line whatever the input held.

#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

// The text with control characters, backslashes and bytes that are no UTF-8 escaped
// (\n, \t, \xNN), cut after about `limit` bytes with "..." (or, with `tail`, cut before
// the last `limit` bytes: where a parser stopped reading is at the end).
std::string shown_text(std::string_view text, size_t limit = 200, bool tail = false);

// The same in double quotes, as a JSON string reads.
std::string quoted_text(std::string_view text, size_t limit = 60);

// A value already written as JSON (whose strings escape what JSON escapes) cut after about
// `limit` bytes on a character boundary, with the delete and C1 control characters, which
// JSON leaves as they are, escaped as \u007f or \u0080.
std::string shown_json(std::string_view dumped, size_t limit = 60);

// True when the text is UTF-8 without control characters: it shows as one plain line.
bool printable_text(std::string_view text);

// A JSON path with one more key: `path.key`, or `path."key"` quoted and escaped when the
// key is not a plain name.
std::string path_key(const std::string& path, std::string_view key);

} // namespace rt
