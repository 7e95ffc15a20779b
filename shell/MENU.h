#pragma once

#include "engine/handles.h"
#include "engine/script.h"

#include <cstdint>
#include <string>
#include <vector>

// The main menu: one page at a time, level buttons opened by completed levels, the
// delayed load of the chosen level, the music and click switches, and quitting.
class MENU final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();

    std::vector<rt::ObjectId> menu_items;
    std::vector<rt::ObjectId> lvl_buttons;
    rt::ObjectId tick;
    rt::ObjectId cross;
    rt::ObjectId ticksound;
    rt::ObjectId crosssound;
    int32_t item_value = 0;
    rt::ObjectId Al;
    rt::ObjectId btnsound;
    std::string button_sound;
    int32_t lvl_value = 0;

    void on_frame() override;

    void onclick_menuitems(int value);
    void onclick_lvlbtn(int lvl_number);
    void load_scene();
    void onclick_tick();
    void onclick_cross();
    void onclickSound_tick();
    void onclickSound_cross();
    void settingads();
    void back();
    void yes();

  private:
    std::vector<std::string> unlock_keys_; // "unlock" + n for each level button, made once
    std::vector<char> unlocked_;           // what the store held for each, when last read
    uint64_t unlocks_read_at_ = 0;         // the store's count of writes then
    bool unlocks_read_ = false;

    void play_click();
    void page_step();
    void unlock_step();
};
