/*
 * Leads Player past three lights to place_1 and then plays a ward scene without further input from
 * the walk. The one stage measures, puts out lights and tests for arrival each frame; on arrival
 * it swaps Player for the nurse and doctor and queues the whole scene at once. The queued steps
 * then follow each other by their delays alone: nurse's line, doctor's line, view of the patient,
 * closing panel. They share no state but what is shown or hidden, so each one clears away what the
 * step before it left on screen.
 */
#include "levels/Level_7.h"

#include "characters/CharacterAnimation.h"
#include "characters/npc_animation.h"

namespace {

using L = Level_7;
using rt::FieldKind;
using rt::Need;

// The ward's people, cameras, bubbles and places are all entered as required because the steps
// below show or hide them. The distances are optional.
const rt::FieldDesc fields[] = {
    rt::field<&L::Al, FieldKind::audio_source>("Al", Need::optional),
    rt::field<&L::bellsound, FieldKind::audio_source>("bellsound", Need::optional),
    rt::field<&L::bell_sound, FieldKind::audio_clip>("bell_sound", Need::optional),
    rt::field<&L::Player>("Player"),
    rt::field<&L::place_1>("place_1"),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::Particle_Effect>("Particle_Effect", Need::optional),
    rt::field<&L::point1>("point1"),
    rt::field<&L::point2>("point2"),
    rt::field<&L::point3>("point3"),
    rt::field<&L::level_Dis_2>("level_Dis_2", Need::optional),
    rt::field<&L::Ward_Nurse1>("Ward_Nurse1"),
    rt::field<&L::Ward_Nurse2>("Ward_Nurse2"),
    rt::field<&L::Ward_Doctor1>("Ward_Doctor1"),
    rt::field<&L::Ward_Doctor2>("Ward_Doctor2"),
    rt::field<&L::Ward_Camera1>("Ward_Camera1"),
    rt::field<&L::Ward_Camera2>("Ward_Camera2"),
    rt::field<&L::Ward_nurse_talk1>("Ward_nurse_talk1"),
    rt::field<&L::Ward_nurse_talk2>("Ward_nurse_talk2"),
    rt::field<&L::Ward_nurse_talk3>("Ward_nurse_talk3"),
    rt::field<&L::Doctortalk1>("Doctortalk1"),
    rt::field<&L::Doctortalk2>("Doctortalk2"),
    rt::field<&L::Doctortalk3>("Doctortalk3"),
    rt::field<&L::place_2>("place_2"),
    rt::field<&L::patient_lying_camera>("patient_lying_camera"),
    rt::field<&L::Player_1_Distance>("Player_1_Distance", Need::optional),
    rt::field<&L::Player_1_Distance1>("Player_1_Distance1", Need::optional),
    rt::field<&L::Player_1_Distance2>("Player_1_Distance2", Need::optional),
    rt::field<&L::Distance_Player1>("Distance_Player1", Need::optional),
    rt::field<&L::Distance_Player2>("Distance_Player2", Need::optional),
    rt::field<&L::on_of>("on_of", Need::optional),
};

// The names queued on arrival are looked for as these strings, so the spelling counts, as in
// Cameraa and Clear_Screeen. Entries may name inherited members too, such as Talk_WN, which
// Level_7 does not declare.
const rt::OpDesc steps[] = {
    rt::op<&L::Empty_Screen>("Empty_Screen"),
    rt::op<&L::Text_Discription_Bell>("Text_Discription_Bell"),
    rt::op<&L::Hand_Button>("Hand_Button"),
    rt::op<&L::Bell_Button>("Bell_Button"),
    rt::op<&L::Next_levelonclick>("Next_levelonclick"),
    rt::op<&L::on_click_Bell>("on_click_Bell"),
    rt::op<&L::Stop_Patrol>("Stop_Patrol"),
    rt::op<&L::sitting_doctor>("sitting_doctor"),
    rt::op<&L::Sitting_Talking_Doctor>("Sitting_Talking_Doctor"),
    rt::op<&L::Ward_Nurse_Talk>("Ward_Nurse_Talk"),
    rt::op<&L::Doctor_Ward_talk>("Doctor_Ward_talk"),
    rt::op<&L::Next_levelonclick_level>("Next_levelonclick_level"),
    rt::op<&L::Clear_Screeen>("Clear_Screeen"),
    rt::op<&L::male_doctor_talk>("male_doctor_talk"),
    rt::op<&L::Talk_WN>("Talk_WN"),
    rt::op<&L::Idlee_WN>("Idlee_WN"),
    rt::op<&L::playr>("playr"),
    rt::op<&L::Cameraa>("Cameraa"),
};

} // namespace

