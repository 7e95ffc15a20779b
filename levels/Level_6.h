#pragma once

#include "levels/level_script.h"

#include <string>

// Level 6: the doctors' meeting. The doctor follows five lights down the corridor to the
// meeting room; at its door the view cuts to the meeting, where he sits at the table, and
// a few seconds later the meeting is over and the level complete.
class Level_6 final : public LevelScript<Level_6> {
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
    rt::ObjectId sitting_Doctor1;
    rt::ObjectId sitting_Doctor2;
    rt::ObjectId sitting_Doctor3;
    rt::ObjectId sitting_Doctor4;
    rt::ObjectId Particle_Effect;
    rt::ObjectId Hand_Btn;
    rt::ObjectId Player_Cam;
    rt::ObjectId point;
    rt::ObjectId point1;
    rt::ObjectId point2;
    rt::ObjectId point3;
    rt::ObjectId meeting_room_cam;
    rt::ObjectId Doctor1_cam;
    rt::ObjectId Doctor2_cam;
    rt::ObjectId doctor1_talk1;
    rt::ObjectId doctor1_talk2;
    rt::ObjectId doctor1_talk3;
    rt::ObjectId doctor2_talk1;
    rt::ObjectId doctor2_talk2;
    rt::ObjectId doctor2_talk3;
    rt::ObjectId point4;
    float Player_1_Distance0 = 0;
    float Player_1_Distance1 = 0;
    float Player_1_Distance2 = 0;
    float Player_1_Distance3 = 0;
    float Player_1_Distance4 = 0;
    float Distance_Player = 0;

    void Clear_Screen();
    void sitting_doctor();
    void Clear_Screeen();
    void sitting_doctor1();

  private:
    Flow walk_to_meeting_room();
};
