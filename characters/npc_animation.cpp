/*
 * Describes each non-player animation controller to the runtime: its name, the operations that can
 * be called by name, and the one field that holds its clip player. Each class has an operation
 * table at the top and a descriptor further down, which adds the field's table and passes both
 * through describe. A named operation then leads to a method in the header, which fades to a clip
 * through the shared base. Adding an operation takes a method there and an entry in its class's
 * table here.
 */
#include "characters/npc_animation.h"

namespace {

// The controllers fill no field from the scene: their one field is found at the first run.
// Scenarios read that field through the class's state table.
template <class T>
rt::ScriptClass describe(const char* name, std::span<const rt::OpDesc> ops,
                         std::span<const rt::StateDesc> state) {
    // The empty braces stand for the scene fields, and nullptr takes the place where a class with
    // static data would pass its reset function. The spans point at arrays of static storage, so
    // they stay valid after this call returns.
    return rt::make_script_class<T>(name, {}, ops, nullptr, {}, state);
}

// The same operation name can appear in several tables and lead to different clips: idle fades a
// nurse to idle_nurse but a maid to idle.
constexpr rt::OpDesc nurse_ops[] = {
    rt::op<&Nurse_Animation::talking>("talking"),
    rt::op<&Nurse_Animation::idle>("idle"),
    rt::op<&Nurse_Animation::sitting>("sitting"),
};

constexpr rt::OpDesc maid_ops[] = {
    rt::op<&Maid_Animation::talking>("talking"),
    rt::op<&Maid_Animation::idle>("idle"),
    rt::op<&Maid_Animation::sitting>("sitting"),
    rt::op<&Maid_Animation::Standing_Talking>("Standing_Talking"),
};

// The quoted string is separate from the method's name. Renaming a method in C++ leaves the string
// as it was, and callers by name depend on the string, including the spelling Sitting_Disbelifee.
constexpr rt::OpDesc patient_ops[] = {
    rt::op<&Patient_Animation::idle>("idle"),
    rt::op<&Patient_Animation::sitting>("sitting"),
    rt::op<&Patient_Animation::sitting_talking>("sitting_talking"),
    rt::op<&Patient_Animation::walking>("walking"),
    rt::op<&Patient_Animation::Sitting_Disbelifee>("Sitting_Disbelifee"),
};

// One operation fewer than the table above: this class has no Sitting_Disbelifee.
constexpr rt::OpDesc patient_9_ops[] = {
    rt::op<&Patient_Animation_Level_9::idle>("idle"),
    rt::op<&Patient_Animation_Level_9::sitting>("sitting"),
    rt::op<&Patient_Animation_Level_9::sitting_talking>("sitting_talking"),
    rt::op<&Patient_Animation_Level_9::walking>("walking"),
};

constexpr rt::OpDesc person_ops[] = {
    rt::op<&Person_Animation::idle>("idle"),
    rt::op<&Person_Animation::sitting>("sitting"),
    rt::op<&Person_Animation::walking>("walking"),
    rt::op<&Person_Animation::Standing_Talking>("Standing_Talking"),
};

constexpr rt::OpDesc player_ops[] = {
    rt::op<&Player_Animation::sitting>("sitting"),
    rt::op<&Player_Animation::sitting_Disbelife>("sitting_Disbelife"),
    rt::op<&Player_Animation::sitting_disapproval>("sitting_disapproval"),
};

constexpr rt::OpDesc shopkeeper_ops[] = {
    rt::op<&Shopekeeper_Animation::idle>("idle"),
    rt::op<&Shopekeeper_Animation::Talk>("Talk"),
};

// The WN suffix is part of the operation names, so a plain idle is not an operation of this class.
constexpr rt::OpDesc ward_nurse_ops[] = {
    rt::op<&Ward_Nurse_Animation::Walk_WN>("Walk_WN"),
    rt::op<&Ward_Nurse_Animation::Idle_WN>("Idle_WN"),
    rt::op<&Ward_Nurse_Animation::Sit_WN>("Sit_WN"),
    rt::op<&Ward_Nurse_Animation::Stand_Talk_WN>("Stand_Talk_WN"),
};

constexpr rt::OpDesc doctor2_ops[] = {
    rt::op<&Doctor2_Animation::sitting_Doc>("sitting_Doc"),
    rt::op<&Doctor2_Animation::Sitting_Talking_Doc>("Sitting_Talking_Doc"),
};

// Belongs to Doctor2_animation, with a small a; the table before it belongs to Doctor2_Animation.
constexpr rt::OpDesc doctor2_lower_ops[] = {
    rt::op<&Doctor2_animation::meeting>("meeting"),
};

} // namespace

