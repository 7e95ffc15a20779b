#pragma once

#include <map>
#include <string>

// The browser's localStorage and console for the browser host built natively: the items
// the page's store holds, and whether it refuses writes (a full store, private mode).
namespace web::stand_in {

struct Storage {
    std::map<std::string, std::string> items;
    bool refuse = false;
    int warnings = 0; // lines the page would have written to the console
};

Storage& storage();

} // namespace web::stand_in
