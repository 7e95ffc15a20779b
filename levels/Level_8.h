#pragma once

#include "levels/level_script.h"

// Level 8: the consultation. The doctor follows the lights to his office and sits down,
// rings the bell for a waiting father, tells him how his son is, and once the father has
// gone walks over to the emergency room himself.
class Level_8 final : public LevelScript<Level_8> {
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
    rt::ObjectId point3;
    rt::ObjectId Emergency_room_nurse;
    rt::ObjectId Emergency_room_Patient;
    rt::ObjectId Ward_Nurse1;
    rt::ObjectId place_2;
    rt::ObjectId Sitting_Doctor_Office;
    rt::ObjectId Office_Camera;
    rt::ObjectId Person_1;
    rt::ObjectId doctor_talk_1;
    rt::ObjectId Person_talk_1;
    rt::ObjectId pointe1;
    float Player_1_Distance = 0;
    float Player_1_Distance1 = 0;
    float Player_1_Distance2 = 0;
    float Distance_Player1 = 0;
    float Distance_Player2 = 0;
    float Player_1_Distance3 = 0;
    float Distance_Person = 0;
    float Timer = 0;

  private:
    int32_t minutes = 0;
    int32_t seconds = 0;

  public:
    rt::ObjectId TimerBar;
    bool time_bool_player = false;

    void on_start();
    void every_frame();

    void on_click_Bell();
    void Clear_Screen();
    void on_Click();
    void Person_return();
    void Office_sitting();
    void doctor_person_talk();
    void Person_doctor_talk1();
    void doctor_talk_sit();
    void Time_function();

  private:
    Flow walk_to_office();
    Flow wait_for_person();
    Flow person_leaves();
    Flow back_to_walking();
    Flow walk_to_final_place();
};
