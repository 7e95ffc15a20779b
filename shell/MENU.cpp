/*
 * Drives the menu: the page in item_value is shown, finished levels open their buttons, and a
 * chosen level loads after a short loading page. Button handlers mostly just store a value or flip
 * a switch, and on_frame brings pages and level buttons into line with the stored state every
 * frame. Starting a level takes two handlers: onclick_lvlbtn notes the scene index, and
 * onclick_menuitems with the loading page schedules load_scene, which reads it.
 */
#include "shell/MENU.h"

#include "ads/AdsManager.h"
#include "engine/world.h"

#include <string>

namespace {

const rt::FieldDesc fields[] = {
    rt::field<&MENU::menu_items>("menu_items"),
    rt::field<&MENU::lvl_buttons>("lvl_buttons"),
    rt::field<&MENU::tick>("tick"),
    rt::field<&MENU::cross>("cross"),
    rt::field<&MENU::ticksound>("ticksound"),
    rt::field<&MENU::crosssound>("crosssound"),
    rt::field<&MENU::item_value>("item_value", rt::Need::optional),
    rt::field<&MENU::Al, rt::FieldKind::audio_source>("Al"),
    rt::field<&MENU::btnsound, rt::FieldKind::audio_source>("btnsound"),
    rt::field<&MENU::button_sound, rt::FieldKind::audio_clip>("button_sound"),
    rt::field<&MENU::lvl_value>("lvl_value", rt::Need::optional),
};

const rt::OpDesc ops[] = {
    rt::op<&MENU::onclick_menuitems>("onclick_menuitems"),
    rt::op<&MENU::onclick_lvlbtn>("onclick_lvlbtn"),
    rt::op<&MENU::load_scene>("load_scene"),
    rt::op<&MENU::onclick_tick>("onclick_tick"),
    rt::op<&MENU::onclick_cross>("onclick_cross"),
    rt::op<&MENU::onclickSound_tick>("onclickSound_tick"),
    rt::op<&MENU::onclickSound_cross>("onclickSound_cross"),
    rt::op<&MENU::settingads>("settingads"),
    rt::op<&MENU::back>("back"),
    rt::op<&MENU::yes>("yes"),
};

constexpr int loading_page = 3;
constexpr float loading_time = 2.0f;

} // namespace

const rt::ScriptClass& MENU::descriptor() {
    static const rt::ScriptClass cls = rt::make_script_class<MENU>("MENU", fields, ops);
    return cls;
}

void MENU::on_frame() {
    page_step();
    unlock_step();
}

void MENU::page_step() {
    // Runs every frame, so a page switched on elsewhere is hidden again unless its index equals
    // item_value.
    for (size_t i = 0; i < menu_items.size(); ++i)
        world().set_active(menu_items[i], static_cast<int32_t>(i) == item_value);
}

// Completing the level at build index n writes "unlock" + n, which opens button n - 1.
// The store is read again only after a write, or when the buttons have grown.
void MENU::unlock_step() {
    uint64_t writes = world().prefs().writes();
    // The three tests cover the first run, a store changed since the last read, and a changed
    // number of buttons. Otherwise the cached flags serve, which spares a lookup per button each
    // frame.
    if (!unlocks_read_ || writes != unlocks_read_at_ || unlocked_.size() != lvl_buttons.size()) {
        // Only missing keys are added. The size before the push gives the number, so the first key
        // is "unlock1" for button 0, matching what GamePlay writes for the scene at build index 1.
        while (unlock_keys_.size() < lvl_buttons.size())
            unlock_keys_.push_back("unlock" + std::to_string(unlock_keys_.size() + 1));
        unlocked_.resize(lvl_buttons.size());
        for (size_t i = 0; i < lvl_buttons.size(); ++i)
            unlocked_[i] = world().pref(unlock_keys_[i]) == 1;
        unlocks_read_ = true;
        unlocks_read_at_ = writes;
    }
    // Buttons are only ever enabled here; one without a record keeps whatever state it already
    // has.
    for (size_t i = 0; i < lvl_buttons.size(); ++i)
        if (unlocked_[i]) world().set_selectable(lvl_buttons[i], true);
}

void MENU::play_click() {
    world().play_once(btnsound, button_sound, 1.0f);
}

void MENU::onclick_menuitems(int value) {
    play_click();
    item_value = value;
    if (value == 2) {
        if (AdsManager* ads = AdsManager::Instance(world())) ads->ShowInterstitialAds();
        if (AdsManager* ads = AdsManager::Instance(world())) ads->ShowRecBannerAdsV2();
    } else if (value == loading_page) {
        // Loading is delayed by name, so "load_scene" must stay listed in ops.
        world().schedule(*this, "load_scene", loading_time);
        if (AdsManager* ads = AdsManager::Instance(world())) ads->ShowInterstitialAds();
    }
}

void MENU::onclick_lvlbtn(int lvl_number) {
    lvl_value = lvl_number;
}

void MENU::load_scene() {
    play_click();
    // lvl_value is read when the delay ends, so a level button pressed during those 2 s changes
    // which scene loads.
    world().request_load(lvl_value);
}

void MENU::onclick_tick() {
    play_click();
    world().set_active(cross, true);
    world().set_active(tick, false);
    // Silences Al through its volume, whereas the click switch below disables its audio source.
    world().set_volume(Al, 0);
}

void MENU::onclick_cross() {
    play_click();
    world().set_active(cross, false);
    world().set_active(tick, true);
    world().set_volume(Al, 1);
}

void MENU::onclickSound_tick() {
    play_click();
    world().set_active(crosssound, true);
    world().set_active(ticksound, false);
    world().set_audio_enabled(btnsound, false);
}

void MENU::onclickSound_cross() {
    play_click(); // still silent: the click source is switched on only below
    world().set_active(crosssound, false);
    world().set_active(ticksound, true);
    world().set_audio_enabled(btnsound, true);
}

void MENU::settingads() {
    if (AdsManager* ads = AdsManager::Instance(world())) ads->ShowRecBannerAdsV2();
}

void MENU::back() {
    if (AdsManager* ads = AdsManager::Instance(world())) ads->HideRecBannerAdsV2();
}

void MENU::yes() {
    world().quit();
}
