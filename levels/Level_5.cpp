/*
 * Walks Player to place_1 past four markers, then plays a timed meeting. While the walk lasts,
 * each frame refreshes the distance fields, and the marker and arrival checks decide on those
 * values alone. Arrival queues steps by name and passes control to a second stage, which queues
 * the closing step and ends the stage sequence. After that the queued steps do the remaining work:
 * they switch the view to the common room and finally open the last panel.
 */
#include "levels/Level_5.h"

#include "characters/CharacterAnimation.h"
#include "characters/npc_animation.h"

namespace {

using L = Level_5;
using rt::FieldKind;
using rt::Need;

// Each object that the methods below show, hide or measure is entered without Need::optional, so
// an object newly used there belongs in that group. The distances are optional because the walk
// measures them before reading them.
const rt::FieldDesc fields[] = {
    rt::field<&L::Al, FieldKind::audio_source>("Al", Need::optional),
    rt::field<&L::bellsound, FieldKind::audio_source>("bellsound", Need::optional),
    rt::field<&L::bell_sound, FieldKind::audio_clip>("bell_sound", Need::optional),
    rt::field<&L::Player>("Player"),
    rt::field<&L::place_1>("place_1"),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::Office_camera>("Office_camera"),
    rt::field<&L::sitting_Doctor>("sitting_Doctor"),
    rt::field<&L::Particle_Effect>("Particle_Effect", Need::optional),
    rt::field<&L::Hand_Btn>("Hand_Btn"),
    rt::field<&L::Patient_camera>("Patient_camera"),
    rt::field<&L::Player_Cam>("Player_Cam", Need::optional),
    rt::field<&L::point1>("point1"),
    rt::field<&L::point2>("point2"),
    rt::field<&L::point3>("point3"),
    rt::field<&L::point4>("point4"),
    rt::field<&L::Common_roon_cam>("Common_roon_cam"),
    rt::field<&L::Player_1_Distance>("Player_1_Distance", Need::optional),
    rt::field<&L::Player_1_Distance1>("Player_1_Distance1", Need::optional),
    rt::field<&L::Player_1_Distance2>("Player_1_Distance2", Need::optional),
    rt::field<&L::Player_1_Distance3>("Player_1_Distance3", Need::optional),
    rt::field<&L::Distance_Player>("Distance_Player", Need::optional),
    rt::field<&L::on_of>("on_of", Need::optional),
};

// The strings are the names that after is given, so a renamed step has to change in both places.
// Members that Level_5 does not declare, such as male_doctor_talk, are inherited.
const rt::OpDesc steps[] = {
    rt::op<&L::Empty_Screen>("Empty_Screen"),
    rt::op<&L::Text_Discription_Bell>("Text_Discription_Bell"),
    rt::op<&L::Hand_Button>("Hand_Button"),
    rt::op<&L::Bell_Button>("Bell_Button"),
    rt::op<&L::Next_levelonclick>("Next_levelonclick"),
    rt::op<&L::on_click_Bell>("on_click_Bell"),
    rt::op<&L::Stop_Patrol>("Stop_Patrol"),
    rt::op<&L::Clear_Screen>("Clear_Screen"),
    rt::op<&L::Siting_Patient>("Siting_Patient"),
    rt::op<&L::sitting_doctor>("sitting_doctor"),
    rt::op<&L::Sitting_Talking_Doctor>("Sitting_Talking_Doctor"),
    rt::op<&L::Sitting_Talking_Patient>("Sitting_Talking_Patient"),
    rt::op<&L::patient_sit_talking>("patient_sit_talking"),
    rt::op<&L::patient_sitting>("patient_sitting"),
    rt::op<&L::Next_levelonclick_level>("Next_levelonclick_level"),
    rt::op<&L::Clear_Screeen>("Clear_Screeen"),
    rt::op<&L::sitting_doctor1>("sitting_doctor1"),
    rt::op<&L::male_doctor_talk>("male_doctor_talk"),
};

// Both reaches are 2.0 but do separate work: this one puts a marker out, arrival_reach ends the
// walk. Either can change without the other.
constexpr float marker_reach = 2.0f;
constexpr float arrival_reach = 2.0f;

} // namespace

const rt::ScriptClass& Level_5::descriptor() {
    static const rt::ScriptClass cls = rt::make_script_class<Level_5>("Level_5", fields, steps);
    return cls;
}

std::span<const Level_5::Stage> Level_5::stages() {
    // The table is static because the returned span only points into it; an ordinary local array
    // would be gone once the function returns.
    static constexpr Stage table[] = {
        {10, &L::walk_to_common_room}, {11, &L::take_a_seat},
        // 12: the pending steps carry the meeting to its completion
    };
    return table;
}

// Stage 10: the corridor walk. The seated doctor and the common-room view wait for the
// arrival, whatever shows them earlier.
Flow Level_5::walk_to_common_room() {
    // Measuring has to come first. The distances start at 0, and 0 > 2.0 is false, so a test made
    // before this would end the walk in its first frame.
    measure(Distance_Player, place_1, Player);
    measure(Player_1_Distance, point1, Player);
    measure(Player_1_Distance1, point2, Player);
    measure(Player_1_Distance2, point3, Player);
    measure(Player_1_Distance3, point4, Player);
    hide(sitting_Doctor);
    hide_marker(point1, Player_1_Distance, marker_reach);
    hide_marker(point2, Player_1_Distance1, marker_reach);
    hide_marker(point3, Player_1_Distance2, marker_reach);
    hide_marker(point4, Player_1_Distance3, marker_reach);
    hide(Common_roon_cam);
    if (Distance_Player > arrival_reach) return stay();
    after("Empty_Screen", 0.2f);
    // This step undoes the two hides above. It is queued only on leaving the stage, since another
    // pass through it would hide the doctor and the view again.
    after("sitting_doctor1", 0);
    after("male_doctor_talk", 3);
    after("Sitting_Talking_Doctor", 3);
    hide(Player, Hospital_Camera, Patient_camera, player_camera, Office_camera);
    return continue_at(11);
}

// Stage 11, in the arrival frame: the place goes and the meeting's end is set.
Flow Level_5::take_a_seat() {
    hide(place_1);
    // The 13 counts from the arrival, as do the delays queued by the walk, so the talk steps at 3
    // leave the meeting another 10.
    after("Clear_Screeen", 13);
    return end_at(12);
}

void Level_5::Clear_Screen() {
    show(Hospital_Camera);
    hide(player_camera, Office_camera);
    panel(3);
}

void Level_5::Siting_Patient() {
    tell(&Patient_Animation::sitting);
    show(Hand_Btn);
}

// The timetable ends the meeting with this step and not with Clear_Screen, which leaves
// Common_roon_cam on.
void Level_5::Clear_Screeen() {
    show(Hospital_Camera);
    hide(Patient_camera, player_camera, Common_roon_cam);
    panel(3);
}

void Level_5::sitting_doctor1() {
    show(Common_roon_cam, sitting_Doctor);
}
