// The world's setup and its services: preferences, the logs, quitting, the trace.
#include "world.h"

namespace rt {

// The preferences, ad service and scene source are held by reference, and the classes by pointer,
// so all of them must outlive the world.
World::World(const WorldSetup& setup)
    : classes_(setup.classes.begin(), setup.classes.end()), prefs_(setup.prefs), ads_(setup.ads),
      scenes_(setup.scenes), random_(setup.seed) {
    for (const ScriptClass* cls : classes_) {
        // The index is taken before the push, so it is the place the new entry is about to get.
        index_class(static_cast<uint32_t>(class_entries_.size()));
        class_entries_.push_back({cls, {}});
        class_entries_.back().instances.reserve(16);
        if (cls->reset_statics) cls->reset_statics();
    }
    objects_.reserve(256);
    order_.reserve(256);
    scripts_.reserve(128);
    script_order_.reserve(128);
    owed_first_run_.reserve(128);
    frame_steppers_.reserve(128);
    gui_drawers_.reserve(32);
    cameras_.reserve(16);
    steps_.reserve(256);
    sequences_.reserve(64);
    due_steps_.reserve(64);
    due_sequences_.reserve(16);
    gui_.draws.reserve(16);
}

World::~World() = default;

void World::set_device(const Device& d) {
    device_ = d;
    gui_.screen_width = d.screen_width;
    gui_.screen_height = d.screen_height;
    gui_.passes_per_frame = d.gui_passes;
    gui_.passes_per_input = d.input_gui_passes;
}

void World::set_pref(std::string_view key, int32_t value) {
    bool stored = prefs_.set(key, value);
    if (!stored) diagnose("the preference '" + std::string(key) + "' could not be stored");
    // A failed write is traced too, with `on` false.
    emit({.ev = Ev::pref, .name = key, .value = value, .on = stored});
}

void World::log(std::string_view line) {
    // Only the latest line is compared: A, A, B, A is kept as A twice, B, then A again. The trace
    // still gets an event for every call.
    if (!log_.empty() && log_.back().text == line)
        log_.back().times += 1;
    else {
        if (log_.size() == log_window) log_.pop_front();
        log_.push_back({std::string(line), 1});
    }
    emit({.ev = Ev::log, .text = line});
}

void World::diagnose(std::string_view line) {
    if (diagnostics_.empty() || diagnostics_.back() != line) diagnostics_.emplace_back(line);
}

void World::quit() {
    // Repeated requests leave a single quit event in the trace.
    if (quit_) return;
    quit_ = true;
    emit({.ev = Ev::quit});
}

TraceStamp World::stamp() const {
    // The scene is a view into scene_name_, so a sink that keeps stamps past a change of scene
    // must copy the text.
    return {now_, frame_, scene_name_};
}

void World::emit(const TraceEvent& event) const {
    if (trace_.on()) trace_.emit(stamp(), event);
}

} // namespace rt
