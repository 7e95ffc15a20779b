#pragma once

#include "levels/level_script.h"

#include <string>

// Level 7: the ward round. The doctor follows three lights down the corridor to the ward,
// where the ward nurse and the ward doctor brief him on a patient lying in bed.
class Level_7 final : public LevelScript<Level_7> {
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
    rt::ObjectId Particle_Effect;
    rt::ObjectId point1;
    rt::ObjectId point2;
    rt::ObjectId point3;
    rt::ObjectId level_Dis_2;
    rt::ObjectId Ward_Nurse1;
    rt::ObjectId Ward_Nurse2;
    rt::ObjectId Ward_Doctor1;
    rt::ObjectId Ward_Doctor2;
    rt::ObjectId Ward_Camera1;
    rt::ObjectId Ward_Camera2;
    rt::ObjectId Ward_nurse_talk1;
    rt::ObjectId Ward_nurse_talk2;
    rt::ObjectId Ward_nurse_talk3;
    rt::ObjectId Doctortalk1;
    rt::ObjectId Doctortalk2;
    rt::ObjectId Doctortalk3;
    rt::ObjectId place_2;
    rt::ObjectId patient_lying_camera;
    float Player_1_Distance = 0;
    float Player_1_Distance1 = 0;
    float Player_1_Distance2 = 0;
    float Distance_Player1 = 0;
    float Distance_Player2 = 0;

    void Stop_Patrol();
    void Ward_Nurse_Talk();
    void Doctor_Ward_talk();
    void Clear_Screeen();
    void playr();
    void Cameraa();

  private:
    Flow walk_to_ward();
};
