#include "world.h"

#include <algorithm>
#include <functional>

namespace rt {

namespace {
// Due times are sums of float frame times; a step due within this much of now is due.
constexpr double due_slack = 1e-6;

template <class T> void heap_push(std::vector<T>& heap, T item) {
    heap.push_back(item);
    std::push_heap(heap.begin(), heap.end(), std::greater<>{});
}
template <class T> T heap_pop(std::vector<T>& heap) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
    T item = heap.back();
    heap.pop_back();
    return item;
}
} // namespace

World::World(const WorldSetup& setup)
    : classes_(setup.classes.begin(), setup.classes.end()), prefs_(setup.prefs), ads_(setup.ads),
      scenes_(setup.scenes), random_(setup.seed) {
    for (const ScriptClass* cls : classes_) {
        class_entries_.push_back({cls, {}});
        class_entries_.back().instances.reserve(16);
        if (cls->reset_statics) cls->reset_statics();
    }
    objects_.reserve(256);
    order_.reserve(256);
    scripts_.reserve(128);
    script_order_.reserve(128);
    steps_.reserve(256);
    sequences_.reserve(64);
    gui_.draws.reserve(16);
}

World::~World() = default;

// ---- objects

World::Object* World::obj(ObjectId id) {
    if (!id || id.slot >= objects_.size()) return nullptr;
    ObjectSlot& s = objects_[id.slot];
    return s.live && s.gen == id.gen ? &s.obj : nullptr;
}

const World::Object* World::obj(ObjectId id) const {
    return const_cast<World*>(this)->obj(id);
}

ObjectId World::create_object(std::string name, ObjectId parent, bool active) {
    uint32_t slot;
    if (!free_objects_.empty()) {
        slot = free_objects_.back();
        free_objects_.pop_back();
    } else {
        slot = static_cast<uint32_t>(objects_.size());
        objects_.emplace_back();
    }
    ObjectSlot& s = objects_[slot];
    s.gen += 1;
    s.live = true;
    s.obj = Object{};
    s.obj.name = std::move(name);
    s.obj.active_self = active;
    ObjectId id{slot, s.gen};
    if (Object* p = obj(parent)) {
        s.obj.parent = parent;
        p->children.push_back(id);
    }
    order_.push_back(id);
    return id;
}

bool World::alive(ObjectId id) const {
    return obj(id) != nullptr;
}

std::string_view World::name(ObjectId id) const {
    const Object* o = obj(id);
    return o ? std::string_view{o->name} : std::string_view{};
}

ObjectId World::find_object(std::string_view name) const {
    for (ObjectId id : order_)
        if (const Object* o = obj(id); o && o->name == name) return id;
    return {};
}

ObjectId World::parent(ObjectId id) const {
    const Object* o = obj(id);
    return o ? o->parent : ObjectId{};
}

std::span<const ObjectId> World::children(ObjectId id) const {
    const Object* o = obj(id);
    return o ? std::span<const ObjectId>{o->children} : std::span<const ObjectId>{};
}

bool World::active_self(ObjectId id) const {
    const Object* o = obj(id);
    return o && o->active_self;
}

bool World::active(ObjectId id) const {
    for (const Object* o = obj(id); o; o = obj(o->parent))
        if (!o->active_self) return false;
    return alive(id);
}

void World::set_active(ObjectId id, bool on) {
    Object* o = obj(id);
    if (!o || o->active_self == on) return;
    bool was = active(id);
    o->active_self = on;
    emit({.ev = Ev::active, .object = o->name, .on = on});
    if (active(id) != was) notify_activity(id, !was);
}

void World::notify_activity(ObjectId id, bool now_on) {
    Object* o = obj(id);
    if (!o) return;
    // Copy the ids: a callback may add scripts to the object.
    for (size_t i = 0; i < o->scripts.size(); ++i) {
        Script* s = get(o->scripts[i]);
        if (!s || !s->enabled_) continue;
        if (now_on)
            s->on_enable();
        else
            s->on_disable();
        o = obj(id);
        if (!o) return;
    }
    for (size_t i = 0; i < o->children.size(); ++i) {
        ObjectId child = o->children[i];
        if (active_self(child)) notify_activity(child, now_on);
        o = obj(id);
        if (!o) return;
    }
}

