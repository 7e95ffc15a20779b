#include "web/host/native_stand_in.h"

#include <cstdlib>
#include <cstring>
#include <string>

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

extern "C" char* local_items(const char* prefix) {
    std::string start = prefix, text;
    for (const auto& [key, value] : storage().items)
        if (key.starts_with(start)) text += key.substr(start.size()) + "\t" + value + "\n";
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

extern "C" int local_store(const char* key, const char* value) {
    if (storage().refuse) return 0;
    storage().items[key] = value;
    return 1;
}
