#pragma once

#include "characters/clip_controller.h"

// The doctor's animation controller. The scene's movement controls call `move` and
// `idle` when the player starts and stops walking; the walking sound follows.
class CharacterAnimation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    static void reset_statics() { walk_bool = false; }

    // Whether the doctor walks, for the whole program (level 9 reads it).
    static inline bool walk_bool = false;

    rt::ObjectId oop; // the walking sound

    void on_first_run() override;

    void move();
    void idle();
    void sitting_Player();
    void writing() { fade_to("Writing"); }
    void Sitting_Talking() { fade_to("Doctor_Sitting_Talking"); }
    void Stand_Talking() { fade_to("Standing_Talking"); }
    void Check_Report() { fade_to("Checking_Reports"); }

  private:
    rt::ObjectId& anim_field() override { return anim; }
    rt::ObjectId anim;
};
