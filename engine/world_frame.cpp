// The frame, in its one order, and what hosts do between frames.
#include "world.h"

#include <algorithm>

namespace rt {

// The frame order, for a frame time dt:
//   1. the clock advances by dt;
//   2. first-run steps of scripts that are enabled on active objects and have not run yet;
//   3. frame steps of every such script, in scene order;
//   4. delayed steps that are due, by due time and then in scheduling order (delay 0
//      scheduled during step 3 runs here, in this frame);
//   5. timed sequences that are due, in the same order;
//   6. pending ad-service events;
//   7. cameras that follow someone take their places behind them;
//   8. GUI passes (as many as the device makes in a frame);
//   9. removals, then a requested scene load.
// Once a load is requested nothing of the old scene runs; only objects kept across
// loads go on.
void World::step(float dt) {
    dt_ = dt;
    now_ += static_cast<double>(dt);
    frame_ += 1;
    run_first_runs();
    run_frame_steps();
    run_due_steps();
    run_due_sequences();
    ads_.deliver_due(now_);
    follow_.apply(*this);
    run_gui_passes(gui_.passes_per_frame);
    flush_removals();
    apply_pending_load();
}

// Each walk visits only the scripts it may call, in scene order, and reads whether one
// runs from the script itself. Scripts that callbacks add come next frame.
void World::run_first_runs() {
    size_t n = owed_first_run_.size();
    bool ran = false;
    for (size_t i = 0; i < n; ++i) {
        Script* s = owed_first_run_[i];
        if (s->removed_ || s->first_run_done_ || !may_run(*s)) continue;
        s->first_run_done_ = true;
        ran = true;
        s->on_first_run();
    }
    if (ran) std::erase_if(owed_first_run_, [](const Script* s) { return s->first_run_done_; });
}

void World::run_frame_steps() {
    size_t n = frame_steppers_.size();
    for (size_t i = 0; i < n; ++i) {
        Script* s = frame_steppers_[i];
        if (!s->removed_ && s->first_run_done_ && may_run(*s)) s->on_frame();
    }
}

void World::run_gui_passes(int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        gui_.draws.clear();
        size_t n = gui_drawers_.size();
        for (size_t i = 0; i < n; ++i) {
            Script* s = gui_drawers_[i];
            if (s->removed_ || !s->first_run_done_ || !may_run(*s)) continue;
            // The depth a script sets in its pass is the depth of all it drew.
            size_t first_draw = gui_.draws.size();
            gui_.depth = 0;
            s->on_gui();
            for (size_t d = first_draw; d < gui_.draws.size(); ++d)
                gui_.draws[d].depth = gui_.depth;
        }
    }
}

std::optional<std::string> World::press(ObjectId id) {
    return press_in_turn({&id, 1});
}

std::optional<std::string> World::press_in_turn(std::span<const ObjectId> buttons,
                                                size_t* stopped_at) {
    std::optional<std::string> error;
    size_t i = 0;
    for (; i < buttons.size() && !error; ++i)
        error = press_one(buttons[i]);
    if (error && stopped_at) *stopped_at = i - 1;
    after_host_input();
    return error;
}

// The press's bindings, then the GUI passes its input event brings, each moving on by the
// last frame's time.
std::optional<std::string> World::press_one(ObjectId id) {
    if (!alive(id)) return std::string("the button no longer exists");
    UiButton* b = button(id);
    if (!b) return "'" + std::string(name(id)) + "' is not a button";
    if (!active(id)) return "'" + std::string(name(id)) + "' is not shown";
    if (!b->selectable) return "'" + std::string(name(id)) + "' is not selectable";
    std::vector<ButtonBinding> bindings = b->bindings;
    for (const ButtonBinding& binding : bindings) {
        Script* target = binding.target ? nullptr : find_first(*binding.script);
        for (ScriptId sid : scripts_of(binding.target)) {
            Script* s = get(sid);
            if (s && (binding.script ? s->class_ == binding.script
                                     : s->class_->find_op(binding.op->name) != nullptr)) {
                target = s;
                break;
            }
        }
        if (!target) continue; // its object went with a removal or a load
        if (pending_load_ >= 0 && !kept_across_loads(target->object_)) continue;
        emit({.ev = Ev::step, .component = target->class_->name, .name = binding.op->name});
        binding.op->call(*target, binding.arg);
    }
    run_gui_passes(gui_.passes_per_input);
    return std::nullopt;
}

bool World::host_call(Script& script, std::string_view op, int arg) {
    bool ok = call(script, op, arg);
    after_host_input();
    return ok;
}

void World::host_set_active(ObjectId id, bool on) {
    set_active(id, on);
    after_host_input();
}

void World::host_set_enabled(Script& script, bool on) {
    set_enabled(script, on);
    after_host_input();
}

void World::host_remove(ObjectId id) {
    remove(id);
    after_host_input();
}

void World::after_host_input() {
    flush_removals();
    apply_pending_load();
}

} // namespace rt
