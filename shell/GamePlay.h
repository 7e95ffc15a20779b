#pragma once

#include "engine/handles.h"
#include "engine/script.h"

#include <cstdint>
#include <vector>

// The level controller of every level scene: one level panel at a time, the
// countdown and its text, the level outcome with the completion record, and the
// panels' ways out (menu, restart).
class GamePlay final : public rt::Script {
  public:
    static const rt::ScriptClass& descriptor();

    std::vector<rt::ObjectId> level_items;
    float Timer = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    rt::ObjectId TimerBar;
    bool time_bool = false;

    // One copy for the program, kept across scene loads.
    static int32_t lvl_item_value;
    static int32_t clear_int;

    void on_first_run() override;
    void on_frame() override;

    void onclick_level_items(int value);
    void Homeonclick();
    void Restart();
    void Next_levelonclick();

  private:
    void countdown_step();
    void panel_step();
};
