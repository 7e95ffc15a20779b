#pragma once

#include "ad_service.h"
#include "bit_index.h"
#include "camera_follow.h"
#include "facilities.h"
#include "handles.h"
#include "preferences.h"
#include "random.h"
#include "script.h"
#include "solids.h"
#include "timetable.h"
#include "trace.h"
#include "vec3.h"

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class World;

// Where scenes come from: the build list and a way to fill a world with one of them.
class SceneSource {
public:
    virtual ~SceneSource() = default;
    virtual int count() const = 0;
    virtual std::string_view name(int build_index) const = 0;
    virtual int index_of(std::string_view name) const = 0; // -1 when not in the build
    // Creates the scene's objects and scripts with their fields set; runs no callback.
    virtual void instantiate(int build_index, World& world) const = 0;
};

struct WorldSetup {
    std::span<const ScriptClass* const> classes; // every script class a scene may name
    Preferences& prefs;
    AdService& ads;
    const SceneSource& scenes;
    uint64_t seed = 1;
};

// The runtime that stands in for the engine: one scene of objects at a time, the
// scripts on them, the clock, and the facilities the game calls on. Its parts live in
// world_objects.cpp (objects, their hierarchy and activity), world_scripts.cpp (scripts
// and lookups), world_frame.cpp (the frame order and host input), world_clock.cpp
// (delayed steps and sequences), world_scenes.cpp (loads and removals),
// world_facilities.cpp (clips, audio, texts, buttons, cameras) and world.cpp (services).
class World {
public:
    explicit World(const WorldSetup& setup);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- objects
    ObjectId create_object(std::string name, ObjectId parent = {}, bool active = true);
    bool alive(ObjectId id) const;
    std::string_view name(ObjectId id) const;
    ObjectId find_object(std::string_view name) const; // first in scene order, shown or not
    ObjectId parent(ObjectId id) const;
    std::span<const ObjectId> children(ObjectId id) const;
    void set_active(ObjectId id, bool on);
    bool active_self(ObjectId id) const;
    bool active(ObjectId id) const; // it and all its parents are active
    Vec3 position(ObjectId id) const;
    void set_position(ObjectId id, Vec3 world_position);
    Vec3 forward(ObjectId id) const;
    void set_forward(ObjectId id, Vec3 direction);
    ObjectId spawn_copy(ObjectId original); // a copy at the top level of the current scene
    void remove(ObjectId id);               // it and its children; handles read empty at once
    void keep_across_loads(ObjectId id);
    bool kept_across_loads(ObjectId id) const;
    // Objects in scene order (tools and hosts; skips removed ones).
    std::vector<ObjectId> objects() const;

    // ---- facilities carried by objects (null when the object has none)
    ClipPlayer* clips(ObjectId id);
    AudioSource* audio(ObjectId id);
    UiText* text(ObjectId id);
    UiButton* button(ObjectId id);
    Look* look(ObjectId id);
    ClipPlayer& add_clips(ObjectId id);
    AudioSource& add_audio(ObjectId id);
    UiText& add_text(ObjectId id);
    UiButton& add_button(ObjectId id);
    Look& add_look(ObjectId id);
    void set_camera(ObjectId id, bool is_camera);
    bool is_camera(ObjectId id) const;
    ObjectId seen_camera() const; // the last active camera in scene order
    // A modal panel (pause, completion, a question, loading) holds the player still while
    // it is shown: the joystick's walker ignores its steering.
    void set_modal(ObjectId id, bool modal);
    bool is_modal(ObjectId id) const;
    bool modal_shown() const; // some modal panel is active in the hierarchy
    Solids& solids() { return solids_; }
    // Marks the object and its parents as holding a solid box, so that moving any of them
    // tells the solids to measure their boxes again.
    void note_solid(ObjectId id);
    // Changes whenever a solid box may have moved, come or gone: an activity change, a move
    // of what holds one, a removal. Between changes the solids keep their boxes.
    uint64_t solids_version() const { return solids_version_; }
    CameraFollow& camera_follow() { return follow_; }

    // The object's own clip player or, failing that, the first on its active children.
    ObjectId find_clip_player(ObjectId id) const;
    // False when the clip is not on the player (reported on the diagnostics channel).
    bool cross_fade(ObjectId player, std::string_view clip, float fade);
    void set_text(ObjectId id, std::string_view text);
    void set_selectable(ObjectId id, bool selectable);
    void play_once(ObjectId source, std::string_view clip, float volume);
    void set_volume(ObjectId source, float volume);
    void set_audio_enabled(ObjectId source, bool on);

