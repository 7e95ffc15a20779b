/*
 * Leads the player through three stages to a talk that then runs on queued steps. Stages 3 and 5
 * wait on a measured distance, while stage 4 passes straight on. on_click_hand starts the patrol
 * that brings the maid, and Stop_Patrol halts it when the talk begins. The four bubble methods
 * each show one speech bubble and hide the other three, so a change of speaker is a single step.
 */
#include "levels/Level_2.h"

#include "characters/CharacterAnimation.h"
#include "characters/npc_animation.h"

namespace {

using L = Level_2;

// The distances are optional because a stage measures them before reading.
const rt::FieldDesc fields[] = {
    rt::field<&L::Al, rt::FieldKind::audio_source>("Al", rt::Need::optional),
    rt::field<&L::bellsound, rt::FieldKind::audio_source>("bellsound", rt::Need::optional),
    rt::field<&L::bell_sound, rt::FieldKind::audio_clip>("bell_sound", rt::Need::optional),
    rt::field<&L::Doctor_Maid_Talk1>("Doctor_Maid_Talk1"),
    rt::field<&L::Maid_Doctor_talk1>("Maid_Doctor_talk1"),
    rt::field<&L::Maid_Doctor_talk2>("Maid_Doctor_talk2"),
    rt::field<&L::Doctor_Maid_Talk2>("Doctor_Maid_Talk2"),
    rt::field<&L::player>("player"),
    rt::field<&L::place_4>("place_4"),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::place_3>("place_3"),
    rt::field<&L::Office_camera>("Office_camera"),
    rt::field<&L::sitting_Doctor>("sitting_Doctor"),
    rt::field<&L::Maid>("Maid"),
    rt::field<&L::Particle_Effect>("Particle_Effect"),
    rt::field<&L::Particle_Effect1>("Particle_Effect1"),
    rt::field<&L::Particle_Effect2>("Particle_Effect2"),
    rt::field<&L::Particle_Effect3>("Particle_Effect3"),
    rt::field<&L::Maid_Camera>("Maid_Camera"),
    rt::field<&L::Distances>("Distances", rt::Need::optional),
    rt::field<&L::Maid_Distance>("Maid_Distance", rt::Need::optional),
    rt::field<&L::Cube_Distance>("Cube_Distance", rt::Need::optional),
    rt::field<&L::Cube_Distance1>("Cube_Distance1", rt::Need::optional),
    rt::field<&L::Cube_Distance2>("Cube_Distance2", rt::Need::optional),
    rt::field<&L::Cube_Distance3>("Cube_Distance3", rt::Need::optional),
    rt::field<&L::on_of>("on_of", rt::Need::optional),
};

// Names without a method in Level_2 itself, such as Hand_Button and Sitting_Talking_Doctor, come
// from the LevelScript base.
const rt::OpDesc steps[] = {
    rt::op<&L::Empty_Screen>("Empty_Screen"),
    rt::op<&L::Text_Discription>("Text_Discription"),
    rt::op<&L::Hand_Button>("Hand_Button"),
    rt::op<&L::Next_levelonclick>("Next_levelonclick"),
    rt::op<&L::play_Screen>("play_Screen"),
    rt::op<&L::on_click_hand>("on_click_hand"),
    rt::op<&L::Maid_Return>("Maid_Return"),
    rt::op<&L::Stop_Patrol>("Stop_Patrol"),
    rt::op<&L::Doctor_Maid1>("Doctor_Maid1"),
    rt::op<&L::Maid_Doctor1>("Maid_Doctor1"),
    rt::op<&L::Maid_Doctor2>("Maid_Doctor2"),
    rt::op<&L::Doctor_Maid2>("Doctor_Maid2"),
    rt::op<&L::Clear_Screen>("Clear_Screen"),
    rt::op<&L::Maid_taliking>("Maid_taliking"),
    rt::op<&L::Sitting_Talking_Doctor>("Sitting_Talking_Doctor"),
};

// The dialogue waits for the maid's patrol to bring her to the office.
const rt::PatrolNeed patrol_needs[] = {
    {"Maid", "place_4", 1.5f},
};

} // namespace

const rt::ScriptClass& Level_2::descriptor() {
    static const rt::ScriptClass cls =
        rt::make_script_class<Level_2>("Level_2", fields, steps, nullptr, patrol_needs);
    return cls;
}

std::span<const Level_2::Stage> Level_2::stages() {
    static constexpr Stage table[] = {
        {3, &L::walk_to_office}, {4, &L::sit_down}, {5, &L::wait_for_maid},
        // 6: the dialogue's pending steps carry the level to its end
    };
    return table;
}

