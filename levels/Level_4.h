#pragma once

#include "levels/level_script.h"

#include <string>

// Level 4: the visitor. The doctor rings the bell, a visitor walks along the corridor to
// the office, the two talk, and the visitor leaves again.
class Level_4 final : public LevelScript<Level_4> {
  public:
    static const rt::ScriptClass& descriptor();
    static constexpr int32_t first_stage = 10;
    static std::span<const Stage> stages();

    rt::ObjectId Al;
    rt::ObjectId bellsound;
    std::string bell_sound;
    rt::ObjectId Doctor_idle;
    rt::ObjectId place_1;
    rt::ObjectId Person_1;
    rt::ObjectId player_camera;
    rt::ObjectId Hospital_Camera;
    rt::ObjectId Office_camera;
    rt::ObjectId sitting_Doctor;
    rt::ObjectId Particle_Effect;
    rt::ObjectId Hand_Btn;
    rt::ObjectId Person_Idle;
    rt::ObjectId Person_Walk;
    rt::ObjectId Patient_camera;
    rt::ObjectId doctor_talk1;
    rt::ObjectId Person_talk;
    rt::ObjectId person_Camera;
    float Person_1_Distance = 0;

    // The visitor's distance from the office counts in every stage.
    void every_frame();

    void on_click_Bell();
    void Siting_Patient();
    void doctor_talk();
    void Patient_talk();
    void Patient_return();
    void Person_tlk();
    void Doctor_tlk();
    void Clear_Screeen();
    void Person_return();

  private:
    Flow opening();
    Flow wait_for_visitor();
    Flow visitor_leaves();
};