Vec3 World::position(ObjectId id) const {
    Vec3 p;
    for (const Object* o = obj(id); o; o = obj(o->parent))
        p = p + o->local_position;
    return p;
}

void World::set_position(ObjectId id, Vec3 world_position) {
    Object* o = obj(id);
    if (!o) return;
    o->local_position = world_position - position(o->parent);
}

Vec3 World::forward(ObjectId id) const {
    const Object* o = obj(id);
    return o ? o->forward : Vec3{0, 0, 1};
}

void World::set_forward(ObjectId id, Vec3 direction) {
    Object* o = obj(id);
    Vec3 n = normalized(direction);
    if (o && length(n) > 0) o->forward = n;
}

ObjectId World::copy_tree(ObjectId original, ObjectId parent,
                          std::vector<std::pair<ObjectId, ObjectId>>& map) {
    const Object* src = obj(original);
    std::string name = src->name;
    if (!parent) name += " (copy)";
    ObjectId id = create_object(std::move(name), parent, parent ? src->active_self : true);
    map.emplace_back(original, id);
    src = obj(original);
    Object* dst = obj(id);
    dst->local_position = parent ? src->local_position : position(original);
    dst->forward = src->forward;
    dst->camera = src->camera;
    if (src->clips) dst->clips = std::make_unique<ClipPlayer>(*src->clips);
    if (src->audio) dst->audio = std::make_unique<AudioSource>(*src->audio);
    if (src->text) dst->text = std::make_unique<UiText>(*src->text);
    if (src->button) dst->button = std::make_unique<UiButton>(*src->button);
    if (src->look) dst->look = std::make_unique<Look>(*src->look);
    std::vector<ScriptId> src_scripts = src->scripts;
    for (ScriptId sid : src_scripts) {
        Script* s = get(sid);
        if (!s) continue;
        std::unique_ptr<Script> copy = s->class_->clone(*s);
        Script* added = add_script(id, *s->class_, s->enabled_);
        // add_script made a fresh instance; put the copied field values in its place.
        ScriptSlot& slot = scripts_[added->id_.slot];
        copy->world_ = this;
        copy->class_ = s->class_;
        copy->object_ = id;
        copy->id_ = added->id_;
        copy->enabled_ = s->enabled_;
        copy->first_run_done_ = false;
        slot.script = std::move(copy);
    }
    std::vector<ObjectId> kids = obj(original)->children;
    for (ObjectId child : kids)
        copy_tree(child, id, map);
    return id;
}

ObjectId World::spawn_copy(ObjectId original) {
    if (!alive(original)) {
        diagnose("copy of an object that no longer exists");
        return {};
    }
    size_t first_script = script_order_.size();
    std::vector<std::pair<ObjectId, ObjectId>> map;
    ObjectId root = copy_tree(original, {}, map);
    // References inside the copied tree point at the copies, as a template expects.
    auto remap = [&](ObjectId& ref) {
        for (auto& [from, to] : map)
            if (ref == from) ref = to;
    };
    std::vector<ScriptId> fresh(script_order_.begin() + static_cast<long>(first_script),
                                script_order_.end());
    for (ScriptId sid : fresh) {
        Script* s = get(sid);
        for (const FieldDesc& f : s->class_->fields) {
            void* at = f.address(*s);
            if (f.kind == FieldKind::object || f.kind == FieldKind::audio_source ||
                f.kind == FieldKind::ui_text)
                remap(*static_cast<ObjectId*>(at));
            else if (f.kind == FieldKind::object_list)
                for (ObjectId& r : *static_cast<std::vector<ObjectId>*>(at))
                    remap(r);
        }
    }
    emit({.ev = Ev::spawn, .object = name(root)});
    create_steps(fresh);
    return root;
}