const rt::ScriptClass& Level_7::descriptor() {
    static const rt::ScriptClass cls = rt::make_script_class<Level_7>("Level_7", fields, steps);
    return cls;
}

std::span<const Level_7::Stage> Level_7::stages() {
    // One row is enough: the stage repeats itself until the arrival and then ends at 11, which has
    // no row. The array is static so that the span returned below stays valid.
    static constexpr Stage table[] = {
        {10, &L::walk_to_ward},
        // 11: the pending steps carry the ward scene to the level's completion
    };
    return table;
}

// Stage 10: the lights go out one by one as the doctor passes them; within 2.0 of the
// ward he hands over to the ward scene, which runs on the timetable from here.
Flow Level_7::walk_to_ward() {
    // The numbering is shifted by one: point1 goes with Player_1_Distance, point2 with
    // Player_1_Distance1 and point3 with Player_1_Distance2. A wrong pairing would put out a light
    // when the doctor passes another.
    measure(Distance_Player1, place_1, Player);
    measure(Player_1_Distance, point1, Player);
    measure(Player_1_Distance1, point2, Player);
    measure(Player_1_Distance2, point3, Player);
    hide_marker(point1, Player_1_Distance, 1.0f);
    hide_marker(point2, Player_1_Distance1, 1.0f);
    hide_marker(point3, Player_1_Distance2, 1.0f);
    // Exactly 2.0 counts as arrived, while 2.1 keeps him walking. This test relies on the
    // measuring above, as the field starts at 0.
    if (Distance_Player1 > 2.0f) return stay();
    show(Ward_Nurse1, Ward_Doctor1, Ward_Camera1);
    hide(Player, place_1);
    run_now("Empty_Screen");
    // Every delay counts from the arrival, not from the step before. The nurse's line thus stands
    // from 3 to 8, the doctor's from 8 to 10 and the patient's view from 10 to 15; moving one step
    // changes the length of both its neighbours.
    after("Ward_Nurse_Talk", 3);
    after("Doctor_Ward_talk", 8);
    after("Cameraa", 10);
    after("Clear_Screeen", 15);
    return end_at(11);
}

// Replaces the inherited step of this name for this level. It takes no object, unlike the
// patrol_on calls in Level_4, which name the one character to halt.
void Level_7::Stop_Patrol() {
    patrol_in_scene(false);
    tell(&Ward_Nurse_Animation::Stand_Talk_WN);
}

// Each bubble that opens closes the other five, so only one line shows at a time.
void Level_7::Ward_Nurse_Talk() {
    show(Ward_nurse_talk1);
    hide(Ward_nurse_talk2, Ward_nurse_talk3, Doctortalk1, Doctortalk2, Doctortalk3);
}

// Closing the nurse's bubbles here is what ends her line, as no separate step does so.
void Level_7::Doctor_Ward_talk() {
    hide(Ward_nurse_talk1, Ward_nurse_talk2, Ward_nurse_talk3);
    show(Doctortalk1);
    hide(Doctortalk2, Doctortalk3);
}

// The player's camera has stayed on under the ward cameras until now.
void Level_7::Clear_Screeen() {
    show(Hospital_Camera);
    hide(patient_lying_camera, player_camera);
    panel(3);
}

// Turns the arrival's swap round: Player comes back and the ward's people and cameras go. Talk
// bubbles and patient_lying_camera are left as they are.
void Level_7::playr() {
    show(Player);
    hide(Ward_Doctor1, Ward_Doctor2, Ward_Nurse1, Ward_Nurse2, Ward_Camera1, Ward_Camera2);
    show(place_2);
}

// The nurse and the ward doctor stay at the bedside under the patient camera.
void Level_7::Cameraa() {
    // The new view comes on before Ward_Camera1 goes off. All six bubbles are closed, whichever is
    // open, so no line stays up over the patient.
    show(patient_lying_camera);
    hide(Ward_Camera1, Ward_nurse_talk1, Ward_nurse_talk2, Ward_nurse_talk3, Doctortalk1,
         Doctortalk2, Doctortalk3);
}
