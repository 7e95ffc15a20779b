#include "web/host/local_preferences.h"

#include <charconv>
#include <cstdlib>
#include <memory>

#include <emscripten.h>

namespace {

// Every item of the store as "key\tvalue\n" lines (malloc'd; null when the store cannot
// be read at all, as in some sandboxed frames).
EM_JS(char*, local_items, (const char* prefix), {
    const start = UTF8ToString(prefix);
    let text = "";
    try {
        for (let i = 0; i < localStorage.length; i++) {
            const key = localStorage.key(i);
            if (key === null || !key.startsWith(start)) continue;
            const tab = String.fromCharCode(9), line = String.fromCharCode(10);
            const clean = (s) => s.split(tab).join(" ").split(line).join(" ");
            text += clean(key.slice(start.length)) + tab + clean(String(localStorage.getItem(key))) + line;
        }
    } catch (e) {
        return 0;
    }
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});

// 1 when the store holds the item afterwards, 0 when it refused it.
EM_JS(int, local_store, (const char* key, const char* value), {
    try {
        const k = UTF8ToString(key), v = UTF8ToString(value);
        localStorage.setItem(k, v);
        return localStorage.getItem(k) === v ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

constexpr const char* prefix = "hospital.pref.";

struct FreeText {
    void operator()(char* p) const { std::free(p); }
};

} // namespace

namespace web {

bool parse_pref_value(std::string_view text, int32_t& value) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && !text.empty();
}

LocalPreferences::LocalPreferences() {
    std::unique_ptr<char, FreeText> items(local_items(prefix));
    if (!items) {
        problems_.push_back("localStorage cannot be read: playing with no stored progress");
        return;
    }
    std::string_view rest(items.get());
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        size_t tab = line.find('\t');
        std::string_view key = line.substr(0, tab), text = line.substr(tab + 1);
        int32_t value = 0;
        if (parse_pref_value(text, value))
            values_.emplace(std::string(key), value);
        else
            problems_.push_back("localStorage " + std::string(prefix) + std::string(key) +
                                ": expected a 32-bit integer, found \"" + std::string(text) +
                                "\"; it reads as 0");
    }
}

int32_t LocalPreferences::get(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

bool LocalPreferences::store(std::string_view key, int32_t value) {
    auto it = values_.find(key);
    if (it == values_.end()) values_.emplace(std::string(key), value);
    else it->second = value;
    std::string item = prefix + std::string(key);
    bool stored = local_store(item.c_str(), std::to_string(value).c_str()) == 1;
    stored_all_ = stored_all_ && stored;
    return stored;
}

std::vector<std::pair<std::string, int32_t>> LocalPreferences::entries() const {
    return {values_.begin(), values_.end()};
}

} // namespace web
