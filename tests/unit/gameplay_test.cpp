#include "support.h"

#include "ads/AdsManager.h"
#include "shell/GamePlay.h"
#include "shell/clock_face.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A level controller with three panels and its countdown text, the countdown started.
struct Countdown {
    test::TestWorld tw{{&GamePlay::descriptor(), &AdsManager::descriptor()}};
    GamePlay* controller = nullptr;
    rt::ObjectId text;

    explicit Countdown(float timer) {
        tw.scenes.add("Level", [&](rt::World& w) {
            rt::ObjectId holder = w.create_object("GameController");
            controller = static_cast<GamePlay*>(w.add_script(holder, GamePlay::descriptor()));
            for (const char* name : {"Panel0", "Panel1", "Panel2"})
                controller->level_items.push_back(w.create_object(name));
            text = w.create_object("TimerBar");
            w.add_text(text).text = "--:--";
            controller->TimerBar = text;
            controller->Timer = timer;
        });
        tw.start();
        tw.frames(1);
        controller->onclick_level_items(1);
    }
};

// Countdowns far beyond any level's length still show whole minutes and seconds,
// saturated at the largest count of seconds the display can hold.
TEST(GamePlayCountdown, ShowsEveryStartingValueTheSceneMayGive) {
    struct Case {
        float timer;
        const char* text;
        bool timed_out;
    };
    const Case cases[] = {
        {125.5f, "02:05", false},
        {3e9f, "35791394:07", false},
        {3e38f, "35791394:07", false},
        {-3e9f, "-35791394:-08", true},
    };
    for (const Case& c : cases) {
        Countdown cd(c.timer);
        cd.tw.frames(1);
        EXPECT_EQ(cd.tw->text(cd.text)->text, c.text) << c.timer;
        EXPECT_EQ(cd.controller->time_bool, !c.timed_out) << c.timer;
        if (c.timed_out) {
            EXPECT_EQ(cd.controller->Timer, 0.0f);
            EXPECT_EQ(GamePlay::lvl_item_value, 4);
        }
    }
}

// The clock's text is what "{0:00}:{1:00}" gives, digit for digit, for every count a
// level can show and at the ends of what 32 bits hold.
TEST(ClockFace, TextIsTwoDigitsAtLeastWithTheSignInFront) {
    struct Case {
        float seconds_left;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, "00:00"},      {0.99f, "00:00"},     {9.0f, "00:09"},        {59.9f, "00:59"},
        {60.0f, "01:00"},     {600.0f, "10:00"},    {5999.0f, "99:59"},     {6000.0f, "100:00"},
        {-0.5f, "00:00"},     {-1.0f, "00:-01"},    {-61.0f, "-01:-01"},    {-600.0f, "-10:00"},
        {3e9f, "35791394:07"}, {-3e9f, "-35791394:-08"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(clock_face(c.seconds_left).text, c.text) << c.seconds_left;
    for (int s = -7300; s <= 7300; ++s) {
        ClockFace face = clock_face(static_cast<float>(s));
        char want[32];
        int n = std::snprintf(want, sizeof want, face.minutes < 0 ? "-%02d:" : "%02d:",
                              std::abs(face.minutes));
        std::snprintf(want + n, sizeof want - n, face.seconds < 0 ? "-%02d" : "%02d",
                      std::abs(face.seconds));
        ASSERT_STREQ(face.text, want) << s;
    }
}

} // namespace
