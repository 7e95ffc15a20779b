#include "web/host/local_preferences.h"

#include "engine/host/shown_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

#include <emscripten.h>

namespace {

// Takes a list of the store's items under the prefix, each as [key, value] with the prefix
// cut; the number of items, or -1 when the store cannot be read at all (as in some
// sandboxed frames). The items are then read one by one through local_item, each with its
// length, so that no byte of one item (a NUL, a lone surrogate) can cut or hide another.
// The page's committed copy (Module.hospitalLasting, full key to value) comes first and wins;
// the fast copy adds what it alone holds, and a fast copy that cannot be read hides nothing
// committed.
EM_JS(int, local_list, (const char* prefix), {
    const start = UTF8ToString(prefix);
    const items = [];
    const lasting = Module.hospitalLasting;
    if (lasting) {
        lasting.forEach((value, key) => {
            if (typeof key === 'string' && key.startsWith(start)) items.push([key.slice(start.length), String(value)]);
        });
    }
    try {
        for (let i = 0; i < localStorage.length; i++) {
            const key = localStorage.key(i);
            if (key === null || !key.startsWith(start) || (lasting && lasting.has(key))) continue;
            items.push([key.slice(start.length), String(localStorage.getItem(key))]);
        }
    } catch (e) {
        if (!lasting) return -1;
    }
    Module.hospitalItems = items;
    return items.length;
});

// Part `part` (0 key, 1 value) of item `i` as malloc'd bytes, their count in *size. A lone
// surrogate becomes the three bytes it would take in UTF-8, which are no UTF-8: the key
// that holds one is refused by name instead of read as another key.
EM_JS(char*, local_item, (int i, int part, int* size), {
    const text = Module.hospitalItems[i][part];
    const bytes = [];
    for (let k = 0; k < text.length; k++) {
        let c = text.codePointAt(k);
        if (c > 0xffff) k++;
        if (c < 0x80) bytes.push(c);
        else if (c < 0x800) bytes.push(0xc0 | (c >> 6), 0x80 | (c & 63));
        else if (c < 0x10000) bytes.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
        else bytes.push(0xf0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    }
    const out = _malloc(bytes.length + 1);
    HEAPU8.set(bytes, out);
    HEAP32[size >> 2] = bytes.length;
    return out;
});

EM_JS(void, local_list_done, (), { delete Module.hospitalItems; });

// 1 when the fast copy holds the item afterwards, 0 when it refused it. The lasting copy is
// the page's: handed over with the ticket its answer will carry, when the page keeps one.
EM_JS(int, local_store, (const char* key, const char* value, int ticket), {
    const k = UTF8ToString(key), v = UTF8ToString(value);
    if (Module.hospitalDurable) Module.hospitalDurable(k, v, ticket);
    try {
        localStorage.setItem(k, v);
        return localStorage.getItem(k) === v ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, durable_store_kept, (), { return Module.hospitalDurable ? 1 : 0; });

constexpr std::string_view prefix = "hospital.pref.";

struct FreeText {
    void operator()(char* p) const { std::free(p); }
};

std::string item_part(int i, int part) {
    int size = 0;
    std::unique_ptr<char, FreeText> bytes(local_item(i, part, &size));
    return std::string(bytes.get(), static_cast<size_t>(size));
}

} // namespace

namespace web {

bool parse_pref_value(std::string_view text, int32_t& value) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && !text.empty();
}

LocalPreferences::LocalPreferences() {
    int count = local_list(std::string(prefix).c_str());
    if (count < 0) {
        problems_.push_back("localStorage cannot be read: playing with no stored progress");
        return;
    }
    for (int i = 0; i < count; ++i)
        read_item(item_part(i, 0), item_part(i, 1));
    local_list_done();
}

// A key a scenario could not name (empty, not UTF-8, control characters) is left out, as is
// a value that is no 32-bit integer; each is told by name and left in the store as it is.
void LocalPreferences::read_item(std::string_view key, std::string_view text) {
    std::string item = rt::quoted_text(std::string(prefix) + std::string(key));
    if (key.empty() || !rt::printable_text(key)) {
        problems_.push_back("localStorage " + item + ": expected a key of printable UTF-8 text" +
                            (key.empty() ? ", found none" : "") + "; left out");
        return;
    }
    int32_t value = 0;
    if (parse_pref_value(text, value))
        values_.insert_or_assign(std::string(key), value);
    else
        problems_.push_back("localStorage " + item + ": expected a 32-bit integer, found " +
                            rt::quoted_text(text) + "; it reads as 0");
}

int32_t LocalPreferences::get(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

bool LocalPreferences::store(std::string_view key, int32_t value) {
    auto it = values_.find(key);
    if (it == values_.end()) values_.emplace(std::string(key), value);
    else it->second = value;
    std::string item = std::string(prefix) + std::string(key);
    int ticket = next_ticket_++;
    if (durable_store_kept()) pending_.push_back(ticket);
    bool stored = local_store(item.c_str(), std::to_string(value).c_str(), ticket) == 1;
    stored_all_ = stored_all_ && stored;
    return stored;
}

void LocalPreferences::committed(int ticket, bool ok) {
    auto it = std::find(pending_.begin(), pending_.end(), ticket);
    if (it == pending_.end()) return;
    pending_.erase(it);
    stored_all_ = stored_all_ && ok;
}

std::vector<std::pair<std::string, int32_t>> LocalPreferences::entries() const {
    return {values_.begin(), values_.end()};
}

} // namespace web
