// The browser's preferences store, under node with a stand-in localStorage
// (stand_in_storage.js): what it reads at open, that each write is stored before `set`
// returns, and a store that refuses writes.
#include "web/host/local_preferences.h"

#include <emscripten.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

EM_JS(void, put_item, (const char* key, const char* value), {
    standInStorage.items.set(UTF8ToString(key), UTF8ToString(value));
});
EM_JS(int, item_is, (const char* key, const char* value), {
    return standInStorage.items.get(UTF8ToString(key)) === UTF8ToString(value) ? 1 : 0;
});
EM_JS(int, has_item, (const char* key), { return standInStorage.items.has(UTF8ToString(key)) ? 1 : 0; });
EM_JS(void, refuse_writes, (int on), { standInStorage.refuse = !!on; });
EM_JS(void, take_the_store_away, (), { delete globalThis.localStorage; });

bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

} // namespace

int main() {
    put_item("hospital.pref.unlock1", "1");
    put_item("hospital.pref.menu_page", "-3");
    put_item("hospital.pref.broken", "1x");
    put_item("hospital.pref.huge", "4294967296");
    put_item("another.game.unlock2", "1");
    {
        web::LocalPreferences prefs;
        check(prefs.get("unlock1") == 1 && prefs.get("menu_page") == -3, "stored values read back");
        check(prefs.get("unlock2") == 0, "another program's items are no preferences");
        check(prefs.entries().size() == 2, "only well-formed items are entries");
        check(mentions(prefs.problems(), "hospital.pref.broken: expected a 32-bit integer, found \"1x\""),
              "a malformed item is named with what it holds");
        check(mentions(prefs.problems(), "hospital.pref.huge"), "a value beyond 32 bits is named");
        check(item_is("hospital.pref.broken", "1x"), "a malformed item is left as it was");

        check(prefs.set("unlock2", 1) && item_is("hospital.pref.unlock2", "1"),
              "a write is in the store when set returns");
        check(prefs.stored_all(), "a store that takes every write says so");

        refuse_writes(1);
        check(!prefs.set("unlock3", 1), "a refused write returns false");
        check(prefs.get("unlock3") == 1, "a refused write still reads back for this run");
        check(!has_item("hospital.pref.unlock3"), "a refused write is not in the store");
        check(!prefs.stored_all(), "a refused write is told");
        refuse_writes(0);
    }
    {
        web::LocalPreferences again;
        check(again.get("unlock2") == 1 && again.get("unlock3") == 0, "the next visit sees what was stored");
    }
    take_the_store_away();
    {
        web::LocalPreferences none;
        check(mentions(none.problems(), "localStorage cannot be read"), "a store that cannot be read is told");
        check(!none.set("unlock1", 1) && none.get("unlock1") == 1 && !none.stored_all(),
              "without a store the game runs on in memory");
    }
    std::printf(failures ? "%d checks failed\n" : "the browser store keeps what the game writes\n", failures);
    return failures ? 1 : 0;
}
