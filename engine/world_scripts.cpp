// Scripts on objects, their lookups and their named operations.
#include "world.h"

#include <algorithm>

namespace rt {

namespace {
// Folds the descriptor's address into a table position. The mask works only when the table size is
// a power of two, as index_class keeps it.
size_t class_hash(const ScriptClass& cls, size_t mask) {
    return (reinterpret_cast<uintptr_t>(&cls) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
}
} // namespace

// Walks from the hashed position to the class or to a 0, which marks an empty place; held values
// are index + 1 so that index 0 differs from empty. Not found is reported as classes_.size(). The
// walk ends because index_class keeps at least half the table free.
uint32_t World::entry_index(const ScriptClass& cls) const {
    if (class_hash_.empty()) return static_cast<uint32_t>(classes_.size());
    size_t mask = class_hash_.size() - 1;
    for (size_t h = class_hash(cls, mask);; h = (h + 1) & mask) {
        uint32_t held = class_hash_[h];
        if (held == 0) return static_cast<uint32_t>(classes_.size());
        if (classes_[held - 1] == &cls) return held - 1;
    }
}

// Makes classes_[index] findable; of a class listed twice, the first is found.
void World::index_class(uint32_t index) {
    auto place = [&](uint32_t i) {
        if (entry_index(*classes_[i]) != classes_.size()) return;
        size_t mask = class_hash_.size() - 1;
        size_t h = class_hash(*classes_[i], mask);
        while (class_hash_[h] != 0)
            h = (h + 1) & mask;
        class_hash_[h] = i + 1;
    };
    // Grows before the table is over half full: the 33rd class gives 66 > 64, so the size doubles
    // to 128 to cover the 68 aimed for. assign wipes the table, hence the earlier classes are
    // placed again.
    if ((index + 1) * 2 > class_hash_.size()) {
        size_t size = 64;
        while (size < (classes_.size() + 1) * 2)
            size *= 2;
        class_hash_.assign(size, 0);
        for (uint32_t i = 0; i < index; ++i)
            place(i);
    }
    place(index);
}

// The not-found index lies past the end of class_entries_, so the bound check turns it into null.
// This needs classes_ and class_entries_ to keep the same indices.
World::ClassEntry* World::entry(const ScriptClass& cls) {
    uint32_t i = entry_index(cls);
    return i < class_entries_.size() ? &class_entries_[i] : nullptr;
}

const World::ClassEntry* World::entry(const ScriptClass& cls) const {
    uint32_t i = entry_index(cls);
    return i < class_entries_.size() ? &class_entries_[i] : nullptr;
}

Script* World::add_script(ObjectId id, const ScriptClass& cls, bool enabled) {
    if (!obj(id)) return nullptr;
    return attach(id, cls, enabled, cls.make());
}

// Puts a made or copied instance on the object, last in scene order.
Script* World::attach(ObjectId id, const ScriptClass& cls, bool enabled,
                      std::unique_ptr<Script> made) {
    Object* o = obj(id);
    uint32_t slot;
    if (!free_scripts_.empty()) {
        slot = free_scripts_.back();
        free_scripts_.pop_back();
    } else {
        slot = static_cast<uint32_t>(scripts_.size());
        scripts_.emplace_back();
    }
    ScriptSlot& s = scripts_[slot];
    // Makes ids from the slot's earlier use stale: after {4, 1} is removed and slot 4 reused, the
    // new id is {4, 2} and get({4, 1}) yields null.
    s.gen += 1;
    s.live = true;
    s.script = std::move(made);
    ScriptId sid{slot, s.gen};
    Script& sc = *s.script;
    sc.world_ = this;
    sc.class_ = &cls;
    sc.object_ = id;
    sc.id_ = sid;
    sc.enabled_ = enabled;
    sc.first_run_done_ = false;
    sc.object_active_ = o->active;
    sc.removed_ = false;
    o->scripts.push_back(sid);
    script_order_.push_back(sid);
    uint32_t e = entry_index(cls);
    if (e == class_entries_.size()) {
        classes_.push_back(&cls);
        class_entries_.push_back({&cls, {}});
        index_class(e);
    }
    ClassEntry& entry = class_entries_[e];
    s.entry = e;
    // class_pos is the script's place in instances and also its bit in on_active; the two must
    // stay aligned, as find_first turns a bit back into an instance.
    s.class_pos = static_cast<uint32_t>(entry.instances.size());
    entry.instances.push_back(sid);
    entry.on_active.grow(entry.instances.size());
    entry.on_active.set(s.class_pos, sc.object_active_);
    // A script with a frame or gui step is listed here even if its class has no first run. These
    // lists hold raw pointers, which forget_removed drops before the script is freed.
    if (cls.has_first_run || cls.has_frame || cls.has_gui) owed_first_run_.push_back(&sc);
    if (cls.has_frame) frame_steppers_.push_back(&sc);
    if (cls.has_gui) gui_drawers_.push_back(&sc);
    return &sc;
}

Script* World::get(ScriptId id) const {
    if (!id || id.slot >= scripts_.size()) return nullptr;
    const ScriptSlot& s = scripts_[id.slot];
    return s.live && s.gen == id.gen ? s.script.get() : nullptr;
}

// Skips scripts on inactive objects, but a disabled script on an active one is still found.
Script* World::find_first(const ScriptClass& cls) const {
    const ClassEntry* e = entry(cls);
    if (!e) return nullptr;
    size_t first = e->on_active.first();
    return first == BitIndex::none ? nullptr : get(e->instances[first]);
}

Script* World::script_on(ObjectId id, const ScriptClass& cls) const {
    const Object* o = obj(id);
    if (!o) return nullptr;
    for (ScriptId sid : o->scripts)
        if (Script* s = get(sid); s && s->class_ == &cls) return s;
    return nullptr;
}

std::span<const ScriptId> World::scripts_of(ObjectId id) const {
    const Object* o = obj(id);
    return o ? std::span<const ScriptId>{o->scripts} : std::span<const ScriptId>{};
}

bool World::effective(const Script& s) const {
    return s.enabled_ && s.object_active_;
}

// While a load is pending, only scripts on objects kept across loads may run.
bool World::may_run(const Script& s) const {
    return effective(s) && (pending_load_ < 0 || kept_across_loads(s.object_));
}

// The hooks follow the effective state, not the flag: enabling a script on an inactive object
// emits the event but calls no on_enable. Setting the value it already has does nothing.
void World::set_enabled(Script& script, bool on) {
    if (script.enabled_ == on) return;
    bool was = effective(script);
    script.enabled_ = on;
    emit({.ev = Ev::enabled,
          .object = name(script.object_),
          .component = script.class_->name,
          .on = on});
    if (effective(script) != was) {
        if (on)
            script.on_enable();
        else
            script.on_disable();
    }
}

const ScriptClass* World::find_class(std::string_view class_name) const {
    for (const ScriptClass* c : classes_)
        if (class_name == c->name) return c;
    return nullptr;
}

bool World::call(Script& script, std::string_view op, int arg) {
    const OpDesc* d = script.class_->find_op(op);
    if (!d) {
        diagnose(std::string(script.class_->name) + " has no operation '" + std::string(op) + "'");
        return false;
    }
    emit({.ev = Ev::step, .component = script.class_->name, .name = d->name});
    d->call(script, arg);
    return true;
}

// Walks by index and fetches the object again after each call, since an operation may add scripts
// or remove the object. Scripts without the operation are passed over silently, unlike in call.
void World::call_on_object(ObjectId id, std::string_view op) {
    const Object* o = obj(id);
    if (!o) return;
    for (size_t i = 0; i < o->scripts.size(); ++i) {
        Script* s = get(o->scripts[i]);
        if (!s) continue;
        if (const OpDesc* d = s->class_->find_op(op)) d->call(*s, 0);
        o = obj(id);
        if (!o) return;
    }
}

void World::create_steps(std::span<const ScriptId> fresh) {
    for (ScriptId sid : fresh) {
        Script* s = get(sid);
        if (!s) continue; // an earlier creation step removed it
        s->on_create();
        // on_create may remove or disable its own script, so both are checked before on_enable.
        s = get(sid);
        if (s && effective(*s)) s->on_enable();
    }
}

} // namespace rt
