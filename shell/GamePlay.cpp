/*
 * Keeps one level panel visible, runs the countdown and handles the outcome of a level. Requests
 * arrive through onclick_level_items, which stores the panel number and applies its side effects
 * once; on_frame then shows the stored panel again every frame. The countdown feeds the same path
 * by requesting panel 4 when it runs out. Completion is saved as a preference that the menu reads
 * to open level buttons.
 */
#include "shell/GamePlay.h"

#include "ads/AdsManager.h"
#include "characters/CharacterAnimation.h"
#include "engine/world.h"
#include "shell/clock_face.h"

#include <string>

int32_t GamePlay::lvl_item_value = 0;
int32_t GamePlay::clear_int = 0;

namespace {

const rt::FieldDesc fields[] = {
    rt::field<&GamePlay::level_items>("level_items"),
    rt::field<&GamePlay::Timer>("Timer", rt::Need::optional),
    rt::field<&GamePlay::minutes>("minutes", rt::Need::optional),
    rt::field<&GamePlay::seconds>("seconds", rt::Need::optional),
    rt::field<&GamePlay::TimerBar, rt::FieldKind::ui_text>("TimerBar"),
    rt::field<&GamePlay::time_bool>("time_bool", rt::Need::optional),
};

const rt::OpDesc ops[] = {
    rt::op<&GamePlay::onclick_level_items>("onclick_level_items"),
    rt::op<&GamePlay::Homeonclick>("Homeonclick"),
    rt::op<&GamePlay::Restart>("Restart"),
    rt::op<&GamePlay::Next_levelonclick>("Next_levelonclick"),
};

void reset_statics() {
    GamePlay::lvl_item_value = 0;
    GamePlay::clear_int = 0;
}

constexpr float home_delay = 2.0f;

} // namespace

const rt::ScriptClass& GamePlay::descriptor() {
    static const rt::StateDesc state[] = {
        rt::state<&GamePlay::lvl_item_value>("lvl_item_value"),
        rt::state<&GamePlay::clear_int>("clear_int").within(0, 1),
    };
    static const rt::ScriptClass cls =
        rt::make_script_class<GamePlay>("GamePlay", fields, ops, &reset_statics, {}, state);
    return cls;
}

void GamePlay::on_first_run() {
    // The two statics outlive a scene load. A clear_int left at 1 by the previous level would keep
    // this one's completion from being recorded.
    time_bool = false;
    clear_int = 0;
    lvl_item_value = 0;
    // A newly loaded level's doctor stands, also where every object carrying his animation
    // controller starts hidden (levels 3 and 9), so that no first run of it says so.
    CharacterAnimation::walk_bool = false;
}

void GamePlay::on_frame() {
    // The countdown goes first so that, when it expires, panel_step already shows panel 4 in the
    // same frame.
    if (time_bool) countdown_step();
    panel_step();
}

void GamePlay::countdown_step() {
    Timer -= world().frame_time();
    // With 65.4 s left the face is 1 minute, 5 seconds and "01:05".
    ClockFace face = clock_face(Timer); // written before the clamp below, from Timer as it is
    minutes = face.minutes;
    seconds = face.seconds;
    world().set_text(TimerBar, face.text);
    if (Timer <= 0) {
        Timer = 0;
        // Request 4 clears time_bool, so the expiry is reported once and not on every later frame.
        onclick_level_items(4);
    }
}

void GamePlay::panel_step() {
    // A stored number with no matching index hides all the panels.
    for (size_t i = 0; i < level_items.size(); ++i)
        world().set_active(level_items[i], static_cast<int32_t>(i) == lvl_item_value);
}

void GamePlay::onclick_level_items(int value) {
    lvl_item_value = value;
    world().emit({.ev = rt::Ev::panel, .value = value});
    rt::World& w = world();
    switch (value) {
    case 1:
        time_bool = true;
        if (AdsManager* ads = AdsManager::Instance(w)) ads->HideRecBannerAdsV2();
        break;
    case 2:
    case 4:
        time_bool = false;
        if (AdsManager* ads = AdsManager::Instance(w)) ads->ShowInterstitialAds();
        if (AdsManager* ads = AdsManager::Instance(w)) ads->ShowRecBannerAdsV2();
        break;
    case 3:
        time_bool = false;
        // Repeated requests for panel 3 in one scene save the record and show the ads only the
        // first time.
        if (clear_int == 0) {
            clear_int = 1;
            w.set_pref("unlock" + std::to_string(w.active_scene_index()), 1);
            if (AdsManager* ads = AdsManager::Instance(w)) ads->ShowInterstitialAds();
            if (AdsManager* ads = AdsManager::Instance(w)) ads->ShowRecBannerAdsV2();
        }
        break;
    default:
        time_bool = false;
        break;
    }
}

void GamePlay::Homeonclick() {
    // Only the load waits for home_delay; the ad calls below run at once.
    world().start_sequence(*this, "Homeonclick", home_delay,
                           [](rt::Script& s) { s.world().request_load("MENUU"); });
    if (AdsManager* ads = AdsManager::Instance(world())) ads->ShowInterstitialAds();
    if (AdsManager* ads = AdsManager::Instance(world())) ads->HideRecBannerAdsV2();
}

void GamePlay::Restart() {
    world().request_load(world().active_scene_index());
    if (AdsManager* ads = AdsManager::Instance(world())) ads->HideRecBannerAdsV2();
}

void GamePlay::Next_levelonclick() {
    // Goes back to the menu, unlike the LevelScript step of the same name, which loads the
    // following scene.
    world().request_load("MENUU");
    if (AdsManager* ads = AdsManager::Instance(world())) ads->HideRecBannerAdsV2();
}
