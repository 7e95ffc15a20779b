/*
 * Takes Player along five lights to place_1 and then shows a short meeting. A single stage does
 * both halves: it repeats while Player is too far away, and on arrival it swaps the walking view
 * for the meeting view and queues two named steps. With the stage sequence ended there, those
 * steps finish the level, the later one bringing back Hospital_Camera and opening the last panel.
 * The distance fields link the measuring to the checks and are refreshed only during the walk.
 */
#include "levels/Level_6.h"

#include "characters/CharacterAnimation.h"
#include "characters/npc_animation.h"

namespace {

using L = Level_6;
constexpr auto optional = rt::Need::optional;

// The entries without the optional mark are the objects that the methods below touch. Doctors,
// cameras and talk objects that no method here uses are optional, so putting one to use calls for
// dropping its mark.
const rt::FieldDesc fields[] = {
    rt::field<&L::Al, rt::FieldKind::audio_source>("Al", optional),
    rt::field<&L::bellsound, rt::FieldKind::audio_source>("bellsound", optional),
    rt::field<&L::bell_sound, rt::FieldKind::audio_clip>("bell_sound", optional),
    rt::field<&L::Player>("Player"),
    rt::field<&L::place_1>("place_1"),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::sitting_Doctor1>("sitting_Doctor1"),
    rt::field<&L::sitting_Doctor2>("sitting_Doctor2", optional),
    rt::field<&L::sitting_Doctor3>("sitting_Doctor3", optional),
    rt::field<&L::sitting_Doctor4>("sitting_Doctor4", optional),
    rt::field<&L::Particle_Effect>("Particle_Effect", optional),
    rt::field<&L::Hand_Btn>("Hand_Btn", optional),
    rt::field<&L::Player_Cam>("Player_Cam", optional),
    rt::field<&L::point>("point"),
    rt::field<&L::point1>("point1"),
    rt::field<&L::point2>("point2"),
    rt::field<&L::point3>("point3"),
    rt::field<&L::meeting_room_cam>("meeting_room_cam"),
    rt::field<&L::Doctor1_cam>("Doctor1_cam", optional),
    rt::field<&L::Doctor2_cam>("Doctor2_cam", optional),
    rt::field<&L::doctor1_talk1>("doctor1_talk1", optional),
    rt::field<&L::doctor1_talk2>("doctor1_talk2", optional),
    rt::field<&L::doctor1_talk3>("doctor1_talk3", optional),
    rt::field<&L::doctor2_talk1>("doctor2_talk1", optional),
    rt::field<&L::doctor2_talk2>("doctor2_talk2", optional),
    rt::field<&L::doctor2_talk3>("doctor2_talk3", optional),
    rt::field<&L::point4>("point4"),
    rt::field<&L::Player_1_Distance0>("Player_1_Distance0", optional),
    rt::field<&L::Player_1_Distance1>("Player_1_Distance1", optional),
    rt::field<&L::Player_1_Distance2>("Player_1_Distance2", optional),
    rt::field<&L::Player_1_Distance3>("Player_1_Distance3", optional),
    rt::field<&L::Player_1_Distance4>("Player_1_Distance4", optional),
    rt::field<&L::Distance_Player>("Distance_Player", optional),
    rt::field<&L::on_of>("on_of", optional),
};

// A delayed step is asked for by its string, so the names given to after below must match entries
// here. Clear_Screen and Clear_Screeen differ by one letter and are separate steps.
const rt::OpDesc steps[] = {
    rt::op<&L::Empty_Screen>("Empty_Screen"),
    rt::op<&L::Text_Discription_Bell>("Text_Discription_Bell"),
    rt::op<&L::Hand_Button>("Hand_Button"),
    rt::op<&L::Bell_Button>("Bell_Button"),
    rt::op<&L::Next_levelonclick>("Next_levelonclick"),
    rt::op<&L::on_click_Bell>("on_click_Bell"),
    rt::op<&L::Stop_Patrol>("Stop_Patrol"),
    rt::op<&L::Clear_Screen>("Clear_Screen"),
    rt::op<&L::sitting_doctor>("sitting_doctor"),
    rt::op<&L::Sitting_Talking_Doctor>("Sitting_Talking_Doctor"),
    rt::op<&L::Next_levelonclick_level>("Next_levelonclick_level"),
    rt::op<&L::Clear_Screeen>("Clear_Screeen"),
    rt::op<&L::sitting_doctor1>("sitting_doctor1"),
    rt::op<&L::male_doctor_talk>("male_doctor_talk"),
};

} // namespace

const rt::ScriptClass& Level_6::descriptor() {
    // Built on the first call and kept, so later calls return the same object. No patrol needs are
    // passed, unlike in Level_4, because the stage waits for Player and not for a character on a
    // route.
    static const rt::ScriptClass cls = rt::make_script_class<Level_6>("Level_6", fields, steps);
    return cls;
}

std::span<const Level_6::Stage> Level_6::stages() {
    static constexpr Stage table[] = {
        {10, &L::walk_to_meeting_room},
        // 11: the two pending steps carry the meeting to the level's end
    };
    return table;
}

// Stage 10: the lights along the corridor go out as the doctor passes them; within 3.0
// of the meeting-room door the walk ends and the meeting begins.
Flow Level_6::walk_to_meeting_room() {
    // All six distances are refreshed before any is read. They start at 0, which would count as
    // having arrived. Here the number in a field's name matches its light, with Player_1_Distance0
    // belonging to point.
    measure(Distance_Player, place_1, Player);
    measure(Player_1_Distance0, point, Player);
    measure(Player_1_Distance1, point1, Player);
    measure(Player_1_Distance2, point2, Player);
    measure(Player_1_Distance3, point3, Player);
    measure(Player_1_Distance4, point4, Player);
    hide_marker(point, Player_1_Distance0, 1.0f);
    hide_marker(point1, Player_1_Distance1, 1.0f);
    hide_marker(point2, Player_1_Distance2, 1.0f);
    hide_marker(point3, Player_1_Distance3, 1.0f);
    hide_marker(point4, Player_1_Distance4, 1.0f);
    // At 3.2 the walk goes on; at exactly 3.0 the test fails and the meeting starts. The lines
    // below run once, because the stage is left at their end.
    if (Distance_Player > 3.0f) return stay();
    after("sitting_doctor1", 2);
    show(sitting_Doctor1, meeting_room_cam);
    hide(Player, Hospital_Camera, player_camera);
    // Counted from the arrival, like the 2 above, so the meeting view lasts 4 in all and not 6.
    after("Clear_Screen", 4);
    return end_at(11);
}

// Closes the meeting, so it must hide meeting_room_cam, which the arrival turned on. Clear_Screeen
// leaves that camera as it is and cannot stand in for this step.
void Level_6::Clear_Screen() {
    show(Hospital_Camera);
    hide(player_camera, meeting_room_cam);
    panel(3);
}

// Level_6 declares its own version, so the steps table means this one and not the inherited step
// that Level_5 lists under the same name.
void Level_6::sitting_doctor() {
    tell(&CharacterAnimation::sitting_Player);
    show(meeting_room_cam);
}

void Level_6::Clear_Screeen() {
    show(Hospital_Camera);
    hide(player_camera);
    panel(3);
}

// Shows the doctor alone, where the step of this name in Level_5 also shows the room's camera;
// here the arrival has already turned that camera on.
void Level_6::sitting_doctor1() {
    show(sitting_Doctor1);
}
