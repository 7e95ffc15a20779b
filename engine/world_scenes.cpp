// Scene loads and the removals that go before them.
#include "world.h"

#include <algorithm>
#include <functional>

namespace rt {

// Both overloads only note the scene in pending_load_; apply_pending_load does the work. A later
// valid request replaces an earlier one, while a rejected one leaves it standing.
void World::request_load(int build_index) {
    if (build_index < 0 || build_index >= scenes_.count()) {
        diagnose("no scene at build index " + std::to_string(build_index) +
                 "; the load is ignored");
        return;
    }
    pending_load_ = build_index;
}

void World::request_load(std::string_view scene_name) {
    int index = scenes_.index_of(scene_name);
    if (index < 0) {
        diagnose("no scene named '" + std::string(scene_name) +
                 "' in the build; the load is ignored");
        return;
    }
    pending_load_ = index;
}

// An index that request_load rejects does not stop the second call: a load already pending is then
// carried out instead.
void World::load_now(int build_index) {
    request_load(build_index);
    apply_pending_load();
}

void World::apply_pending_load() {
    // Loops because a creation step can request another load. The field is reset before the work
    // starts, so such a request is kept for the next pass.
    while (pending_load_ >= 0) {
        int index = pending_load_;
        pending_load_ = -1;
        std::vector<ObjectId> roots;
        for (ObjectId id : order_) {
            const Object* o = obj(id);
            if (o && !alive(o->parent) && !o->survives) roots.push_back(id);
        }
        for (ObjectId id : roots)
            remove_tree(id);
        steps_.erase_if([&](const Pending& p) { return get(p.target) == nullptr; });
        sequences_.erase_if([&](const Sequence& s) { return get(s.owner) == nullptr; });
        flush_removals();

        scene_index_ = index;
        scene_name_ = std::string(scenes_.name(index));
        // Taken after the flush, which compacts script_order_: with 3 surviving scripts this is 3,
        // and if the scene brings 5, the fresh ones are 3 to 7. They are copied out because a
        // creation step may attach scripts and grow script_order_.
        size_t first_new = script_order_.size();
        scenes_.instantiate(index, *this);
        emit({.ev = Ev::load, .name = scene_name_, .value = index});
        std::vector<ScriptId> fresh(script_order_.begin() + static_cast<long>(first_new),
                                    script_order_.end());
        create_steps(fresh);
        flush_removals();
    }
}

// Order matters: forget_removed reads removed scripts through raw pointers, so it precedes
// graveyard_.clear(), and slots become reusable only after the orders and indexes have let go of
// them.
void World::flush_removals() {
    if (order_dirty_) forget_removed();
    graveyard_.clear();
    for (uint32_t slot : dead_objects_) {
        objects_[slot].obj = Object{};
        free_objects_.push_back(slot);
    }
    dead_objects_.clear();
    free_scripts_.insert(free_scripts_.end(), dead_scripts_.begin(), dead_scripts_.end());
    dead_scripts_.clear();
}

// Takes removed objects and scripts out of the orders and indexes, while the removed
// scripts can still be read.
void World::forget_removed() {
    order_dirty_ = false;
    auto dead = [&](ObjectId id) { return !alive(id); };
    std::erase_if(order_, dead);
    std::erase_if(cameras_, dead);
    std::erase_if(modals_, dead);
    index_names();
    auto dead_script = [&](ScriptId id) { return get(id) == nullptr; };
    std::erase_if(script_order_, dead_script);
    auto removed = [](const Script* s) { return s->removed_; };
    std::erase_if(owed_first_run_, removed);
    std::erase_if(frame_steppers_, removed);
    std::erase_if(gui_drawers_, removed);
    for (ClassEntry& e : class_entries_) {
        if (!e.dirty) continue;
        e.dirty = false;
        std::erase_if(e.instances, dead_script);
        e.on_active.clear();
        e.on_active.grow(e.instances.size());
        // Erasing shifts later instances, so class_pos and the on_active bits are rebuilt: when
        // the middle of three goes, the last moves from position 2 to 1.
        for (size_t i = 0; i < e.instances.size(); ++i) {
            ScriptSlot& slot = scripts_[e.instances[i].slot];
            slot.class_pos = static_cast<uint32_t>(i);
            e.on_active.set(i, slot.script->object_active_);
        }
    }
}

} // namespace rt
