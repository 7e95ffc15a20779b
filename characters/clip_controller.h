#pragma once

#include "engine/world.h"

#include <string_view>

// What every character's animation controller shares: the character's clip player,
// looked up once, and a cross-fade to one of its clips by name.
class ClipController : public rt::Script {
  public:
    static constexpr float default_fade = 0.3f;

    void on_first_run() override { look_up(); }

  protected:
    ClipController() = default;
    // A copy of a character looks up its own clip player, not the original's.
    ClipController(const ClipController& other) : rt::Script(other) {}

    // A level step may call the controller of a character that it has only just shown,
    // before its first run: such a call looks the clip player up for itself.
    rt::ObjectId clip_player() {
        if (!looked_up_) anim_field() = world().find_clip_player(object());
        return anim_field();
    }
    // The first run stores the clip player for good.
    void look_up() {
        anim_field() = world().find_clip_player(object());
        looked_up_ = true;
    }

    void fade_to(std::string_view clip) { world().cross_fade(clip_player(), clip, default_fade); }

  private:
    // The controller's own field that holds the clip player.
    virtual rt::ObjectId& anim_field() = 0;

    bool looked_up_ = false;
};