void World::remove(ObjectId id) {
    Object* o = obj(id);
    if (!o) return;
    emit({.ev = Ev::remove, .object = o->name});
    if (Object* p = obj(o->parent)) std::erase(p->children, id);
    remove_tree(id);
}

void World::remove_tree(ObjectId id) {
    Object* o = obj(id);
    if (!o) return;
    std::vector<ObjectId> kids = std::move(o->children);
    for (ObjectId child : kids)
        remove_tree(child);
    o = obj(id);
    for (ScriptId sid : o->scripts) {
        ScriptSlot& s = scripts_[sid.slot];
        if (!s.live || s.gen != sid.gen) continue;
        s.live = false;
        s.gen += 1;
        graveyard_.push_back(std::move(s.script));
        dead_scripts_.push_back(sid.slot);
    }
    ObjectSlot& slot = objects_[id.slot];
    slot.live = false;
    slot.gen += 1;
    dead_objects_.push_back(id.slot);
    order_dirty_ = true;
}

void World::keep_across_loads(ObjectId id) {
    // Only a whole top-level tree can outlive its scene.
    ObjectId root = id;
    while (alive(parent(root)))
        root = parent(root);
    if (Object* o = obj(root)) o->survives = true;
}

bool World::kept_across_loads(ObjectId id) const {
    ObjectId root = id;
    while (alive(parent(root)))
        root = parent(root);
    const Object* o = obj(root);
    return o && o->survives;
}

std::vector<ObjectId> World::objects() const {
    std::vector<ObjectId> out;
    for (ObjectId id : order_)
        if (alive(id)) out.push_back(id);
    return out;
}

// ---- facilities

ClipPlayer* World::clips(ObjectId id) {
    Object* o = obj(id);
    return o ? o->clips.get() : nullptr;
}
AudioSource* World::audio(ObjectId id) {
    Object* o = obj(id);
    return o ? o->audio.get() : nullptr;
}
UiText* World::text(ObjectId id) {
    Object* o = obj(id);
    return o ? o->text.get() : nullptr;
}
UiButton* World::button(ObjectId id) {
    Object* o = obj(id);
    return o ? o->button.get() : nullptr;
}
Look* World::look(ObjectId id) {
    Object* o = obj(id);
    return o ? o->look.get() : nullptr;
}
Look& World::add_look(ObjectId id) {
    Object* o = obj(id);
    if (!o->look) o->look = std::make_unique<Look>();
    return *o->look;
}
ClipPlayer& World::add_clips(ObjectId id) {
    Object* o = obj(id);
    if (!o->clips) o->clips = std::make_unique<ClipPlayer>();
    return *o->clips;
}
AudioSource& World::add_audio(ObjectId id) {
    Object* o = obj(id);
    if (!o->audio) o->audio = std::make_unique<AudioSource>();
    return *o->audio;
}
UiText& World::add_text(ObjectId id) {
    Object* o = obj(id);
    if (!o->text) o->text = std::make_unique<UiText>();
    return *o->text;
}
UiButton& World::add_button(ObjectId id) {
    Object* o = obj(id);
    if (!o->button) o->button = std::make_unique<UiButton>();
    return *o->button;
}
void World::set_camera(ObjectId id, bool is_camera) {
    if (Object* o = obj(id)) o->camera = is_camera;
}
bool World::is_camera(ObjectId id) const {
    const Object* o = obj(id);
    return o && o->camera;
}

ObjectId World::seen_camera() const {
    ObjectId seen;
    for (ObjectId id : order_)
        if (is_camera(id) && active(id)) seen = id;
    return seen;
}

ObjectId World::find_clip_player(ObjectId id) const {
    const Object* o = obj(id);
    if (!o) return {};
    if (o->clips) return id;
    for (ObjectId child : o->children) {
        if (!active(child)) continue;
        if (ObjectId found = find_clip_player(child)) return found;
    }
    return {};
}

