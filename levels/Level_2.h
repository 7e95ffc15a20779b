#pragma once

#include "levels/level_script.h"

#include <string>

// Level 2: the maid's report. The doctor follows the lights to his office and sits
// down; at the raise of his hand the maid walks in, the two talk it over in speech
// bubbles, and she goes back to her rounds.
class Level_2 final : public LevelScript<Level_2> {
  public:
    static const rt::ScriptClass& descriptor();
    static constexpr int32_t first_stage = 3;
    static std::span<const Stage> stages();

    rt::ObjectId Al;
    rt::ObjectId bellsound;
    std::string bell_sound;
    rt::ObjectId Doctor_Maid_Talk1;
    rt::ObjectId Maid_Doctor_talk1;
    rt::ObjectId Maid_Doctor_talk2;
    rt::ObjectId Doctor_Maid_Talk2;
    rt::ObjectId player;
    rt::ObjectId place_4;
    rt::ObjectId player_camera;
    rt::ObjectId Hospital_Camera;
    rt::ObjectId place_3;
    rt::ObjectId Office_camera;
    rt::ObjectId sitting_Doctor;
    rt::ObjectId Maid;
    rt::ObjectId Particle_Effect;
    rt::ObjectId Particle_Effect1;
    rt::ObjectId Particle_Effect2;
    rt::ObjectId Particle_Effect3;
    rt::ObjectId Maid_Camera;
    float Distances = 0;
    float Maid_Distance = 0;
    float Cube_Distance = 0;
    float Cube_Distance1 = 0;
    float Cube_Distance2 = 0;
    float Cube_Distance3 = 0;

    void Empty_Screen();
    void Text_Discription();
    void on_click_hand();
    void Maid_Return();
    void Stop_Patrol();
    void Doctor_Maid1();
    void Maid_Doctor1();
    void Maid_Doctor2();
    void Doctor_Maid2();
    void Clear_Screen();
    void Maid_taliking();

  private:
    Flow walk_to_office();
    Flow sit_down();
    Flow wait_for_maid();
};
