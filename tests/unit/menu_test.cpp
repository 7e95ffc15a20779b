#include "support.h"

#include "shell/MENU.h"

#include <gtest/gtest.h>

namespace {

// The menu with three locked level buttons.
struct Menu {
    test::TestWorld tw{{&MENU::descriptor()}};
    rt::ObjectId buttons[3];

    Menu() {
        tw.scenes.add("MENUU", [&](rt::World& w) {
            MENU* menu = static_cast<MENU*>(w.add_script(w.create_object("Menu"), MENU::descriptor()));
            for (rt::ObjectId& b : buttons) {
                b = w.create_object("LevelButton");
                w.add_button(b).selectable = false;
                menu->lvl_buttons.push_back(b);
            }
        });
        tw.start();
    }
    bool open(int i) { return tw->button(buttons[i])->selectable; }
};

// A level button opens the frame after its key reads 1, whoever wrote it and whenever:
// the game in a frame, or the host between frames straight into the store.
TEST(MenuUnlocks, AButtonOpensTheFrameAfterItsKeyReadsOne) {
    Menu m;
    m.tw.frames(2);
    EXPECT_FALSE(m.open(0) || m.open(1) || m.open(2));

    m.tw.prefs.set("unlock2", 1);
    m.tw.prefs.set("unlock3", 2);
    m.tw.frames(1);
    EXPECT_FALSE(m.open(0));
    EXPECT_TRUE(m.open(1));
    EXPECT_FALSE(m.open(2));

    m.tw->set_pref("unlock1", 1);
    m.tw.frames(1);
    EXPECT_TRUE(m.open(0));
    EXPECT_FALSE(m.open(2));

    // Nothing written since: a button closed from outside opens again as before.
    m.tw->set_selectable(m.buttons[1], false);
    m.tw.frames(1);
    EXPECT_TRUE(m.open(1));
}

// Every write moves the count on, one that leaves the value as it was too.
TEST(MenuUnlocks, EveryWriteMovesTheStoreOn) {
    rt::MemoryPreferences prefs;
    EXPECT_EQ(prefs.writes(), 0u);
    prefs.set("unlock1", 1);
    prefs.set("unlock1", 1);
    EXPECT_EQ(prefs.writes(), 2u);
}

} // namespace