bool World::cross_fade(ObjectId player, std::string_view clip, float fade) {
    ClipPlayer* cp = clips(player);
    if (!cp) {
        diagnose("cross-fade to '" + std::string(clip) + "' on an object without clips");
        return false;
    }
    int index = cp->find(clip);
    if (index < 0) {
        diagnose("no clip '" + std::string(clip) + "' on '" + std::string(name(player)) + "'");
        return false;
    }
    if (index == cp->current) return true;
    cp->current = index;
    cp->fade = fade;
    cp->faded_at = now_;
    emit({.ev = Ev::anim, .object = name(player), .name = cp->clips[index], .number = fade});
    return true;
}

void World::set_text(ObjectId id, std::string_view value) {
    UiText* t = text(id);
    if (!t || t->text == value) return;
    t->text.assign(value);
    emit({.ev = Ev::text, .object = name(id), .text = t->text});
}

void World::set_selectable(ObjectId id, bool selectable) {
    if (UiButton* b = button(id)) b->selectable = selectable;
}

void World::play_once(ObjectId source, std::string_view clip, float volume) {
    AudioSource* a = audio(source);
    if (!a || !a->enabled || volume <= 0) return; // a disabled source stays silent
    a->one_shots += 1;
    emit({.ev = Ev::audio, .object = name(source), .text = clip});
}

void World::set_volume(ObjectId source, float volume) {
    AudioSource* a = audio(source);
    if (!a || a->volume == volume) return;
    a->volume = volume;
    emit({.ev = Ev::audio, .object = name(source), .text = volume > 0 ? "volume up" : "volume 0"});
}

void World::set_audio_enabled(ObjectId source, bool on) {
    AudioSource* a = audio(source);
    if (!a || a->enabled == on) return;
    a->enabled = on;
    emit({.ev = Ev::audio, .object = name(source), .text = on ? "enabled" : "disabled"});
}

// ---- scripts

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

// ---- the clock

void World::schedule(Script& script, std::string_view op, float delay) {
    const OpDesc* d = script.class_->find_op(op);
    if (!d) {
        diagnose(std::string(script.class_->name) + " has no step '" + std::string(op) + "'");
        return;
    }
    heap_push(steps_, Pending{now_ + static_cast<double>(delay), next_seq_++, script.id_, d});
}

void World::start_sequence(Script& script, const char* name, float seconds,
                           void (*resume)(Script&)) {
    heap_push(sequences_,
              Sequence{now_ + static_cast<double>(seconds), next_seq_++, script.id_, name, resume});
}

// ---- scenes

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

void World::load_now(int build_index) {
    request_load(build_index);
    apply_pending_load();
}

void World::apply_pending_load() {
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
        std::erase_if(steps_, [&](const Pending& p) { return get(p.target) == nullptr; });
        std::make_heap(steps_.begin(), steps_.end(), std::greater<>{});
        std::erase_if(sequences_, [&](const Sequence& s) { return get(s.owner) == nullptr; });
        std::make_heap(sequences_.begin(), sequences_.end(), std::greater<>{});
        flush_removals();

        scene_index_ = index;
        scene_name_ = std::string(scenes_.name(index));
        size_t first_new = script_order_.size();
        scenes_.instantiate(index, *this);
        emit({.ev = Ev::load, .name = scene_name_, .value = index});
        std::vector<ScriptId> fresh(script_order_.begin() + static_cast<long>(first_new),
                                    script_order_.end());
        create_steps(fresh);
        flush_removals();
    }
}

void World::flush_removals() {
    graveyard_.clear();
    for (uint32_t slot : dead_objects_) {
        objects_[slot].obj = Object{};
        free_objects_.push_back(slot);
    }
    dead_objects_.clear();
    free_scripts_.insert(free_scripts_.end(), dead_scripts_.begin(), dead_scripts_.end());
    dead_scripts_.clear();
    if (!order_dirty_) return;
    order_dirty_ = false;
    std::erase_if(order_, [&](ObjectId id) { return !alive(id); });
    auto dead_script = [&](ScriptId id) { return get(id) == nullptr; };
    std::erase_if(script_order_, dead_script);
    for (ClassEntry& e : class_entries_)
        std::erase_if(e.instances, dead_script);
}

