#include "levels/Level_3.h"

#include "characters/CharacterAnimation.h"
#include "characters/npc_animation.h"

namespace {

using L = Level_3;

const rt::FieldDesc fields[] = {
    rt::field<&L::Al, rt::FieldKind::audio_source>("Al", rt::Need::optional),
    rt::field<&L::bellsound, rt::FieldKind::audio_source>("bellsound", rt::Need::optional),
    rt::field<&L::bell_sound, rt::FieldKind::audio_clip>("bell_sound", rt::Need::optional),
    rt::field<&L::player>("player", rt::Need::optional),
    rt::field<&L::place_1>("place_1"),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::Office_camera>("Office_camera"),
    rt::field<&L::sitting_Doctor>("sitting_Doctor"),
    rt::field<&L::Patient_1>("Patient_1"),
    rt::field<&L::Setting_Doctor>("Setting_Doctor", rt::Need::optional),
    rt::field<&L::Particle_Effect>("Particle_Effect", rt::Need::optional),
    rt::field<&L::Hand_Btn>("Hand_Btn"),
    rt::field<&L::Patient_Sit>("Patient_Sit"),
    rt::field<&L::Sitting_with_patient>("Sitting_with_patient"),
    rt::field<&L::Doctor_talk2>("Doctor_talk2"),
    rt::field<&L::patient_talk>("patient_talk"),
    rt::field<&L::Patient_camera>("Patient_camera"),
    rt::field<&L::doctor_talk1>("doctor_talk1"),
    rt::field<&L::ofice>("ofice"),
    rt::field<&L::Patient_1_Distance>("Patient_1_Distance", rt::Need::optional),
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
    rt::op<&L::Clear_Screen>("Clear_Screen"),
    rt::op<&L::on_Click>("on_Click"),
    rt::op<&L::Siting_Patient>("Siting_Patient"),
    rt::op<&L::sitting_doctor>("sitting_doctor"),
    rt::op<&L::Sitting_Talking_Doctor>("Sitting_Talking_Doctor"),
    rt::op<&L::Sitting_Talking_Patient>("Sitting_Talking_Patient"),
    rt::op<&L::patient_sit_talking>("patient_sit_talking"),
    rt::op<&L::patient_sitting>("patient_sitting"),
    rt::op<&L::walking>("walking"),
    rt::op<&L::doctor_talk2>("doctor_talk2"),
    rt::op<&L::doctor_talk>("doctor_talk"),
    rt::op<&L::Patient_talk>("Patient_talk"),
    rt::op<&L::Patient_return>("Patient_return"),
    rt::op<&L::Next_levelonclick_level>("Next_levelonclick_level"),
    rt::op<&L::Clear_Screeen>("Clear_Screeen"),
};

// The office waits for the patient that the bell calls in.
const rt::PatrolNeed needs[] = {
    {"Patient_1", "place_1", 3.0f},
};

} // namespace

const rt::ScriptClass& Level_3::descriptor() {
    static const rt::ScriptClass cls =
        rt::make_script_class<Level_3>("Level_3", fields, steps, nullptr, needs);
    return cls;
}

std::span<const Level_3::Stage> Level_3::stages() {
    static constexpr Stage table[] = {
        {7, &L::open_office}, {8, &L::await_patient},
        // 9: the dialogue plays out on its timetable
    };
    return table;
}

// Measured in every stage, also while the patient is still hidden.
void Level_3::every_frame() {
    measure(Patient_1_Distance, place_1, Patient_1);
}

// Stage 7, the first frame: the doctor at his desk, seen through the office camera.
Flow Level_3::open_office() {
    hide(Patient_camera);
    show(Office_camera, sitting_Doctor);
    hide(Patient_1, Hospital_Camera, player_camera);
    after("Empty_Screen", 0.1f);
    after("Bell_Button", 5);
    return continue_at(8);
}

// Stage 8: the patient sits down once within 3.0 of the office place.
Flow Level_3::await_patient() {
    if (Patient_1_Distance > 3.0f) return stay();
    show(Patient_camera, ofice);
    hide(Patient_1);
    patrol_on(Patient_1, false);
    show(Patient_Sit);
    hide(sitting_Doctor);
    show(Sitting_with_patient);
    after("patient_sit_talking", 2);
    after("patient_sitting", 5);
    after("doctor_talk", 6);
    after("Patient_talk", 14);
    after("doctor_talk2", 24);
    after("Sitting_Talking_Doctor", 19);
    after("Patient_return", 35);
    after("Clear_Screeen", 45);
    return end_at(9);
}

// The bell calls the patient in and the view follows him down the corridor.
void Level_3::on_click_Bell() {
    show(Patient_1);
    patrol_on(Patient_1, true);
    panel(8);
    hide(Office_camera);
    show(Patient_camera);
    hide(Hospital_Camera);
}

// The office has no patrol for a button to stop and nothing to clear before the
// dialogue's own ending.
void Level_3::Stop_Patrol() {}

void Level_3::Clear_Screen() {}

void Level_3::on_Click() {
    patrol_on(Patient_1, true);
    panel(8);
}

void Level_3::Siting_Patient() {
    tell(&Patient_Animation::sitting);
    show(Hand_Btn);
}

void Level_3::walking() {
    tell(&Patient_Animation::walking);
}

void Level_3::doctor_talk2() {
    show(Doctor_talk2);
    hide(doctor_talk1, patient_talk);
}

void Level_3::doctor_talk() {
    hide(Doctor_talk2);
    show(doctor_talk1);
    hide(patient_talk);
}

void Level_3::Patient_talk() {
    show(patient_talk);
    hide(Doctor_talk2, doctor_talk1);
    tell(&Patient_Animation::Sitting_Disbelifee);
}

// The walking patient has been hidden since he sat down, so his resumed route is not seen.
void Level_3::Patient_return() {
    patrol_on(Patient_1, true);
}

void Level_3::Clear_Screeen() {
    show(Hospital_Camera);
    hide(Patient_camera, player_camera, patient_talk, Doctor_talk2, doctor_talk1);
    panel(3);
}