    // ---- scripts
    Script* add_script(ObjectId id, const ScriptClass& cls, bool enabled = true);
    Script* get(ScriptId id) const;
    template <class T> T* get(Ref<T> ref) const;
    template <class T> Ref<T> ref(T& script) const { return {script.id()}; }
    // The one instance among active objects: the first in scene order, enabled or not.
    Script* find_first(const ScriptClass& cls) const;
    template <class T> T* find_first() const;
    // The instance on that very object, whatever its state.
    Script* script_on(ObjectId id, const ScriptClass& cls) const;
    template <class T> T* script_on(ObjectId id) const;
    std::span<const ScriptId> scripts_of(ObjectId id) const;
    void set_enabled(Script& script, bool on);
    const ScriptClass* find_class(std::string_view name) const;
    std::span<const ScriptClass* const> classes() const { return classes_; }
    // Runs a public operation by name; false when the class has none of that name.
    bool call(Script& script, std::string_view op, int arg = 0);
    // Calls op on every script of the object that has one of that name.
    void call_on_object(ObjectId id, std::string_view op);

    // ---- the clock
    double now() const { return now_; }
    float frame_time() const { return dt_; }
    uint64_t frame() const { return frame_; }
    // The named step of the same script runs once, delay seconds of game time later.
    void schedule(Script& script, std::string_view op, float delay);
    // A routine on a script that waits, then goes on with resume; it lives with its object.
    void start_sequence(Script& script, const char* name, float seconds, void (*resume)(Script&));
    size_t pending_steps() const { return steps_.size(); }
    size_t running_sequences() const { return sequences_.size(); }

    // ---- scenes
    void request_load(int build_index);
    void request_load(std::string_view scene_name);
    int active_scene_index() const { return scene_index_; }
    std::string_view active_scene_name() const { return scene_name_; }
    bool load_pending() const { return pending_load_ >= 0; }
    const SceneSource& scenes() const { return scenes_; }
    // Loads a scene at once (the first scene, or a host's choice between frames).
    void load_now(int build_index);

    // ---- a frame, and what hosts do between frames
    void step(float dt);
    // Presses an on-screen button as a player would; an error text when it cannot be pressed.
    std::optional<std::string> press(ObjectId button);
    // Presses buttons one after the other between the same two frames, as taps that come
    // in together: a scene load that one asks for waits for the last (nothing of the old
    // scene runs after the request). Stops at the first that cannot be pressed: its error,
    // and in `stopped_at` its position.
    std::optional<std::string> press_in_turn(std::span<const ObjectId> buttons,
                                             size_t* stopped_at = nullptr);
    // Runs an operation as a host input between frames (scenarios, tools).
    bool host_call(Script& script, std::string_view op, int arg = 0);
    void host_set_active(ObjectId id, bool on);
    void host_set_enabled(Script& script, bool on);
    void host_remove(ObjectId id);

    // ---- services
    Preferences& prefs() { return prefs_; }
    int32_t pref(std::string_view key) const { return prefs_.get(key); }
    void set_pref(std::string_view key, int32_t value);
    AdService& ads() { return ads_; }
    Random& random() { return random_; }
    const Device& device() const { return device_; }
    void set_device(const Device& d);
    Gui& gui() { return gui_; }
    // The game's information log. A line repeated back to back is stored once, with a count,
    // so a line written every frame costs no memory.
    struct LogLine {
        std::string text;
        uint32_t times = 1;
    };
    void log(std::string_view line);
    void diagnose(std::string_view line); // the runtime's own channel
    // The latest lines only: a long session would otherwise keep every line it wrote.
    static constexpr size_t log_window = 1000;
    const std::deque<LogLine>& log_lines() const { return log_; }
    const std::vector<std::string>& diagnostics() const { return diagnostics_; }
    void quit();
    bool quit_requested() const { return quit_; }
    Trace& trace() { return trace_; }
    void emit(const TraceEvent& event) const;

private:
    struct Object {
        std::string name;
        ObjectId parent;
        std::vector<ObjectId> children;
        std::vector<ScriptId> scripts;
        Vec3 local_position;
        Vec3 forward{0, 0, 1};
        uint64_t created = 0; // scene order
        uint32_t name_hash = 0;
        bool active_self = true;
        bool active = false; // it and all its parents are active
        bool survives = false;
        bool camera = false;
        bool modal = false;
        bool holds_solid = false; // it or one of its children is a solid box
        std::unique_ptr<ClipPlayer> clips;
        std::unique_ptr<AudioSource> audio;
        std::unique_ptr<UiText> text;
        std::unique_ptr<UiButton> button;
        std::unique_ptr<Look> look;
    };
    struct ObjectSlot {
        uint32_t gen = 0;
        bool live = false;
        Object obj;
    };
    struct ScriptSlot {
        uint32_t gen = 0;
        std::unique_ptr<Script> script; // null while free
        bool live = false;
        uint32_t entry = 0;     // its class's entry
        uint32_t class_pos = 0; // its place among the class's instances
    };
    struct ClassEntry {
        const ScriptClass* cls;
        std::vector<ScriptId> instances; // in scene order
        BitIndex on_active;              // the instances whose objects are active
        bool dirty = false;              // holds removed instances
    };
    struct Named { // an entry of the name table; empty while id is
        uint32_t hash = 0;
        ObjectId id;
    };
    struct Pending {
        ScriptId target;
        const OpDesc* op;
    };
    struct Sequence {
        ScriptId owner;
        const char* name;
        void (*resume)(Script&);
    };