// ---- the frame

// The frame order, for a frame time dt:
//   1. the clock advances by dt;
//   2. first-run steps of scripts that are enabled on active objects and have not run yet;
//   3. frame steps of every such script, in scene order;
//   4. delayed steps that are due, by due time and then in scheduling order (delay 0
//      scheduled during step 3 runs here, in this frame);
//   5. timed sequences that are due, in the same order;
//   6. pending ad-service events;
//   7. GUI passes;
//   8. removals, then a requested scene load.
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
    run_gui_passes();
    flush_removals();
    apply_pending_load();
}

void World::run_first_runs() {
    size_t n = script_order_.size();
    for (size_t i = 0; i < n; ++i) {
        Script* s = get(script_order_[i]);
        if (!s || s->first_run_done_ || !may_run(*s)) continue;
        s->first_run_done_ = true;
        s->on_first_run();
    }
}

void World::run_frame_steps() {
    size_t n = script_order_.size();
    for (size_t i = 0; i < n; ++i) {
        Script* s = get(script_order_[i]);
        if (s && s->first_run_done_ && may_run(*s)) s->on_frame();
    }
}

void World::run_due_steps() {
    uint64_t cutoff = next_seq_; // steps scheduled from here on wait for the next frame
    std::vector<Pending> later;
    while (!steps_.empty() && steps_.front().due <= now_ + due_slack) {
        Pending p = heap_pop(steps_);
        if (p.seq >= cutoff) {
            later.push_back(p);
            continue;
        }
        Script* s = get(p.target);
        if (!s || (pending_load_ >= 0 && !kept_across_loads(s->object_))) continue;
        emit({.ev = Ev::step, .component = s->class_->name, .name = p.op->name});
        p.op->call(*s, 0);
    }
    for (const Pending& p : later)
        heap_push(steps_, p);
}

void World::run_due_sequences() {
    uint64_t cutoff = next_seq_;
    std::vector<Sequence> later;
    while (!sequences_.empty() && sequences_.front().due <= now_ + due_slack) {
        Sequence q = heap_pop(sequences_);
        if (q.seq >= cutoff) {
            later.push_back(q);
            continue;
        }
        Script* s = get(q.owner);
        if (!s || (pending_load_ >= 0 && !kept_across_loads(s->object_))) continue;
        q.resume(*s);
    }
    for (const Sequence& q : later)
        heap_push(sequences_, q);
}

void World::run_gui_passes() {
    for (int pass = 0; pass < gui_.passes_per_frame; ++pass) {
        gui_.draws.clear();
        size_t n = script_order_.size();
        for (size_t i = 0; i < n; ++i) {
            Script* s = get(script_order_[i]);
            if (!s || !s->first_run_done_ || !may_run(*s)) continue;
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
    after_host_input();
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

void World::after_host_input() {
    flush_removals();
    apply_pending_load();
}

// ---- services

void World::set_pref(std::string_view key, int32_t value) {
    if (!prefs_.set(key, value))
        diagnose("the preference '" + std::string(key) + "' could not be stored");
    emit({.ev = Ev::pref, .name = key, .value = value});
}

void World::log(std::string_view line) {
    if (!log_.empty() && log_.back().text == line)
        log_.back().times += 1;
    else
        log_.push_back({std::string(line), 1});
    emit({.ev = Ev::log, .text = line});
}

void World::diagnose(std::string_view line) {
    if (diagnostics_.empty() || diagnostics_.back() != line) diagnostics_.emplace_back(line);
}

void World::quit() {
    if (quit_) return;
    quit_ = true;
    emit({.ev = Ev::quit});
}

TraceStamp World::stamp() const {
    return {now_, frame_, scene_name_};
}

void World::emit(const TraceEvent& event) const {
    if (trace_.on()) trace_.emit(stamp(), event);
}

} // namespace rt
