#pragma once

#include "levels/level_script.h"

#include <string>

// Level 5: the doctors' meeting. The doctor follows the markers down the corridor to the
// common room, where he takes a seat while a colleague opens the meeting.
class Level_5 final : public LevelScript<Level_5> {
  public:
    static const rt::ScriptClass& descriptor();
    static constexpr int32_t first_stage = 10;
    static std::span<const Stage> stages();

    rt::ObjectId Al;
    rt::ObjectId bellsound;
    std::string bell_sound;
    rt::ObjectId Player;
    rt::ObjectId place_1;
    rt::ObjectId player_camera;
    rt::ObjectId Hospital_Camera;
    rt::ObjectId Office_camera;
    rt::ObjectId sitting_Doctor;
    rt::ObjectId Particle_Effect;
    rt::ObjectId Hand_Btn;
    rt::ObjectId Patient_camera;
    rt::ObjectId Player_Cam;
    rt::ObjectId point1;
    rt::ObjectId point2;
    rt::ObjectId point3;
    rt::ObjectId point4;
    rt::ObjectId Common_roon_cam;
    float Player_1_Distance = 0;
    float Player_1_Distance1 = 0;
    float Player_1_Distance2 = 0;
    float Player_1_Distance3 = 0;
    float Distance_Player = 0;

    void Clear_Screen();
    void Siting_Patient();
    void Clear_Screeen();
    void sitting_doctor1();

  private:
    Flow walk_to_common_room();
    Flow take_a_seat();
};
