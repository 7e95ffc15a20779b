// Objects and their hierarchy: creation, activity, placement, copies, removal.
#include "world.h"

#include <algorithm>
#include <limits>

namespace rt {

namespace {
// Object names are short: FNV-1a spreads them well enough for the name table.
uint32_t name_hash(std::string_view name) {
    uint32_t h = 2166136261u;
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // flip the upper bits of the hash. The multiplication wraps at 32 bits by design.
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}
} // namespace

// Reuses a freed slot if there is one, else adds a slot. A null or dead parent makes a top-level
// object.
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
    // The generation moves on here and again at removal, so an id held from the slot's earlier use
    // no longer matches.
    s.gen += 1;
    s.live = true;
    // A free slot's object was emptied when it was freed.
    s.obj.name = std::move(name);
    s.obj.name_hash = name_hash(s.obj.name);
    s.obj.active_self = active;
    s.obj.created = next_created_++;
    ObjectId id{slot, s.gen};
    bool parent_active = true;
    if (Object* p = obj(parent)) {
        s.obj.parent = parent;
        p->children.push_back(id);
        parent_active = p->active;
    }
    // The effective state needs both the object's own switch and an active parent; active_self
    // keeps the switch alone for when the parent changes.
    s.obj.active = active && parent_active;
    // Must come before index_name, which may rebuild the table from order_ and would otherwise
    // miss this object.
    order_.push_back(id);
    index_name(id);
    return id;
}

// The view borrows the object's own string; copy it before creating or removing objects, as
// copy_tree does.
std::string_view World::name(ObjectId id) const {
    const Object* o = obj(id);
    return o ? std::string_view{o->name} : std::string_view{};
}

void World::index_name(ObjectId id) {
    // At most half the table is filled, so each probe meets an empty entry and stops. Sizes are
    // powers of two, as the mask needs: with 128 names in 256 entries, the next gives 258 > 256
    // and the table grows to 512.
    if ((named_ + 1) * 2 > names_.size()) {
        names_.assign(std::max<size_t>(256, names_.size() * 2), Named{});
        index_names(); // the new object is among them, last in scene order
        return;
    }
    uint32_t hash = obj(id)->name_hash;
    size_t mask = names_.size() - 1;
    size_t at = hash & mask;
    while (names_[at].id)
        at = (at + 1) & mask;
    names_[at] = {hash, id};
    named_ += 1;
}

// Entries of removed objects stay in the table until a rebuild, which takes in live objects only
// and so brings named_ back to the true count.
void World::index_names() {
    std::fill(names_.begin(), names_.end(), Named{});
    named_ = 0;
    for (ObjectId id : order_)
        if (alive(id)) index_name(id);
}

ObjectId World::find_object(std::string_view name) const {
    // With no table yet, size() - 1 would wrap around and the probe would read out of bounds.
    if (names_.empty()) return {};
    uint32_t hash = name_hash(name);
    size_t mask = names_.size() - 1;
    ObjectId first;
    uint64_t first_created = 0;
    // Objects of one name share a run of the table; the first in scene order is the one.
    for (size_t at = hash & mask; names_[at].id; at = (at + 1) & mask) {
        // Different names can share a run, so the cheap hash test comes first and the full name is
        // compared below. Removed objects give a null pointer and are stepped over without ending
        // the probe.
        if (names_[at].hash != hash) continue;
        const Object* o = obj(names_[at].id);
        if (o && o->name == name && (!first || o->created < first_created)) {
            first = names_[at].id;
            first_created = o->created;
        }
    }
    return first;
}

ObjectId World::parent(ObjectId id) const {
    const Object* o = obj(id);
    return o ? o->parent : ObjectId{};
}

// The span looks straight into the child list, so adding or removing children ends its validity.
std::span<const ObjectId> World::children(ObjectId id) const {
    const Object* o = obj(id);
    return o ? std::span<const ObjectId>{o->children} : std::span<const ObjectId>{};
}

bool World::active_self(ObjectId id) const {
    const Object* o = obj(id);
    return o && o->active_self;
}

bool World::active(ObjectId id) const {
    const Object* o = obj(id);
    return o && o->active;
}

// Switching on a child of an inactive parent records the switch and emits the event, but its
// effective state stays off, so no script is called. When the state does change, the whole subtree
// is updated first and the callbacks follow.
void World::change_active(Object& o, ObjectId id, bool on) {
    bool was = o.active;
    o.active_self = on;
    const Object* p = obj(o.parent);
    bool now = on && (!p || p->active);
    if (now != was) spread_activity(o, now);
    emit({.ev = Ev::active, .object = o.name, .on = on});
    if (now != was) notify_activity(id, now);
}

