#include "levels/Level_8.h"

#include "characters/CharacterAnimation.h"
#include "characters/npc_animation.h"
#include "shell/clock_face.h"

namespace {

using L = Level_8;
using rt::FieldKind;
using rt::Need;

const rt::FieldDesc fields[] = {
    rt::field<&L::Player>("Player"),
    rt::field<&L::place_1>("place_1"),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::point1>("point1"),
    rt::field<&L::point2>("point2"),
    rt::field<&L::point3>("point3"),
    rt::field<&L::Emergency_room_nurse>("Emergency_room_nurse", Need::optional),
    rt::field<&L::Emergency_room_Patient>("Emergency_room_Patient"),
    rt::field<&L::Ward_Nurse1>("Ward_Nurse1", Need::optional),
    rt::field<&L::place_2>("place_2"),
    rt::field<&L::Sitting_Doctor_Office>("Sitting_Doctor_Office"),
    rt::field<&L::Office_Camera>("Office_Camera"),
    rt::field<&L::Person_1>("Person_1"),
    rt::field<&L::doctor_talk_1>("doctor_talk_1"),
    rt::field<&L::Person_talk_1>("Person_talk_1"),
    rt::field<&L::pointe1>("pointe1"),
    rt::field<&L::Player_1_Distance>("Player_1_Distance", Need::optional),
    rt::field<&L::Player_1_Distance1>("Player_1_Distance1", Need::optional),
    rt::field<&L::Player_1_Distance2>("Player_1_Distance2", Need::optional),
    rt::field<&L::Distance_Player1>("Distance_Player1", Need::optional),
    rt::field<&L::Distance_Player2>("Distance_Player2", Need::optional),
    rt::field<&L::Player_1_Distance3>("Player_1_Distance3", Need::optional),
    rt::field<&L::Distance_Person>("Distance_Person", Need::optional),
    rt::field<&L::on_of>("on_of", Need::optional),
    rt::field<&L::Timer>("Timer", Need::optional),
    rt::field<&L::TimerBar, FieldKind::ui_text>("TimerBar"),
    rt::field<&L::time_bool_player>("time_bool_player", Need::optional),
};

const rt::OpDesc steps[] = {
    rt::op<&L::Empty_Screen>("Empty_Screen"),
    rt::op<&L::play_Screen>("play_Screen"),
    rt::op<&L::Text_Discription_Bell>("Text_Discription_Bell"),
    rt::op<&L::Hand_Button>("Hand_Button"),
    rt::op<&L::Bell_Button>("Bell_Button"),
    rt::op<&L::Next_levelonclick>("Next_levelonclick"),
    rt::op<&L::on_click_Bell>("on_click_Bell"),
    rt::op<&L::Stop_Patrol>("Stop_Patrol"),
    rt::op<&L::Clear_Screen>("Clear_Screen"),
    rt::op<&L::on_Click>("on_Click"),
    rt::op<&L::Next_levelonclick_level>("Next_levelonclick_level"),
    rt::op<&L::Person_return>("Person_return"),
    rt::op<&L::male_doctor_talk>("male_doctor_talk"),
    rt::op<&L::Talk_WN>("Talk_WN"),
    rt::op<&L::Idlee_WN>("Idlee_WN"),
    rt::op<&L::Office_sitting>("Office_sitting"),
    rt::op<&L::doctor_person_talk>("doctor_person_talk"),
    rt::op<&L::Person_doctor_talk1>("Person_doctor_talk1"),
    rt::op<&L::doctor_talk_sit>("doctor_talk_sit"),
    rt::op<&L::Time_function>("Time_function"),
};

// The talk waits for the father's route to bring him within 4.0 of the office, and the
// walk back for it to take him more than 6.0 away again.
const rt::PatrolNeed patrol_needs[] = {
    {"Person_1", "place_2", 4.0f},
    {"Person_1", "place_2", 6.25f, true},
};

} // namespace

const rt::ScriptClass& Level_8::descriptor() {
    static const rt::StateDesc state[] = {
        rt::state<&Level_8::minutes>("minutes"),
        rt::state<&Level_8::seconds>("seconds"),
    };
    static const rt::ScriptClass cls =
        rt::make_script_class<Level_8>("Level_8", fields, steps, nullptr, patrol_needs, state);
    return cls;
}

std::span<const Level_8::Stage> Level_8::stages() {
    static constexpr Stage table[] = {
        {10, &L::walk_to_office},  {11, &L::wait_for_person},     {12, &L::person_leaves},
        {13, &L::back_to_walking}, {14, &L::walk_to_final_place},
        // 15: only the work of every frame remains; the pending step ends the level
    };
    return table;
}

