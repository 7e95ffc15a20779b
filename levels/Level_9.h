#pragma once

#include "levels/level_script.h"

// Level 9: a consultation in the office, then a walk with the patient to the medical
// store. The office talk plays out on its own; when it ends the player takes the doctor
// past two lights to the shopkeeper, and the patient walks whenever the doctor does.
class Level_9 final : public LevelScript<Level_9> {
  public:
    static const rt::ScriptClass& descriptor();
    static constexpr int32_t first_stage = 7;
    static std::span<const Stage> stages();

    rt::ObjectId player;
    rt::ObjectId place_1;
    rt::ObjectId player_camera;
    rt::ObjectId Hospital_Camera;
    rt::ObjectId Office_camera;
    rt::ObjectId sitting_Doctor;
    rt::ObjectId Patient_2;
    rt::ObjectId Particle_Effect;
    rt::ObjectId Hand_Btn;
    rt::ObjectId Doctor_talk2;
    rt::ObjectId patient_talk;
    rt::ObjectId Patient_camera;
    rt::ObjectId doctor_talk1;
    rt::ObjectId idle_Patient;
    rt::ObjectId Doctor_Chair;
    rt::ObjectId ShopeKeeper;
    rt::ObjectId point1;
    rt::ObjectId point2;
    rt::ObjectId medical_Store_Camera;
    rt::ObjectId Medical_store_doctor;
    rt::ObjectId Medical_store_patient;
    float Shopekeeper_Distance = 0;
    float Player_1_Distance = 0;
    float Player_1_Distance1 = 0;
    int32_t yes = 0;

    void on_start();
    void every_frame();

    void on_click_Bell();
    void on_Click();
    void Siting_Patient();
    void doctor_talk2();
    void doctor_talk();
    void Patient_talk();
    void Clear_Screeen();
    void active();
    void Shopkeeper_talk();

  private:
    Flow open_office();
    Flow walk_to_store();
};
