#include "levels/Level_4.h"

#include "characters/CharacterAnimation.h"
#include "characters/npc_animation.h"

namespace {

using L = Level_4;

const rt::FieldDesc fields[] = {
    rt::field<&L::Al, rt::FieldKind::audio_source>("Al", rt::Need::optional),
    rt::field<&L::bellsound, rt::FieldKind::audio_source>("bellsound", rt::Need::optional),
    rt::field<&L::bell_sound, rt::FieldKind::audio_clip>("bell_sound", rt::Need::optional),
    rt::field<&L::Doctor_idle>("Doctor_idle", rt::Need::optional),
    rt::field<&L::place_1>("place_1"),
    rt::field<&L::Person_1>("Person_1"),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::Office_camera>("Office_camera"),
    rt::field<&L::sitting_Doctor>("sitting_Doctor", rt::Need::optional),
    rt::field<&L::Particle_Effect>("Particle_Effect", rt::Need::optional),
    rt::field<&L::Hand_Btn>("Hand_Btn"),
    rt::field<&L::Person_Idle>("Person_Idle"),
    rt::field<&L::Person_Walk>("Person_Walk", rt::Need::optional),
    rt::field<&L::Patient_camera>("Patient_camera"),
    rt::field<&L::doctor_talk1>("doctor_talk1"),
    rt::field<&L::Person_talk>("Person_talk"),
    rt::field<&L::person_Camera>("person_Camera"),
    rt::field<&L::Person_1_Distance>("Person_1_Distance", rt::Need::optional),
    rt::field<&L::on_of>("on_of", rt::Need::optional),
};

const rt::OpDesc steps[] = {
    rt::op<&L::Empty_Screen>("Empty_Screen"),
    rt::op<&L::Text_Discription_Bell>("Text_Discription_Bell"),
    rt::op<&L::Hand_Button>("Hand_Button"),
    rt::op<&L::Bell_Button>("Bell_Button"),
    rt::op<&L::Next_levelonclick>("Next_levelonclick"),
    rt::op<&L::on_click_Bell>("on_click_Bell"),
    rt::op<&L::Stop_Patrol>("Stop_Patrol"),
    rt::op<&L::Siting_Patient>("Siting_Patient"),
    rt::op<&L::sitting_doctor>("sitting_doctor"),
    rt::op<&L::Sitting_Talking_Doctor>("Sitting_Talking_Doctor"),
    rt::op<&L::Sitting_Talking_Patient>("Sitting_Talking_Patient"),
    rt::op<&L::patient_sit_talking>("patient_sit_talking"),
    rt::op<&L::patient_sitting>("patient_sitting"),
    rt::op<&L::doctor_talk>("doctor_talk"),
    rt::op<&L::Patient_talk>("Patient_talk"),
    rt::op<&L::Patient_return>("Patient_return"),
    rt::op<&L::Person_tlk>("Person_tlk"),
    rt::op<&L::Doctor_tlk>("Doctor_tlk"),
    rt::op<&L::Next_levelonclick_level>("Next_levelonclick_level"),
    rt::op<&L::Clear_Screeen>("Clear_Screeen"),
    rt::op<&L::Person_return>("Person_return"),
};

// The talk waits for the visitor's route to bring him to the office, and the last stage
// for it to take him far enough away again.
const rt::PatrolNeed patrol_needs[] = {
    {"Person_1", "place_1", 4.0f},
    {"Person_1", "place_1", 15.0f, true},
};

} // namespace

const rt::ScriptClass& Level_4::descriptor() {
    static const rt::ScriptClass cls =
        rt::make_script_class<Level_4>("Level_4", fields, steps, nullptr, patrol_needs);
    return cls;
}

std::span<const Level_4::Stage> Level_4::stages() {
    static constexpr Stage table[] = {
        {10, &L::opening}, {11, &L::wait_for_visitor}, {15, &L::visitor_leaves},
        // 16: the distance is still measured, but nothing acts on it
    };
    return table;
}

// Measured also while the visitor is hidden, before the bell has called him.
void Level_4::every_frame() {
    measure(Person_1_Distance, place_1, Person_1);
}

// Stage 10, the first frame: the patient's view, the visitor hidden and standing still.
Flow Level_4::opening() {
    after("Bell_Button", 6);
    show(Patient_camera);
    hide(Person_1);
    patrol_on(Person_1, false);
    return continue_at(11);
}

// Stage 11: the visitor arrives once within 4.0 of the office; the talk is timed from here.
Flow Level_4::wait_for_visitor() {
    if (Person_1_Distance > 4.0f) return stay();
    patrol_on(Person_1, false);
    hide(person_Camera);
    show(Office_camera, Person_Idle);
    after("doctor_talk", 10);
    after("Person_tlk", 25);
    after("Sitting_Talking_Doctor", 5);
    after("Person_return", 28);
    after("Clear_Screeen", 35);
    return continue_at(15);
}

// Stage 15: once the visitor is 15.0 away he stops, and the office is done with; one who
// no longer exists has not walked away.
Flow Level_4::visitor_leaves() {
    if (Person_1_Distance < 15.0f || unmeasured(Person_1_Distance)) return stay();
    patrol_on(Person_1, false);
    hide(place_1, Patient_camera);
    return end_at(16);
}

void Level_4::on_click_Bell() {
    show(Person_1);
    patrol_on(Person_1, true);
    panel(8);
    show(person_Camera);
    hide(Patient_camera);
}

void Level_4::Siting_Patient() {
    tell(&Patient_Animation::sitting);
    show(Hand_Btn);
}

void Level_4::doctor_talk() {
    show(doctor_talk1);
}

void Level_4::Patient_talk() {
    hide(doctor_talk1);
}

void Level_4::Patient_return() {
    hide(doctor_talk1);
    show(person_Camera);
    hide(Office_camera, Patient_camera);
}

void Level_4::Person_tlk() {
    show(Person_talk);
    tell(&Person_Animation::Standing_Talking);
    hide(doctor_talk1);
}

void Level_4::Doctor_tlk() {
    hide(Person_talk);
}

void Level_4::Clear_Screeen() {
    hide(Patient_camera, player_camera, doctor_talk1, Person_talk);
    panel(3);
}

void Level_4::Person_return() {
    patrol_on(Person_1, true);
    show(person_Camera);
    hide(Office_camera, Patient_camera, Hospital_Camera, doctor_talk1, player_camera, Person_talk);
}