// Brings the kept activity of the object, its scripts and the children that follow it up
// to date, before any callback can ask.
void World::spread_activity(Object& o, bool now_on) {
    o.active = now_on;
    // A subtree holding a solid changes what is solid when it goes on or off, so the version has
    // to move.
    if (o.holds_solid) ++solids_version_;
    for (ScriptId sid : o.scripts) {
        ScriptSlot& slot = scripts_[sid.slot];
        // The object's list can still name a removed script, whose slot may have been given to
        // another since.
        if (!slot.live || slot.gen != sid.gen) continue;
        slot.script->object_active_ = now_on;
        class_entries_[slot.entry].on_active.set(slot.class_pos, now_on);
    }
    // A child switched off by itself is inactive either way, so its whole subtree is left alone.
    for (ObjectId child : o.children)
        if (Object* c = obj(child); c && c->active_self) spread_activity(*c, now_on);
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
        // The callback may have removed this object or moved its storage by creating others, so
        // the pointer is fetched anew; if the object is gone, the rest of its subtree is not told.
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

void World::set_position(ObjectId id, Vec3 world_position) {
    Object* o = obj(id);
    if (!o) return;
    // Only the parent's position is taken off, with no rotation or scale: under a parent at x =
    // 10, a world x of 12 is stored as 2.
    o->local_position = world_position - position(o->parent);
    if (o->holds_solid) ++solids_version_;
}

void World::note_solid(ObjectId id) {
    // Ancestors are marked too, because moving, switching or removing any of them affects the
    // solid below.
    for (Object* o = obj(id); o; o = obj(o->parent))
        o->holds_solid = true;
    ++solids_version_;
}

Vec3 World::forward(ObjectId id) const {
    const Object* o = obj(id);
    return o ? o->forward : Vec3{0, 0, 1};
}

// A direction of a length between 0 and infinity has a normalised form of length about 1;
// a zero, infinite or undefined one has none and leaves the facing as it was.
void World::set_forward(ObjectId id, Vec3 direction) {
    Object* o = obj(id);
    float len = length(direction);
    // An undefined length fails the first comparison and an infinite one the second. A direction
    // (0, 0, 4) is scaled by 0.25 to (0, 0, 1).
    if (o && len > 0 && len <= std::numeric_limits<float>::max())
        o->forward = direction * (1.0f / len);
}

// Copies the original, which must exist, then its children recursively, adding each original and
// copy pair to map. A null parent marks the root of the copy: it gets the name suffix and starts
// active even if the original is switched off, while children keep their own switch.
ObjectId World::copy_tree(ObjectId original, ObjectId parent,
                          std::vector<std::pair<ObjectId, ObjectId>>& map) {
    const Object* src = obj(original);
    std::string name = src->name;
    if (!parent) name += " (copy)";
    ObjectId id = create_object(std::move(name), parent, parent ? src->active_self : true);
    map.emplace_back(original, id);
    // create_object may have grown the object storage, so the pointer from before it can't be
    // used.
    src = obj(original);
    Object* dst = obj(id);
    // The root of the copy has no parent, so it takes the original's world position to appear in
    // the same place.
    dst->local_position = parent ? src->local_position : position(original);
    dst->forward = src->forward;
    if (src->clips) dst->clips = std::make_unique<ClipPlayer>(*src->clips);
    if (src->audio) dst->audio = std::make_unique<AudioSource>(*src->audio);
    if (src->text) dst->text = std::make_unique<UiText>(*src->text);
    if (src->button) dst->button = std::make_unique<UiButton>(*src->button);
    if (src->look) dst->look = std::make_unique<Look>(*src->look);
    if (src->camera) set_camera(id, true);
    if (src->modal) set_modal(id, true);
    std::vector<ScriptId> src_scripts = src->scripts;
    for (ScriptId sid : src_scripts) {
        Script* s = get(sid);
        if (!s) continue;
        attach(id, *s->class_, s->enabled_, s->class_->clone(*s));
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
    // Scripts attached from here on are appended to script_order_, so this count marks where the
    // copy's own begin.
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
    // Runs last, so that creation steps already see the whole copied tree with its references
    // remapped.
    create_steps(fresh);
    return root;
}

void World::remove(ObjectId id) {
    Object* o = obj(id);
    if (!o) return;
    emit({.ev = Ev::remove, .object = o->name});
    // Only the top object is unlinked from its parent; those below go together with it, and the
    // one event covers them all.
    if (Object* p = obj(o->parent)) std::erase(p->children, id);
    remove_tree(id);
}

void World::remove_tree(ObjectId id) {
    Object* o = obj(id);
    if (!o) return;
    if (o->holds_solid) ++solids_version_;
    // The list is moved out first, so the recursion walks a list that nothing else changes.
    std::vector<ObjectId> kids = std::move(o->children);
    for (ObjectId child : kids)
        remove_tree(child);
    o = obj(id);
    for (ScriptId sid : o->scripts) {
        ScriptSlot& s = scripts_[sid.slot];
        if (!s.live || s.gen != sid.gen) continue;
        s.live = false;
        s.gen += 1;
        // Lists such as frame_steppers_ hold plain pointers and test this flag, so a script
        // removed in the middle of a walk is skipped.
        s.script->removed_ = true;
        ClassEntry& e = class_entries_[s.entry];
        e.on_active.set(s.class_pos, false);
        e.dirty = true;
        // The script is parked, not destroyed, because it may be the very one whose callback asked
        // for the removal.
        graveyard_.push_back(std::move(s.script));
        dead_scripts_.push_back(sid.slot);
    }
    ObjectSlot& slot = objects_[id.slot];
    slot.live = false;
    // Ids held elsewhere go stale at once, but the slot waits in dead_objects_ and is not yet
    // offered to create_object.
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

// The mark sits on the root alone, so any object below asks its topmost ancestor. A removed object
// gives false.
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

} // namespace rt
