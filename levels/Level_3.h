#pragma once

#include "levels/level_script.h"

#include <string>

// Level 3: the office. The doctor waits at his desk until the bell calls in a patient;
// when the patient reaches the office the two sit down and talk it through.
class Level_3 final : public LevelScript<Level_3> {
  public:
    static const rt::ScriptClass& descriptor();
    static constexpr int32_t first_stage = 7;
    static std::span<const Stage> stages();

    rt::ObjectId Al;
    rt::ObjectId bellsound;
    std::string bell_sound;
    rt::ObjectId player;
    rt::ObjectId place_1;
    rt::ObjectId player_camera;
    rt::ObjectId Hospital_Camera;
    rt::ObjectId Office_camera;
    rt::ObjectId sitting_Doctor;
    rt::ObjectId Patient_1;
    rt::ObjectId Setting_Doctor;
    rt::ObjectId Particle_Effect;
    rt::ObjectId Hand_Btn;
    rt::ObjectId Patient_Sit;
    rt::ObjectId Sitting_with_patient;
    rt::ObjectId Doctor_talk2;
    rt::ObjectId patient_talk;
    rt::ObjectId Patient_camera;
    rt::ObjectId doctor_talk1;
    rt::ObjectId ofice;
    float Patient_1_Distance = 0;

    void every_frame();

    void on_click_Bell();
    void Stop_Patrol();
    void Clear_Screen();
    void on_Click();
    void Siting_Patient();
    void walking();
    void doctor_talk2();
    void doctor_talk();
    void Patient_talk();
    void Patient_return();
    void Clear_Screeen();

  private:
    Flow open_office();
    Flow await_patient();
};
