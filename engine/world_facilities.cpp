// What objects carry besides scripts: clips, audio, texts, buttons, looks, cameras.
#include "world.h"

#include <algorithm>

namespace rt {

// Null stands for two cases here and in the four lookups below: the id names no object, or the
// object carries no such part.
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
// The object must exist, since the add functions have no null path. An existing part is returned
// unchanged, so adding twice keeps its state.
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
// Keeps cameras_ in creation order whatever the order in which cameras are switched on;
// seen_camera relies on that.
void World::set_camera(ObjectId id, bool is_camera) {
    Object* o = obj(id);
    if (!o || o->camera == is_camera) return;
    o->camera = is_camera;
    if (!is_camera) {
        std::erase(cameras_, id);
        return;
    }
    uint64_t created = o->created;
    // The new camera goes before the first live one created after it: with cameras created 3rd and
    // 9th listed, the 5th lands between them. If none is later, it goes to the end.
    auto later = std::find_if(cameras_.begin(), cameras_.end(),
                              [&](ObjectId c) { return alive(c) && obj(c)->created > created; });
    cameras_.insert(later, id);
}
bool World::is_camera(ObjectId id) const {
    const Object* o = obj(id);
    return o && o->camera;
}

ObjectId World::seen_camera() const {
    // Walking backwards makes the latest created active camera win; inactive ones are passed over,
    // and with none active the id is null.
    for (auto c = cameras_.rbegin(); c != cameras_.rend(); ++c)
        if (active(*c)) return *c;
    return {};
}

// Depth first, the object itself before its children, so a player deep under the first child beats
// one on the second child. The starting object's own activity is not checked.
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

// True means the clip is now current, whether or not a fade began; a missing player or clip is
// diagnosed and changes nothing.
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
    // Asking for the current clip again only counts a repeat: the running fade keeps its start
    // time and no event goes out.
    if (index == cp->current) {
        cp->repeats += 1;
        return true;
    }
    // The outgoing clip must be saved before current is overwritten.
    cp->faded_from = cp->current;
    cp->current = index;
    cp->repeats = 0;
    cp->fade = fade;
    cp->faded_at = now_;
    emit({.ev = Ev::anim, .object = name(player), .name = cp->clips[index], .number = fade});
    return true;
}

void World::set_text(ObjectId id, std::string_view value) {
    UiText* t = text(id);
    // Setting the same text again is silent, so callers may set it every frame without flooding
    // the events.
    if (!t || t->text == value) return;
    t->text.assign(value);
    emit({.ev = Ev::text, .object = name(id), .text = t->text});
}

// press_one reads this flag and refuses the press while it is false.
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
    // The event tells only whether the new volume is above 0: 0.3 gives "volume up", 0 gives
    // "volume 0".
    emit({.ev = Ev::audio, .object = name(source), .text = volume > 0 ? "volume up" : "volume 0"});
}

void World::set_audio_enabled(ObjectId source, bool on) {
    AudioSource* a = audio(source);
    if (!a || a->enabled == on) return;
    a->enabled = on;
    emit({.ev = Ev::audio, .object = name(source), .text = on ? "enabled" : "disabled"});
}

} // namespace rt