    Object* obj(ObjectId id);
    const Object* obj(ObjectId id) const;
    ClassEntry* entry(const ScriptClass& cls);
    const ClassEntry* entry(const ScriptClass& cls) const;
    bool effective(const Script& s) const; // enabled on an active object
    bool may_run(const Script& s) const;   // effective, and not of a scene being replaced
    void change_active(Object& o, ObjectId id, bool on);
    void notify_activity(ObjectId id, bool now_on);
    void spread_activity(Object& o, bool now_on);
    Script* attach(ObjectId id, const ScriptClass& cls, bool enabled, std::unique_ptr<Script> made);
    uint32_t entry_index(const ScriptClass& cls) const; // classes_.size() when absent
    void index_class(uint32_t index);
    void forget_removed();
    void index_name(ObjectId id);
    void index_names(); // afresh, from the objects in scene order
    ObjectId copy_tree(ObjectId original, ObjectId parent, std::vector<std::pair<ObjectId, ObjectId>>& map);
    void create_steps(std::span<const ScriptId> fresh);
    void remove_tree(ObjectId id);
    void flush_removals();
    void apply_pending_load();
    void run_first_runs();
    void run_frame_steps();
    void run_due_steps();
    void run_due_sequences();
    void run_gui_passes(int passes);
    std::optional<std::string> press_one(ObjectId button);
    void after_host_input();
    TraceStamp stamp() const;

    std::vector<const ScriptClass*> classes_;
    Preferences& prefs_;
    AdService& ads_;
    const SceneSource& scenes_;
    Random random_;
    Device device_;
    Gui gui_;
    Trace trace_;
    Solids solids_;
    uint64_t solids_version_ = 0;
    CameraFollow follow_;

    std::vector<ObjectSlot> objects_;
    std::vector<uint32_t> free_objects_;
    std::vector<ObjectId> order_; // every live object, in scene order
    std::vector<ScriptSlot> scripts_;
    std::vector<uint32_t> free_scripts_;
    std::vector<ScriptId> script_order_; // every live script, in scene order
    std::vector<ClassEntry> class_entries_; // in the order of classes_
    std::vector<uint32_t> class_hash_;       // open addressing on the table's address; 0 is free
    std::vector<Named> names_; // open addressing on the name's hash, half full at most
    size_t named_ = 0;
    std::vector<ObjectId> cameras_; // in scene order
    std::vector<ObjectId> modals_;
    uint64_t next_created_ = 0;
    // The scripts each walk of a frame visits, in scene order: those still owed their first
    // run, and those of classes with a frame step or a GUI pass.
    std::vector<Script*> owed_first_run_;
    std::vector<Script*> frame_steppers_;
    std::vector<Script*> gui_drawers_;
    std::vector<std::unique_ptr<Script>> graveyard_; // removed scripts, freed after the callback
    std::vector<uint32_t> dead_objects_;
    std::vector<uint32_t> dead_scripts_;
    bool order_dirty_ = false;

    Timetable<Pending> steps_;
    Timetable<Sequence> sequences_;
    std::vector<Timetable<Pending>::Entry> due_steps_;      // this frame's, while they run
    std::vector<Timetable<Sequence>::Entry> due_sequences_; // likewise
    uint64_t next_seq_ = 0;

    double now_ = 0;
    float dt_ = 0;
    uint64_t frame_ = 0;
    int scene_index_ = -1;
    std::string scene_name_;
    int pending_load_ = -1;
    bool quit_ = false;
    std::deque<LogLine> log_;
    std::vector<std::string> diagnostics_;
};

// The lookups and the no-change case of a frame's calls, inline: scripts make them many
// times a frame, mostly with nothing to change.
inline World::Object* World::obj(ObjectId id) {
    if (!id || id.slot >= objects_.size()) return nullptr;
    ObjectSlot& s = objects_[id.slot];
    return s.live && s.gen == id.gen ? &s.obj : nullptr;
}

inline const World::Object* World::obj(ObjectId id) const {
    return const_cast<World*>(this)->obj(id);
}

// Inline: the story measures distances between objects many times a frame.
inline Vec3 World::position(ObjectId id) const {
    Vec3 p;
    for (const Object* o = obj(id); o; o = obj(o->parent))
        p = p + o->local_position;
    return p;
}

inline bool World::alive(ObjectId id) const {
    return obj(id) != nullptr;
}

inline void World::set_active(ObjectId id, bool on) {
    Object* o = obj(id);
    if (o && o->active_self != on) change_active(*o, id, on);
}

template <class T> T* World::get(Ref<T> ref) const {
    Script* s = get(ref.id);
    return s && &s->script_class() == &T::descriptor() ? static_cast<T*>(s) : nullptr;
}

template <class T> T* World::find_first() const {
    return static_cast<T*>(find_first(T::descriptor()));
}

template <class T> T* World::script_on(ObjectId id) const {
    return static_cast<T*>(script_on(id, T::descriptor()));
}

} // namespace rt