// The level's own countdown stays stopped: the one the player sees is the controller's.
void Level_8::on_start() {
    time_bool_player = false;
}

// The marker rule reads the distance stored by the previous frame, so the last light
// goes one frame after the doctor reached it.
void Level_8::every_frame() {
    hide_marker(pointe1, Player_1_Distance3, 1.0f);
    measure(Distance_Person, place_2, Person_1);
    measure(Distance_Player1, place_1, Player);
    measure(Player_1_Distance3, pointe1, Player);
}

// Stage 10: the lights to the office; the emergency-room patient stays in view.
Flow Level_8::walk_to_office() {
    measure(Distance_Player2, place_2, Player);
    measure(Player_1_Distance, point1, Player);
    measure(Player_1_Distance1, point2, Player);
    measure(Player_1_Distance2, point3, Player);
    hide(pointe1);
    hide_marker(point1, Player_1_Distance, 1.0f);
    hide_marker(point2, Player_1_Distance1, 1.0f);
    hide_marker(point3, Player_1_Distance2, 1.0f);
    hide_marker(pointe1, Player_1_Distance3, 1.0f);
    show(Emergency_room_Patient);
    if (Distance_Player2 > 1.0f) return stay();
    after("Empty_Screen", 0);
    after("Office_sitting", 0);
    after("Bell_Button", 5);
    hide(place_2);
    return continue_at(11);
}

// Stage 11: the father stops once within 4.0 of the office, and the talk is timed from here.
Flow Level_8::wait_for_person() {
    if (Distance_Person > 4.0f) return stay();
    world().log("stop");
    patrol_on(Person_1, false);
    tell(&Person_Animation::idle);
    after("doctor_talk_sit", 2);
    after("doctor_person_talk", 1);
    after("Person_doctor_talk1", 10);
    after("Person_return", 25);
    show(pointe1);
    hide(place_2);
    return continue_at(12);
}

// Stage 12: only a father more than 6.0 away has left; at exactly 6.0 he is still here,
// and one who no longer exists has not left either.
Flow Level_8::person_leaves() {
    if (Distance_Person <= 6.0f || unmeasured(Distance_Person)) return stay();
    world().log("goooood");
    hide(Person_1, Player, Sitting_Doctor_Office);
    show(place_1);
    hide(place_2);
    return continue_at(13);
}

// Stage 13, one frame only: the walking doctor is back under his own camera.
Flow Level_8::back_to_walking() {
    hide(place_2);
    show(Player);
    hide(Office_Camera);
    after("play_Screen", 1);
    after("Time_function", 3);
    hide_marker(pointe1, Player_1_Distance3, 1.0f);
    return continue_at(14);
}

// Stage 14: the walk to the emergency room, measured at the top of each frame.
Flow Level_8::walk_to_final_place() {
    world().log("excellent");
    if (Distance_Player1 > 1.0f) return stay();
    after("Clear_Screen", 2);
    const Flow arrived = end_at(15);
    world().log("ohhhh");
    return arrived;
}

void Level_8::on_click_Bell() {
    show(Person_1);
    patrol_on(Person_1, true);
    panel(8);
}

void Level_8::Clear_Screen() {
    show(Hospital_Camera);
    hide(player_camera, place_1, Office_Camera);
    panel(3);
}

void Level_8::on_Click() {}

void Level_8::Person_return() {
    patrol_on(Person_1, true);
    hide(Person_talk_1);
}

void Level_8::Office_sitting() {
    show(Sitting_Doctor_Office, Office_Camera);
    hide(Player);
}

void Level_8::doctor_person_talk() {
    show(doctor_talk_1);
    hide(Person_talk_1);
    tell(&CharacterAnimation::Sitting_Talking);
}

void Level_8::Person_doctor_talk1() {
    hide(doctor_talk_1);
    show(Person_talk_1);
    tell(&Person_Animation::Standing_Talking);
}

void Level_8::doctor_talk_sit() {
    world().log("doctor");
    tell(&CharacterAnimation::Sitting_Talking);
}

// One frame's worth of the level's own countdown, shown on its own clock; the flag is
// cleared at the start and nothing sets it, so the clock keeps the scene's time.
void Level_8::Time_function() {
    if (!time_bool_player) return;
    Timer -= world().frame_time();
    ClockFace face = clock_face(Timer);
    minutes = face.minutes;
    seconds = face.seconds;
    world().set_text(TimerBar, face.text);
}
