#pragma once

#include "levels/level_script.h"

// Level 10: the teaching room. The doctor walks past two markers to the teaching place,
// where he takes his seat before the interns; the level, and the game's last day, ends.
class Level_10 final : public LevelScript<Level_10> {
  public:
    static const rt::ScriptClass& descriptor();
    static constexpr int32_t first_stage = 10;
    static std::span<const Stage> stages();

    rt::ObjectId Player;
    rt::ObjectId place_1;
    rt::ObjectId player_camera;
    rt::ObjectId Hospital_Camera;
    rt::ObjectId point1;
    rt::ObjectId point2;
    rt::ObjectId Office_Camera;
    rt::ObjectId place;
    rt::ObjectId teaching_Camera;
    rt::ObjectId Sitting_Doctor;
    float Player_1_Distance = 0;
    float Player_1_Distance1 = 0;
    float Player_1_Distance2 = 0;
    float Distance_Player1 = 0;
    float Distance_Player2 = 0;
    float Player_1_Distance3 = 0;
    float Distance_Person = 0;
    float Distance_place = 0;
    float Timer = 0;

  private:
    // Declared by the level, never changed: its countdown is the level controller's.
    int32_t minutes = 0;
    int32_t seconds = 0;

  public:
    rt::ObjectId TimerBar;
    bool time_bool_player = false;

    void on_start();
    void every_frame();

    void Clear_Screen();

  private:
    Flow walk_to_teaching_place();
};