// Both statics are built on the first call, the state table before the class that uses it, and
// later calls return the same object. The other descriptors below work the same way.
const rt::ScriptClass& Nurse_Animation::descriptor() {
    // The field is private, so its table has to sit in a member function and not beside the
    // operation tables.
    static const rt::StateDesc state[] = {rt::state<&Nurse_Animation::anim_nurse>("anim_nurse")};
    static const rt::ScriptClass cls =
        describe<Nurse_Animation>("Nurse_Animation", nurse_ops, state);
    return cls;
}

const rt::ScriptClass& Maid_Animation::descriptor() {
    static const rt::StateDesc state[] = {rt::state<&Maid_Animation::anim_Maid>("anim_Maid")};
    static const rt::ScriptClass cls = describe<Maid_Animation>("Maid_Animation", maid_ops, state);
    return cls;
}

const rt::ScriptClass& Patient_Animation::descriptor() {
    static const rt::StateDesc state[] = {
        rt::state<&Patient_Animation::anim_Patient>("anim_Patient")};
    static const rt::ScriptClass cls =
        describe<Patient_Animation>("Patient_Animation", patient_ops, state);
    return cls;
}

const rt::ScriptClass& Patient_Animation_Level_9::descriptor() {
    // The string is the name under which the field is read from outside, so it should change
    // together with its readers.
    static const rt::StateDesc state[] = {
        rt::state<&Patient_Animation_Level_9::anim_Patient_9>("anim_Patient_9")};
    static const rt::ScriptClass cls =
        describe<Patient_Animation_Level_9>("Patient_Animation_Level_9", patient_9_ops, state);
    return cls;
}

const rt::ScriptClass& Person_Animation::descriptor() {
    static const rt::StateDesc state[] = {rt::state<&Person_Animation::anim_Person>("anim_Person")};
    static const rt::ScriptClass cls =
        describe<Person_Animation>("Person_Animation", person_ops, state);
    return cls;
}

const rt::ScriptClass& Player_Animation::descriptor() {
    static const rt::StateDesc state[] = {rt::state<&Player_Animation::anim_player>("anim_player")};
    // The template argument, the name string and the operation table must all belong to one class.
    // The tables share one type, so the compiler would accept another class's table here.
    static const rt::ScriptClass cls =
        describe<Player_Animation>("Player_Animation", player_ops, state);
    return cls;
}

const rt::ScriptClass& Shopekeeper_Animation::descriptor() {
    static const rt::StateDesc state[] = {
        rt::state<&Shopekeeper_Animation::anim_Shopkeeper>("anim_Shopkeeper")};
    static const rt::ScriptClass cls =
        describe<Shopekeeper_Animation>("Shopekeeper_Animation", shopkeeper_ops, state);
    return cls;
}

const rt::ScriptClass& Ward_Nurse_Animation::descriptor() {
    static const rt::StateDesc state[] = {
        rt::state<&Ward_Nurse_Animation::anim_Ward_Nurse>("anim_Ward_Nurse")};
    static const rt::ScriptClass cls =
        describe<Ward_Nurse_Animation>("Ward_Nurse_Animation", ward_nurse_ops, state);
    return cls;
}

const rt::ScriptClass& Doctor2_Animation::descriptor() {
    static const rt::StateDesc state[] = {rt::state<&Doctor2_Animation::anim_Doc>("anim_Doc")};
    static const rt::ScriptClass cls =
        describe<Doctor2_Animation>("Doctor2_Animation", doctor2_ops, state);
    return cls;
}

const rt::ScriptClass& Doctor2_animation::descriptor() {
    // The field is anim_doctor here and anim_Doc in the class above, so a reader of the state
    // table needs the right name for each.
    static const rt::StateDesc state[] = {
        rt::state<&Doctor2_animation::anim_doctor>("anim_doctor")};
    // This name differs from the previous class's only in the case of one letter, so it has to be
    // written exactly.
    static const rt::ScriptClass cls =
        describe<Doctor2_animation>("Doctor2_animation", doctor2_lower_ops, state);
    return cls;
}
