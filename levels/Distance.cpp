/*
 * Plays the reception level in two stages, each driven by one measured distance. A stage returns
 * stay() until the doctor is close enough, then switches cameras, queues its follow-up steps with
 * after() and names the next stage. The queued steps are given as strings that the steps table
 * also lists, so a renamed step has to change in both places.
 */
#include "levels/Distance.h"

#include "characters/npc_animation.h"

namespace {

using L = Distance;

const rt::FieldDesc fields[] = {
    rt::field<&L::Nurse>("Nurse", rt::Need::optional),
    rt::field<&L::player>("player"),
    rt::field<&L::place_1>("place_1"),
    rt::field<&L::place_2>("place_2"),
    rt::field<&L::Reception_Text>("Reception_Text", rt::Need::optional),
    rt::field<&L::OnList_Camera>("OnList_Camera"),
    rt::field<&L::Talking_Camera>("Talking_Camera"),
    rt::field<&L::player_camera>("player_camera"),
    rt::field<&L::Hospital_Camera>("Hospital_Camera"),
    rt::field<&L::nurse_chair1>("nurse_chair1"),
    rt::field<&L::nurse_chair>("nurse_chair"),
    rt::field<&L::Distances>("Distances", rt::Need::optional),
    rt::field<&L::Reception>("Reception", rt::Need::optional),
    rt::field<&L::on_of>("on_of", rt::Need::optional),
};

const rt::OpDesc steps[] = {
    rt::op<&L::Empty_Screen>("Empty_Screen"),
    rt::op<&L::Text_Welcome>("Text_Welcome"),
    rt::op<&L::Text_Discription>("Text_Discription"),
    rt::op<&L::Place2_on>("Place2_on"),
    rt::op<&L::H_Camera>("H_Camera"),
    rt::op<&L::Clear_Screen>("Clear_Screen"),
};

} // namespace

const rt::ScriptClass& Distance::descriptor() {
    static const rt::ScriptClass cls = rt::make_script_class<Distance>("Distance", fields, steps);
    return cls;
}

std::span<const Distance::Stage> Distance::stages() {
    // The table sits inside a member function because the stage methods it points to are private.
    static constexpr Stage table[] = {
        {1, &L::approach_desk}, {2, &L::walk_to_second_place},
        // 3: the pending steps carry the level to its completion
    };
    return table;
}

// Stage 1: the nurse sits until the doctor is within 4.0, stands idle until he is
// within 1.0, then welcomes him.
Flow Distance::approach_desk() {
    measure(Distances, place_1, player);
    show(nurse_chair1);
    hide(nurse_chair);
    // At exactly 4.0 she already stands, and at exactly 1.0 she is still idle; 0.9 starts the
    // welcome.
    if (Distances > 4.0f) {
        tell(&Nurse_Animation::sitting);
        return stay();
    }
    if (Distances >= 1.0f) {
        tell(&Nurse_Animation::idle);
        return stay();
    }
    tell(&Nurse_Animation::talking);
    hide(nurse_chair1);
    show(nurse_chair);
    show(Talking_Camera);
    hide(player_camera);
    hide(place_1);
    // This step and the next have delay 1 and both set a panel, so the welcome on panel 8 stays up
    // only if they run in the order queued here.
    after("Empty_Screen", 1);
    after("Text_Welcome", 1);
    after("Text_Discription", 10);
    after("Place2_on", 15);
    return continue_at(2);
}

// Stage 2: measured from the welcome on, while the second place is still hidden.
Flow Distance::walk_to_second_place() {
    measure(Reception, place_2, player);
    if (Reception > 1.0f) return stay();
    tell(&Nurse_Animation::idle);
    show(OnList_Camera);
    hide(Talking_Camera, player_camera, place_2);
    after("Empty_Screen", 0.8f);
    // The order of these two equal delays does not matter: H_Camera and Clear_Screen leave the
    // same cameras on and off, and only Clear_Screen sets a panel.
    after("H_Camera", 10);
    after("Clear_Screen", 10);
    return end_at(3);
}

void Distance::Empty_Screen() {
    panel(7);
}

void Distance::Text_Welcome() {
    panel(8);
}

void Distance::Text_Discription() {
    panel(9);
}

// Gives the view back to player_camera, which approach_desk hid for the talk, and brings up the
// place that stage 2 measures to.
void Distance::Place2_on() {
    show(place_2);
    show(player_camera);
    hide(Talking_Camera);
    panel(1);
}

void Distance::H_Camera() {
    show(Hospital_Camera);
    hide(OnList_Camera, Talking_Camera, player_camera);
}

void Distance::Clear_Screen() {
    hide(OnList_Camera, Talking_Camera, player_camera);
    show(Hospital_Camera);
    panel(3);
}
