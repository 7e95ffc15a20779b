// The browser's preferences store, under node with a stand-in localStorage
// (stand_in_storage.js): what it reads at open, items it refuses by name, that each write
// is stored before `set` returns and pending in the lasting store until the page answers,
// and a store that refuses writes.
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
EM_JS(void, standInStorage_clear, (), { standInStorage.items.clear(); });
// An item whose key holds a NUL (written \x01 here) or a lone surrogate (\x02).
EM_JS(void, put_odd_item, (const char* key, const char* value), {
    const k = UTF8ToString(key).replace(String.fromCharCode(1), String.fromCharCode(0))
        .replace(String.fromCharCode(2), String.fromCharCode(0xd800));
    standInStorage.items.set("hospital.pref." + k, UTF8ToString(value));
});
// The page's lasting store, as the runtime sees it: a function that takes each write.
EM_JS(void, enable_durable, (int on), {
    if (on) {
        Module.handed = [];
        Module.hospitalDurable = (key, value, ticket) => Module.handed.push(ticket);
    } else {
        delete Module.hospitalDurable;
    }
});
EM_JS(int, handed_over, (), { return Module.handed.length; });
EM_JS(int, last_ticket, (), { return Module.handed[Module.handed.length - 1]; });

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
        check(mentions(prefs.problems(), "hospital.pref.broken\": expected a 32-bit integer, found \"1x\""),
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
    // Items that are no preference, each beside a good one it must not hide.
    standInStorage_clear();
    struct Bad {
        const char* key; // after the prefix; \x01 stands for a NUL, \x02 for a lone surrogate
        const char* value;
        const char* told;
    };
    const Bad bad[] = {
        {"unlock5", " 1", "hospital.pref.unlock5\": expected a 32-bit integer, found \" 1\""},
        {"unlock6", "yes", "hospital.pref.unlock6\": expected a 32-bit integer, found \"yes\""},
        {"unlock7", "", "hospital.pref.unlock7\": expected a 32-bit integer, found \"\""},
        {"", "1", "\"hospital.pref.\": expected a key of printable UTF-8 text, found none"},
        {"a\x01" "b", "1", "\"hospital.pref.a\\x00b\": expected a key of printable UTF-8 text"},
        {"c\x02", "1", "\"hospital.pref.c\\xed\\xa0\\x80\": expected a key of printable UTF-8 text"},
    };
    for (const Bad& b : bad) put_odd_item(b.key, b.value);
    put_item("hospital.pref.unlock1", "1");
    {
        web::LocalPreferences prefs;
        for (const Bad& b : bad)
            check(mentions(prefs.problems(), b.told), b.told);
        check(prefs.get("unlock1") == 1, "a good item after bad ones still reads");
        check(prefs.entries().size() == 1, "no bad item becomes an entry");
    }

    // The lasting copy: each write is pending until the page answers for its ticket.
    enable_durable(1);
    {
        web::LocalPreferences prefs;
        check(prefs.set("unlock2", 1) && prefs.set("unlock3", 1), "writes go to the fast copy at once");
        check(prefs.pending() == 2 && handed_over() == 2, "each write is handed to the lasting store and pending");
        prefs.committed(last_ticket() - 1, true);
        check(prefs.pending() == 1 && prefs.stored_all(), "a committed write is no longer pending");
        prefs.committed(last_ticket() - 1, true);
        check(prefs.pending() == 1, "an answer for a ticket already answered changes nothing");
        prefs.committed(last_ticket(), false);
        check(prefs.pending() == 0 && !prefs.stored_all(), "a refused lasting write is told");
    }
    enable_durable(0);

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
