/*
 * Plays a timed conversation in an office, then waits for the doctor to walk to the shopkeeper and
 * closes the level with a store scene. Each frame every_frame refreshes the distances first, and
 * the stage function picked by on_of then reads them, so a stage decides on the current frame's
 * positions. The stages mostly queue steps by name. Those steps switch objects and cameras and
 * send panel requests to GamePlay, which starts and stops the countdown and records the finished
 * level.
 */
#include "levels/Level_9.h"

#include "characters/CharacterAnimation.h"
#include "characters/npc_animation.h"

namespace {

using L = Level_9;

const rt::FieldDesc fields[] = {
    rt::field<&L::player>("player"),
    rt::field<&L::place_1>("place_1", rt::Need::optional),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::Office_camera>("Office_camera"),
    rt::field<&L::sitting_Doctor>("sitting_Doctor"),
    rt::field<&L::Patient_2>("Patient_2"),
    rt::field<&L::Particle_Effect>("Particle_Effect", rt::Need::optional),
    rt::field<&L::Hand_Btn>("Hand_Btn"),
    rt::field<&L::Doctor_talk2>("Doctor_talk2"),
    rt::field<&L::patient_talk>("patient_talk"),
    rt::field<&L::Patient_camera>("Patient_camera"),
    rt::field<&L::doctor_talk1>("doctor_talk1"),
    rt::field<&L::idle_Patient>("idle_Patient"),
    rt::field<&L::Doctor_Chair>("Doctor_Chair"),
    rt::field<&L::ShopeKeeper>("ShopeKeeper"),
    rt::field<&L::point1>("point1"),
    rt::field<&L::point2>("point2"),
    rt::field<&L::medical_Store_Camera>("medical_Store_Camera"),
    rt::field<&L::Medical_store_doctor>("Medical_store_doctor"),
    rt::field<&L::Medical_store_patient>("Medical_store_patient"),
    rt::field<&L::Shopekeeper_Distance>("Shopekeeper_Distance", rt::Need::optional),
    rt::field<&L::Player_1_Distance>("Player_1_Distance", rt::Need::optional),
    rt::field<&L::Player_1_Distance1>("Player_1_Distance1", rt::Need::optional),
    rt::field<&L::on_of>("on_of", rt::Need::optional),
    rt::field<&L::yes>("yes", rt::Need::optional),
};

// The names after() schedules are looked up as text, so a step renamed here must be renamed in its
// after() calls too. Entries without a body in this file, such as Empty_Screen, come from
// LevelScript; on_click_Bell is this level's own and hides the shared one.
const rt::OpDesc steps[] = {
    rt::op<&L::Empty_Screen>("Empty_Screen"),
    rt::op<&L::Hand_Button>("Hand_Button"),
    rt::op<&L::Bell_Button>("Bell_Button"),
    rt::op<&L::Next_levelonclick>("Next_levelonclick"),
    rt::op<&L::on_click_Bell>("on_click_Bell"),
    rt::op<&L::on_Click>("on_Click"),
    rt::op<&L::Siting_Patient>("Siting_Patient"),
    rt::op<&L::sitting_doctor>("sitting_doctor"),
    rt::op<&L::Sitting_Talking_Doctor>("Sitting_Talking_Doctor"),
    rt::op<&L::Sitting_Talking_Patient>("Sitting_Talking_Patient"),
    rt::op<&L::patient_sit_talking>("patient_sit_talking"),
    rt::op<&L::patient_sitting>("patient_sitting"),
    rt::op<&L::doctor_talk2>("doctor_talk2"),
    rt::op<&L::doctor_talk>("doctor_talk"),
    rt::op<&L::Patient_talk>("Patient_talk"),
    rt::op<&L::Next_levelonclick_level>("Next_levelonclick_level"),
    rt::op<&L::Clear_Screeen>("Clear_Screeen"),
    rt::op<&L::active>("active"),
    rt::op<&L::play_Screen>("play_Screen"),
    rt::op<&L::Shopkeeper_talk>("Shopkeeper_talk"),
};

} // namespace

const rt::ScriptClass& Level_9::descriptor() {
    static const rt::ScriptClass cls = rt::make_script_class<Level_9>("Level_9", fields, steps);
    return cls;
}

