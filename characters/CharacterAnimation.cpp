/*
 * Turns calls on the doctor into clip fades and keeps the walking sound and the shared walk_bool
 * in step with them: move turns both on, idle turns both off. The tables above descriptor name
 * what can be set and called from outside, and descriptor joins them with reset_statics into one
 * class description.
 */
#include "characters/CharacterAnimation.h"

namespace {

constexpr rt::FieldDesc fields[] = {
    rt::field<&CharacterAnimation::oop, rt::FieldKind::audio_source>("oop", rt::Need::optional),
};

constexpr rt::OpDesc ops[] = {
    rt::op<&CharacterAnimation::move>("move"),
    rt::op<&CharacterAnimation::idle>("idle"),
    rt::op<&CharacterAnimation::sitting_Player>("sitting_Player"),
    rt::op<&CharacterAnimation::writing>("writing"),
    rt::op<&CharacterAnimation::Sitting_Talking>("Sitting_Talking"),
    rt::op<&CharacterAnimation::Stand_Talking>("Stand_Talking"),
    rt::op<&CharacterAnimation::Check_Report>("Check_Report"),
};

} // namespace

const rt::ScriptClass& CharacterAnimation::descriptor() {
    // Kept inside a member function because anim is private and the tables at the top could not
    // name it.
    static const rt::StateDesc state[] = {
        rt::state<&CharacterAnimation::anim>("anim"),
        rt::state<&CharacterAnimation::walk_bool>("walk_bool"),
    };
    static const rt::ScriptClass cls = rt::make_script_class<CharacterAnimation>(
        "CharacterAnimation", fields, ops, &CharacterAnimation::reset_statics, {}, state);
    return cls;
}

void CharacterAnimation::on_first_run() {
    world().set_audio_enabled(oop, false);
    // This override replaces the base's first run, so it must do the lookup itself; otherwise
    // every fade would search for the clip player again.
    look_up();
    // A new scene's doctor stands, whatever the last scene's doctor was doing.
    walk_bool = false;
}

void CharacterAnimation::move() {
    fade_to("walk");
    walk_bool = true;
    world().set_audio_enabled(oop, true);
}

void CharacterAnimation::idle() {
    fade_to("idle");
    walk_bool = false;
    world().set_audio_enabled(oop, false);
}

void CharacterAnimation::sitting_Player() {
    fade_to("sitting");
    world().set_audio_enabled(oop, false);
}
