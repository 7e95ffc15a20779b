/*
 * Gives each kind of non-player character its own set of named poses over the shared
 * ClipController. An operation passes a clip name to fade_to, which gets the clip player through
 * anim_field and starts the cross-fade. The classes keep no record of the current pose, so
 * operations may be called in any order and the latest call decides the fade. They differ in their
 * clip names and in the field that stores the clip player.
 */
#pragma once

#include "characters/clip_controller.h"

// The animation controllers of the non-player characters: each operation cross-fades the
// character to one fixed clip.

class Nurse_Animation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void talking() { fade_to("talking_nurse"); }
    void idle() { fade_to("idle_nurse"); }
    void sitting() { fade_to("sitting_idle"); }

  private:
    // Returns a reference because the base writes the clip player it finds through it, as well as
    // reading it back. The base declares it pure virtual, so a new controller must supply its own.
    rt::ObjectId& anim_field() override { return anim_nurse; }
    // Filled by the base's lookup, at the first run or by an earlier operation call.
    rt::ObjectId anim_nurse;
};

class Maid_Animation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void talking() { fade_to("talking_Maid"); }
    // Clip names are plain text that the compiler cannot check, and they follow no common pattern:
    // the maid's idle clip has no suffix, while her sitting clip has one.
    void idle() { fade_to("idle"); }
    void sitting() { fade_to("sitting_Maid"); }
    void Standing_Talking() { fade_to("Standing_Talk"); }

  private:
    rt::ObjectId& anim_field() override { return anim_Maid; }
    rt::ObjectId anim_Maid;
};

class Patient_Animation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void idle() { fade_to("Idle_Patient"); }
    void sitting() { fade_to("Sitting_Patient"); }
    void sitting_talking() { fade_to("Sitting_Talking"); }
    void walking() { fade_to("Walking"); }
    void Sitting_Disbelifee() { fade_to("Sitting_Disbelife"); }

  private:
    rt::ObjectId& anim_field() override { return anim_Patient; }
    rt::ObjectId anim_Patient;
};

// Kept apart from Patient_Animation because some clip names differ: idle is Idle here and
// Idle_Patient there, though both use Walking and Sitting_Talking.
class Patient_Animation_Level_9 final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void idle() { fade_to("Idle"); }
    void sitting() { fade_to("Sitting"); }
    void sitting_talking() { fade_to("Sitting_Talking"); }
    void walking() { fade_to("Walking"); }

  private:
    rt::ObjectId& anim_field() override { return anim_Patient_9; }
    rt::ObjectId anim_Patient_9;
};

class Person_Animation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void idle() { fade_to("idle"); }
    // Upper and lower case vary even within one class, as with idle and Sitting here, so copy the
    // names exactly.
    void sitting() { fade_to("Sitting"); }
    void walking() { fade_to("Walking"); }
    void Standing_Talking() { fade_to("Standing_Talk"); }

  private:
    rt::ObjectId& anim_field() override { return anim_Person; }
    rt::ObjectId anim_Person;
};

class Player_Animation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void sitting() { fade_to("sitting"); }
    void sitting_Disbelife() { fade_to("idle_nurse"); }
    void sitting_disapproval() { fade_to("sitting_idle"); }

  private:
    rt::ObjectId& anim_field() override { return anim_player; }
    rt::ObjectId anim_player;
};

class Shopekeeper_Animation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void idle() { fade_to("Idle"); }
    void Talk() { fade_to("Talking"); }

  private:
    rt::ObjectId& anim_field() override { return anim_Shopkeeper; }
    rt::ObjectId anim_Shopkeeper;
};

class Ward_Nurse_Animation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void Walk_WN() { fade_to("Walking_Real"); }
    void Idle_WN() { fade_to("Idle_Real"); }
    void Sit_WN() { fade_to("Sitting_Real"); }
    // The clip ends in a small real, unlike the three above.
    void Stand_Talk_WN() { fade_to("Stand_Talking_real"); }

  private:
    rt::ObjectId& anim_field() override { return anim_Ward_Nurse; }
    rt::ObjectId anim_Ward_Nurse;
};

class Doctor2_Animation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void sitting_Doc() { fade_to("Sitting_Male"); }
    // The same clip that Doctor2_animation::meeting uses, reached under another operation name.
    void Sitting_Talking_Doc() { fade_to("Meeting_Male"); }

  private:
    rt::ObjectId& anim_field() override { return anim_Doc; }
    rt::ObjectId anim_Doc;
};

// A class of its own beside Doctor2_Animation; the scenes use both names.
class Doctor2_animation final : public ClipController {
  public:
    static const rt::ScriptClass& descriptor();
    void meeting() { fade_to("Meeting_Male"); }

  private:
    // Each class holds its own field, so the two doctor controllers share no clip player even when
    // their clips match.
    rt::ObjectId& anim_field() override { return anim_doctor; }
    rt::ObjectId anim_doctor;
};