// Stage 3: the lights on the way go out as the doctor passes them; within 2.0 of his
// office place he has arrived.
Flow Level_2::walk_to_office() {
    measure(Distances, place_3, player);
    measure(Cube_Distance, Particle_Effect, player);
    measure(Cube_Distance1, Particle_Effect1, player);
    measure(Cube_Distance2, Particle_Effect2, player);
    measure(Cube_Distance3, Particle_Effect3, player);
    // Each light has its own distance, so they can go out in any order or be left on; arrival
    // depends on Distances alone.
    hide_marker(Particle_Effect, Cube_Distance, 1.0f);
    hide_marker(Particle_Effect1, Cube_Distance1, 1.0f);
    hide_marker(Particle_Effect2, Cube_Distance2, 1.0f);
    hide_marker(Particle_Effect3, Cube_Distance3, 1.0f);
    if (Distances > 2.0f) return stay();
    show(Office_camera);
    hide(sitting_Doctor, Maid_Camera, player_camera, Hospital_Camera, place_3);
    return continue_at(4);
}

// Stage 4, only in the arrival frame: the walking doctor gives way to the seated one.
Flow Level_2::sit_down() {
    hide(player);
    show(sitting_Doctor);
    after("Hand_Button", 1);
    hide(player_camera);
    show(Office_camera);
    return continue_at(5);
}

// Stage 5: once the maid is within 1.5 of her place in the office, the dialogue is set.
Flow Level_2::wait_for_maid() {
    // Only the distance decides, not the click: the talk is queued as soon as the maid is in
    // range. The 1.5 below must agree with patrol_needs.
    measure(Maid_Distance, place_4, Maid);
    if (Maid_Distance > 1.5f) return stay();
    // The delays count from this moment, so the times, not the order of lines, set the sequence.
    // The doctor's first bubble stands from 4 to 12, the maid's answer to 18, his second to 26 and
    // hers until Clear_Screen at 29; Maid_Return follows at 30.
    after("Stop_Patrol", 0);
    after("Doctor_Maid1", 4);
    after("Sitting_Talking_Doctor", 1);
    after("Maid_taliking", 12);
    after("Maid_Doctor1", 12);
    after("Doctor_Maid2", 18);
    after("Sitting_Talking_Doctor", 18);
    after("Maid_taliking", 26);
    after("Maid_Doctor2", 26);
    after("Maid_Return", 30);
    after("Clear_Screen", 29);
    return end_at(6);
}

void Level_2::Empty_Screen() {
    panel(7);
}

void Level_2::Text_Discription() {
    panel(8);
}

// Starts the patrol that lets wait_for_maid finish and watches it through Maid_Camera; Stop_Patrol
// reverses both.
void Level_2::on_click_hand() {
    patrol_in_scene(true);
    panel(8);
    show(Maid_Camera);
    hide(Office_camera);
}

// Comes 1 after Clear_Screen, when Hospital_Camera is already on and the bubbles are gone; what it
// adds is the restarted patrol.
void Level_2::Maid_Return() {
    patrol_in_scene(true);
    hide(Maid_Doctor_talk2, Doctor_Maid_Talk1, Doctor_Maid_Talk2, Maid_Doctor_talk1, Maid_Camera);
    show(Hospital_Camera);
}

// Queued with delay 0 so that the maid halts near place_4 instead of walking on during the talk.
void Level_2::Stop_Patrol() {
    patrol_in_scene(false);
    show(Office_camera);
    hide(Maid_Camera);
    tell(&Maid_Animation::idle);
}

void Level_2::Doctor_Maid1() {
    show(Doctor_Maid_Talk1);
    hide(Doctor_Maid_Talk2, Maid_Doctor_talk1, Maid_Doctor_talk2);
}

// Queued with the same delay as Maid_taliking. Both send sitting_Player and only this one touches
// bubbles, so either order gives the same result.
void Level_2::Maid_Doctor1() {
    show(Maid_Doctor_talk1);
    hide(Doctor_Maid_Talk1, Maid_Doctor_talk2, Doctor_Maid_Talk2);
    tell(&CharacterAnimation::sitting_Player);
}

void Level_2::Maid_Doctor2() {
    show(Maid_Doctor_talk2);
    hide(Doctor_Maid_Talk2, Maid_Doctor_talk1, Doctor_Maid_Talk1);
    tell(&CharacterAnimation::sitting_Player);
}

void Level_2::Doctor_Maid2() {
    hide(Maid_Doctor_talk2);
    show(Doctor_Maid_Talk2);
    hide(Maid_Doctor_talk1, Doctor_Maid_Talk1);
}

// Hides only the maid's bubbles, as Maid_Doctor2 has put the doctor's away by then.
void Level_2::Clear_Screen() {
    show(Hospital_Camera);
    hide(Maid_Doctor_talk1, player_camera, Office_camera, Maid_Doctor_talk2, Maid_Camera);
    panel(3);
}

void Level_2::Maid_taliking() {
    tell(&Maid_Animation::Standing_Talking);
    tell(&CharacterAnimation::sitting_Player);
}
