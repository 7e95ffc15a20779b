// Which bytes of the served folder a request gets: the file, its compressed copy, the range.
#include "app/serve/serve.h"

#include "app/serve/header_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace serve {

namespace fs = std::filesystem;
using namespace text;

namespace {

// Is `inner` the folder `outer` or inside it? Both canonical.
bool inside(const fs::path& outer, const fs::path& inner) {
    // Compares whole path components, so /srv/www2 is not inside /srv/www although the text begins
    // alike. The folder itself counts as inside.
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// The canonical form of `file` when it is a regular file inside the canonical `base`.
std::optional<fs::path> kept_inside(const fs::path& base, const fs::path& file) {
    std::error_code ec;
    // canonical follows symbolic links and fails for a missing file, so a link is judged by where
    // it leads.
    fs::path real = fs::canonical(file, ec);
    if (ec || !inside(base, real) || !fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

// The weight an Accept-Encoding header gives a coding: its own entry's q (1 when none),
// else that of `*`, else 0. A q that is not a number counts as 0.
double weight(std::string_view accept_encoding, std::string_view coding) {
    // Kept apart so that an explicit entry beats the wildcard, even with q=0. For "gzip;q=0.5,
    // *;q=0.2", gzip weighs 0.5 and br 0.2. A repeated entry replaces the earlier one.
    std::optional<double> own, any;
    for_each_item(accept_encoding, [&](std::string_view item) {
        size_t semi = item.find(';');
        std::string_view name = trimmed(item.substr(0, semi));
        double q = 1;
        while (semi != std::string_view::npos) {
            item.remove_prefix(semi + 1);
            semi = item.find(';');
            std::string_view param = trimmed(item.substr(0, semi));
            if (param.size() < 2 || !same_letters(param.substr(0, 2), "q=")) continue;
            std::string_view value = trimmed(param.substr(2));
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), q);
            // from_chars leaves q at its old value on failure, hence the reset. Trailing
            // characters, as in "0.5x", count as failure too, and !(q >= 0) catches NaN as well as
            // negatives.
            if (ec != std::errc() || end != value.data() + value.size() || !(q >= 0)) q = 0;
        }
        if (same_letters(name, coding)) own = q;
        if (name == "*") any = q;
    });
    return own ? *own : any ? *any : 0;
}

} // namespace

std::optional<fs::path> resolve(const fs::path& root, std::string_view request_path) {
    if (request_path.empty() || request_path.front() != '/') return std::nullopt;
    std::string_view rest = request_path.substr(1);
    // A NUL would cut the name short in system calls, and a backslash separates folders on some
    // platforms.
    if (rest.find('\\') != std::string_view::npos || rest.find('\0') != std::string_view::npos)
        return std::nullopt;
    fs::path relative;
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = rest.find('/', at);
        std::string_view part = rest.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? rest.size() : end + 1;
        // "/a/b/" yields a and b, and the loop ends there. An empty part in the middle, as in
        // "/a//b", refuses the request, as do dot parts.
        if (part.empty() || part == "." || part == "..") {
            if (part.empty() && at == rest.size()) break; // a trailing slash: the folder
            return std::nullopt;
        }
        relative /= fs::path(std::string(part));
    }
    std::error_code ec;
    fs::path base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    fs::path file = base / relative;
    // Done before the final check, so index.html is itself held to the folder and must exist.
    if (fs::is_directory(file, ec)) file /= "index.html";
    return kept_inside(base, file);
}

std::string_view content_type(const fs::path& file) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".wasm", "application/wasm"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".woff2", "font/woff2"},
    };
    // Only the last extension counts, and its case matters: "app.js.br" and "A.JS" both get the
    // fallback. Ask with the original file, not its compressed copy.
    std::string ext = file.extension().string();
    for (auto [e, type] : types)
        if (e == ext) return type;
    return "application/octet-stream";
}

Copy precompressed(const fs::path& root, const fs::path& file, std::string_view accept_encoding) {
    struct Candidate {
        std::string_view coding, suffix;
        double weight;
    } candidates[] = {{"br", ".br", weight(accept_encoding, "br")},
                      {"gzip", ".gz", weight(accept_encoding, "gzip")}};
    // Stable, so br stays ahead of gzip when the client weighs them equally.
    std::stable_sort(std::begin(candidates), std::end(candidates),
                     [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
    std::error_code ec;
    fs::path base = fs::canonical(root, ec);
    if (ec) return {{}, file};
    for (const Candidate& c : candidates) {
        // Zero means refused or not mentioned, so that copy is not sent.
        if (c.weight <= 0) continue;
        fs::path packed = file;
        packed += c.suffix;
        // The copy is followed and held to the folder exactly as the file itself was.
        if (std::optional<fs::path> real = kept_inside(base, packed)) return {c.coding, *real};
    }
    // An empty coding tells the caller that the file goes out as it is.
    return {{}, file};
}

RangeChoice byte_range(std::string_view header, std::uint64_t size) {
    std::string_view unit = "bytes=";
    if (header.size() < unit.size() || !same_letters(header.substr(0, unit.size()), unit))
        return {};
    std::string_view asked = trimmed(header.substr(unit.size()));
    size_t dash = asked.find('-');
    // Several ranges in one header are not served; they get the default choice, like a malformed
    // header.
    if (asked.find(',') != std::string_view::npos || dash == std::string_view::npos) return {};
    std::string_view first_text = trimmed(asked.substr(0, dash));
    std::string_view last_text = trimmed(asked.substr(dash + 1));
    if (first_text.empty()) { // the last n bytes
        std::optional<std::uint64_t> n = digits(last_text);
        if (!n) return {};
        if (*n == 0 || size == 0) return {RangeChoice::unsatisfiable};
        // With size 1000, "-200" gives 800 to 999. "-5000" is clipped to the whole file, so the
        // subtraction cannot wrap.
        return {RangeChoice::part, size - std::min(*n, size), size - 1};
    }
    std::optional<std::uint64_t> first = digits(first_text);
    // An open end becomes the largest number and is clipped below: "500-" of 1000 bytes gives 500
    // to 999.
    std::optional<std::uint64_t> last =
        last_text.empty() ? std::optional(std::numeric_limits<std::uint64_t>::max()) : digits(last_text);
    if (!first || !last || *last < *first) return {};
    // Also catches an empty file, whatever the start, so size - 1 in the next line cannot wrap.
    if (*first >= size) return {RangeChoice::unsatisfiable};
    return {RangeChoice::part, *first, std::min(*last, size - 1)};
}

} // namespace serve