std::span<const Level_9::Stage> Level_9::stages() {
    // Static because the returned span only points at the table; a plain local array would be gone
    // once the function returns. With on_of at 9 no entry matches, so on_frame stops after
    // every_frame.
    static constexpr Stage table[] = {
        {7, &L::open_office}, {8, &L::walk_to_store},
        // 9: the store scene's pending steps end the level
    };
    return table;
}

void Level_9::on_start() {
    yes = 0;
}

// Whatever the stage: the lights go as the doctor reaches them, and the patient walks
// while the doctor does (nothing sets her back when he stops).
void Level_9::every_frame() {
    // An object that no longer exists measures as infinitely far, so its light stays as it is and
    // walk_to_store keeps waiting.
    measure(Player_1_Distance, point1, player);
    measure(Player_1_Distance1, point2, player);
    measure(Shopekeeper_Distance, player, ShopeKeeper);
    hide_marker(point1, Player_1_Distance, 1.0f);
    hide_marker(point2, Player_1_Distance1, 1.0f);
    if (CharacterAnimation::walk_bool) tell(&Patient_Animation::walking);
}

// Stage 7, the first frame: the office talk is set going on its timetable.
Flow Level_9::open_office() {
    show(sitting_Doctor, Patient_2);
    hide(Hospital_Camera, player_camera);
    // The delays all count from this same frame, not from one another, so the order of these calls
    // does not matter: doctor_talk at 10 s runs before Sitting_Talking_Doctor at 15 s.
    after("Empty_Screen", 7);
    after("Sitting_Talking_Doctor", 15);
    after("doctor_talk", 10);
    after("Patient_talk", 24);
    after("Sitting_Talking_Doctor", 35);
    after("doctor_talk2", 40);
    after("active", 50);
    // Stage 8 runs in this same frame, using the distance every_frame has just measured.
    return continue_at(8);
}

// Stage 8, from the first frame on: the store scene once the doctor is within 3.0 of
// the shopkeeper.
Flow Level_9::walk_to_store() {
    if (Shopekeeper_Distance > 3.0f) return stay();
    show(medical_Store_Camera);
    hide(Office_camera, player);
    show(Medical_store_doctor, Medical_store_patient);
    // Empty_Screen requests panel 5, which also stops the countdown, so time cannot run out during
    // the 7 s before Clear_Screeen.
    after("Empty_Screen", 0);
    after("Clear_Screeen", 7);
    hide(ShopeKeeper);
    // Leaving stage 8 keeps this branch from running again and queueing the two steps every frame.
    return end_at(9);
}

void Level_9::on_click_Bell() {
    show(Patient_2);
    patrol_on(Patient_2, true);
    panel(8);
}

void Level_9::on_Click() {
    patrol_on(Patient_2, true);
    panel(8);
}

void Level_9::Siting_Patient() {
    tell(&Patient_Animation::sitting);
    show(Hand_Btn);
}

// This step, doctor_talk and Patient_talk each show one of the three talk objects and hide the
// other two, so whichever runs last leaves a single one visible.
void Level_9::doctor_talk2() {
    show(Doctor_talk2);
    hide(doctor_talk1, patient_talk);
}

void Level_9::doctor_talk() {
    hide(Doctor_talk2);
    show(doctor_talk1);
    hide(patient_talk);
}

void Level_9::Patient_talk() {
    show(patient_talk);
    hide(Doctor_talk2, doctor_talk1);
}

void Level_9::Clear_Screeen() {
    show(Hospital_Camera);
    hide(Patient_camera, player_camera, patient_talk, Doctor_talk2, doctor_talk1);
    // Panel 3 is the request on which GamePlay stores the level as completed.
    panel(3);
}

// The office talk is over: the doctor gets up from his chair and the patient stands by.
void Level_9::active() {
    show(player, idle_Patient);
    // Panel 1 is the one request that starts GamePlay's countdown, so the time spent on the office
    // talk is not counted.
    panel(1);
    hide(sitting_Doctor, Patient_2);
    show(Doctor_Chair, player_camera);
    // Only Doctor_talk2 needs hiding: doctor_talk2 ran at 40 s and already hid the other two.
    hide(Office_camera, Doctor_talk2);
}

void Level_9::Shopkeeper_talk() {
    tell(&Shopekeeper_Animation::Talk);
}
