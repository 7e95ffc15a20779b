#pragma once

// What every level script shares: the stage counter and its stage table, distance
// fields, route markers, delayed steps by name, camera cuts, controller lookups,
// patrol control, panel requests and the next level. A level file then holds only
// its own fields, stages and steps.

#include "characters/CharacterAnimation.h"
#include "characters/PatrolBehavior.h"
#include "characters/npc_animation.h"
#include "engine/world.h"
#include "shell/GamePlay.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

// After a stage's action list: end the frame's work, or go straight on with the
// (new) stage's branch in the same frame, with this frame's positions.
enum class Flow { end_frame, same_frame };

template <class Level> class LevelScript : public rt::Script {
  public:
    int32_t on_of = 0;

    struct Stage {
        int32_t number;
        Flow (Level::*run)();
    };

    void on_first_run() override {
        on_of = Level::first_stage;
        self().on_start();
    }

    // Stage-independent work first, then the branch of the current stage, as often
    // as its advances continue in the same frame.
    void on_frame() override {
        self().every_frame();
        for (int falls = 0; falls < max_falls; ++falls) {
            const Stage* stage = find_stage(on_of);
            if (!stage || (self().*stage->run)() == Flow::end_frame) return;
        }
    }

    // Steps that recur across levels with the same action. A level has only those it
    // lists in its step table, and defines its own where its action differs.
    void Empty_Screen() { panel(5); }
    void Bell_Button() { panel(6); }
    void on_click_Bell() { panel(8); }
    void Text_Discription_Bell() { panel(7); }
    void Hand_Button() { panel(7); }
    void play_Screen() { panel(1); }
    void Next_levelonclick() { next_level(); }
    void Next_levelonclick_level() { next_level(); }
    void sitting_doctor() { tell(&CharacterAnimation::sitting_Player); }
    void Sitting_Talking_Doctor() { tell(&CharacterAnimation::Sitting_Talking); }
    void Sitting_Talking_Patient() { tell(&Patient_Animation::Sitting_Disbelifee); }
    void patient_sit_talking() { tell(&Patient_Animation::sitting_talking); }
    void patient_sitting() { tell(&Patient_Animation::sitting); }
    void male_doctor_talk() { tell(&Doctor2_animation::meeting); }
    void Talk_WN() { tell(&Ward_Nurse_Animation::Stand_Talk_WN); }
    void Stop_Patrol() {
        patrol_in_scene(false);
        tell(&Person_Animation::idle);
    }
    void Idlee_WN() { tell(&Ward_Nurse_Animation::Idle_WN); }

  protected:
    // Hooks a level may hide with its own.
    void on_start() {}
    void every_frame() {}

    // ---- advancing
    Flow continue_at(int32_t stage) {
        on_of = stage;
        return Flow::same_frame;
    }
    Flow end_at(int32_t stage) {
        on_of = stage;
        return Flow::end_frame;
    }
    static Flow stay() { return Flow::end_frame; }

    // ---- distances: the straight-line distance between two objects' world positions. An
    // object that no longer exists is out of reach (infinitely far), never near, and
    // `unmeasured` tells so to the checks that wait for someone to go away.
    float measure(float& field, rt::ObjectId a, rt::ObjectId b) {
        field = world().alive(a) && world().alive(b)
                    ? rt::distance(world().position(a), world().position(b))
                    : std::numeric_limits<float>::infinity();
        return field;
    }
    static bool unmeasured(float distance) { return std::isinf(distance); }
    // A route marker goes once the player comes within reach; nothing shows it again.
    void hide_marker(rt::ObjectId marker, float distance, float reach) {
        if (distance <= reach) world().set_active(marker, false);
    }

    // ---- showing and hiding, in the order given (a camera cut is a group of these)
    template <class... O> void show(O... objects) { (world().set_active(objects, true), ...); }
    template <class... O> void hide(O... objects) { (world().set_active(objects, false), ...); }

    // ---- the timetable
    void after(const char* step, float seconds) { world().schedule(*this, step, seconds); }
    // A step of the timetable run at once, by its name as a delayed one runs.
    void run_now(const char* step) { world().call(*this, step); }

    // ---- the level controller: panel request N
    void panel(int value) {
        if (GamePlay* controller = world().template find_first<GamePlay>())
            controller->onclick_level_items(value);
        else
            missing("GamePlay");
    }

    // ---- controllers: the one active instance in the scene, looked up afresh
    template <class Controller> void tell(void (Controller::*operation)()) {
        if (Controller* c = world().template find_first<Controller>())
            (c->*operation)();
        else
            missing(Controller::descriptor().name);
    }
    // ... or the one on a named object.
    template <class Controller> void tell_on(rt::ObjectId object, void (Controller::*operation)()) {
        if (Controller* c = world().template script_on<Controller>(object))
            (c->*operation)();
        else
            missing(Controller::descriptor().name, object);
    }

    // ---- patrols: freeze or resume the patrol on an object, or the one in the scene
    void patrol_on(rt::ObjectId character, bool walking) {
        if (PatrolBehavior* p = world().template script_on<PatrolBehavior>(character))
            world().set_enabled(*p, walking);
        else
            missing("PatrolBehavior", character);
    }
    void patrol_in_scene(bool walking) {
        if (PatrolBehavior* p = world().template find_first<PatrolBehavior>())
            world().set_enabled(*p, walking);
        else
            missing("PatrolBehavior");
    }

    // ---- the scene after this one in the build
    void next_level() { world().request_load(world().active_scene_index() + 1); }

  private:
    // A stage falling through into itself must not hang the frame.
    static constexpr int max_falls = 16;

    Level& self() { return static_cast<Level&>(*this); }

    const Stage* find_stage(int32_t number) const {
        for (const Stage& s : Level::stages())
            if (s.number == number) return &s;
        return nullptr;
    }

    // The scene lacks what a step looks up; the step does nothing (tools report it).
    void missing(const char* what, rt::ObjectId on = {}) {
        std::string line = std::string(script_class().name) + " found no active " + what;
        if (on) line += " on '" + std::string(world().name(on)) + "'";
        world().diagnose(line);
    }
};
