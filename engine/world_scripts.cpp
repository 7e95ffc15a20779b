// Scripts on objects, their lookups and their named operations.
#include "world.h"

namespace rt {

World::ClassEntry* World::entry(const ScriptClass& cls) {
    for (ClassEntry& e : class_entries_)
        if (e.cls == &cls) return &e;
    return nullptr;
}

const World::ClassEntry* World::entry(const ScriptClass& cls) const {
    for (const ClassEntry& e : class_entries_)
        if (e.cls == &cls) return &e;
    return nullptr;
}

Script* World::add_script(ObjectId id, const ScriptClass& cls, bool enabled) {
    Object* o = obj(id);
    if (!o) return nullptr;
    uint32_t slot;
    if (!free_scripts_.empty()) {
        slot = free_scripts_.back();
        free_scripts_.pop_back();
    } else {
        slot = static_cast<uint32_t>(scripts_.size());
        scripts_.emplace_back();
    }
    ScriptSlot& s = scripts_[slot];
    s.gen += 1;
    s.live = true;
    s.script = cls.make();
    ScriptId sid{slot, s.gen};
    Script& sc = *s.script;
    sc.world_ = this;
    sc.class_ = &cls;
    sc.object_ = id;
    sc.id_ = sid;
    sc.enabled_ = enabled;
    o->scripts.push_back(sid);
    script_order_.push_back(sid);
    ClassEntry* e = entry(cls);
    if (!e) {
        classes_.push_back(&cls);
        class_entries_.push_back({&cls, {}});
        e = &class_entries_.back();
    }
    e->instances.push_back(sid);
    return &sc;
}

Script* World::get(ScriptId id) const {
    if (!id || id.slot >= scripts_.size()) return nullptr;
    const ScriptSlot& s = scripts_[id.slot];
    return s.live && s.gen == id.gen ? s.script.get() : nullptr;
}

Script* World::find_first(const ScriptClass& cls) const {
    const ClassEntry* e = entry(cls);
    if (!e) return nullptr;
    for (ScriptId sid : e->instances) {
        Script* s = get(sid);
        if (s && active(s->object_)) return s;
    }
    return nullptr;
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
    return s.enabled_ && active(s.object_);
}

bool World::may_run(const Script& s) const {
    return effective(s) && (pending_load_ < 0 || kept_across_loads(s.object_));
}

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
        s = get(sid);
        if (s && effective(*s)) s->on_enable();
    }
}

} // namespace rt
