/*
 * Ends the level once the player is within 1.0 of one place, hiding two markers on the way.
 * every_frame takes the distances and the single stage acts on them, so the measuring has to come
 * first in a frame. On arrival the stage swaps figures and cameras and queues two steps, of which
 * Clear_Screen sets the closing view.
 */
#include "levels/Level_10.h"

namespace {

using L = Level_10;
// Given to fields whose stored value this class does not rely on, such as the distances it
// measures before reading.
constexpr rt::Need unread = rt::Need::optional;

const rt::FieldDesc fields[] = {
    rt::field<&L::Player>("Player"),
    rt::field<&L::place_1>("place_1"),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::point1>("point1"),
    rt::field<&L::point2>("point2"),
    rt::field<&L::Office_Camera>("Office_Camera"),
    rt::field<&L::place>("place"),
    rt::field<&L::teaching_Camera>("teaching_Camera"),
    rt::field<&L::Sitting_Doctor>("Sitting_Doctor"),
    rt::field<&L::Player_1_Distance>("Player_1_Distance", unread),
    rt::field<&L::Player_1_Distance1>("Player_1_Distance1", unread),
    rt::field<&L::Player_1_Distance2>("Player_1_Distance2", unread),
    rt::field<&L::Distance_Player1>("Distance_Player1", unread),
    rt::field<&L::Distance_Player2>("Distance_Player2", unread),
    rt::field<&L::Player_1_Distance3>("Player_1_Distance3", unread),
    rt::field<&L::Distance_Person>("Distance_Person", unread),
    rt::field<&L::Distance_place>("Distance_place", unread),
    rt::field<&L::on_of>("on_of", unread),
    rt::field<&L::Timer>("Timer", unread),
    rt::field<&L::TimerBar, rt::FieldKind::ui_text>("TimerBar", unread),
    rt::field<&L::time_bool_player>("time_bool_player", unread),
};

const rt::OpDesc steps[] = {
    rt::op<&L::Empty_Screen>("Empty_Screen"),
    rt::op<&L::Clear_Screen>("Clear_Screen"),
};

} // namespace

const rt::ScriptClass& Level_10::descriptor() {
    // Sits inside the method because minutes and seconds are private; the tables above name public
    // members only.
    static const rt::StateDesc state[] = {
        rt::state<&Level_10::minutes>("minutes"),
        rt::state<&Level_10::seconds>("seconds"),
    };
    static const rt::ScriptClass cls =
        rt::make_script_class<Level_10>("Level_10", fields, steps, nullptr, {}, state);
    return cls;
}

std::span<const Level_10::Stage> Level_10::stages() {
    static constexpr Stage table[] = {
        {10, &L::walk_to_teaching_place},
        // 11: only the measurements run; the two pending steps end the level
    };
    return table;
}

void Level_10::on_start() {
    time_bool_player = false;
}

// Measured in every stage, the arrival frame and after.
void Level_10::every_frame() {
    // Distance_place starts at 0, which the stage would take as arrival, since only values above
    // 1.0 make it stay.
    measure(Distance_place, place, Player);
    measure(Player_1_Distance, point1, Player);
    measure(Player_1_Distance1, point2, Player);
}

Flow Level_10::walk_to_teaching_place() {
    // The markers are not conditions: the player may reach place without passing either.
    hide_marker(point1, Player_1_Distance, 1.0f);
    hide_marker(point2, Player_1_Distance1, 1.0f);
    if (Distance_place > 1.0f) return stay();
    hide(place);
    show(teaching_Camera, Sitting_Doctor);
    // Player is hidden because Sitting_Doctor takes his place in the view.
    hide(player_camera, Player, Office_Camera, Hospital_Camera);
    after("Empty_Screen", 2);
    after("Clear_Screen", 8);
    return end_at(11);
}

void Level_10::Clear_Screen() {
    show(Hospital_Camera);
    hide(player_camera, place_1, Office_Camera, teaching_Camera);
    panel(3);
}
