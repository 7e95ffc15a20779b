#include "web/host/native_stand_in.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace web::stand_in {

Storage& storage() {
    static Storage s; // the one store of the stand-in browser
    return s;
}

} // namespace web::stand_in

using web::stand_in::storage;

// As the page's functions of the same names: see the EM_JS definitions in web/host/.
extern "C" void console_warn(const char*) {
    storage().warnings += 1;
}

namespace {

// The items listed by the last local_list, as the page keeps them until local_list_done.
std::vector<std::pair<std::string, std::string>>& listed() {
    static std::vector<std::pair<std::string, std::string>> items;
    return items;
}

} // namespace

extern "C" int local_list(const char* prefix) {
    std::string start = prefix;
    listed().clear();
    for (const auto& [key, value] : storage().items)
        if (key.starts_with(start)) listed().emplace_back(key.substr(start.size()), value);
    return static_cast<int>(listed().size());
}

extern "C" char* local_item(int i, int part, int* size) {
    const std::string& text = part == 0 ? listed()[static_cast<size_t>(i)].first
                                        : listed()[static_cast<size_t>(i)].second;
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    *size = static_cast<int>(text.size());
    return out;
}

extern "C" void local_list_done() {
    listed().clear();
}

// No lasting copy natively: each write counts as stored once the fast copy holds it.
extern "C" int durable_store_kept() {
    return 0;
}

extern "C" int local_store(const char* key, const char* value, int) {
    if (storage().refuse) return 0;
    storage().items[key] = value;
    return 1;
}
