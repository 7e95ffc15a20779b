#pragma once

#include "handles.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace rt {

class World;
class Script;

// What a scene file may put into a script field.
enum class FieldKind {
    object,       // a scene object (ObjectId)
    object_list,  // scene objects in order (std::vector<ObjectId>)
    number,       // 32-bit float
    integer,      // 32-bit signed integer
    flag,         // bool
    enumeration,  // 32-bit value, one of a fixed set of member names
    clip,         // a clip name of an animation component (std::string)
    clip_list,    // clip names (std::vector<std::string>)
    audio_source, // a scene object that carries an audio source (ObjectId)
    audio_clip,   // the name of a sound (std::string)
    ui_text,      // a scene object that carries a UI text (ObjectId)
    texture,      // the name of an image (std::string)
};

// A reference field that the game reads must be filled by the scene; one that no
// operation reads may be left out.
enum class Need { required, optional };

struct FieldDesc {
    const char* name;
    FieldKind kind;
    Need need;
    void* (*address)(Script&);
    std::span<const char* const> members; // enumeration member names, by value
};

// What a script keeps beyond the fields a scene fills: program-wide (static) fields and
// its own private state. Scenarios and tools read it; a scenario may seed the numbers,
// flags and members among it, within the range the game keeps them in. References the
// game forms itself (objects, scripts, a service's handles) are only read.
enum class StateKind {
    number,      // 32-bit float
    integer,     // 32-bit signed integer
    flag,        // bool
    enumeration, // 32-bit value, one of a fixed set of member names
    object,      // a scene object (ObjectId); reads empty once the object is removed
    script,      // a script (ScriptId, or a Ref of one); reads empty once it is removed
    count,       // 32-bit unsigned number (a service's handle, 0 for none)
};

struct StateDesc {
    const char* name;
    StateKind kind;
    bool shared;                           // one copy for the program: read without an instance
    const void* (*address)(const Script*); // shared: the argument is ignored and may be null
    std::span<const char* const> members;  // enumeration member names, by value
    // The values a number or integer is kept within.
    double lowest = -std::numeric_limits<float>::max();
    double highest = std::numeric_limits<float>::max();
    // An index into a list of the script's own: how many entries the list has now.
    size_t (*entries)(const Script&) = nullptr;

    constexpr StateDesc within(double low, double high) const {
        StateDesc d = *this;
        d.lowest = low;
        d.highest = high;
        return d;
    }
    constexpr StateDesc indexing(size_t (*count)(const Script&)) const {
        StateDesc d = *this;
        d.lowest = 0;
        d.entries = count;
        return d;
    }
    bool writable() const {
        return kind == StateKind::number || kind == StateKind::integer || kind == StateKind::flag ||
               kind == StateKind::enumeration;
    }
    // Where a scenario's value goes. The state is the script's own, never a constant.
    void* target(Script* s) const { return const_cast<void*>(address(s)); }
};

struct OpDesc {
    const char* name;
    void (*call)(Script&, int);
    bool takes_arg;
};

// What a script's gate asks of a patrolling character in its scene: the character in
// field `walker` must come within `distance` of the object in field `target`, or, with
// `beyond`, get at least that far from it again. Scene checkers read these.
struct PatrolNeed {
    const char* walker;
    const char* target;
    float distance;
    bool beyond = false;
};

// One table per script class: how to make it, the fields a scene fills and the
// public operations that delayed steps, buttons, animation events and scenarios call.
struct ScriptClass {
    const char* name;
    std::unique_ptr<Script> (*make)();
    std::unique_ptr<Script> (*clone)(const Script&);
    std::span<const FieldDesc> fields;
    std::span<const OpDesc> ops;
    void (*reset_statics)() = nullptr; // program-wide fields start afresh with each run
    std::span<const PatrolNeed> patrol_needs = {};
    std::span<const StateDesc> state = {};
    // Which of the frame's callbacks the class has, so that a frame passes over the
    // scripts of classes without one.
    bool has_first_run = true;
    bool has_frame = true;
    bool has_gui = true;

    const OpDesc* find_op(std::string_view op) const {
        for (const OpDesc& d : ops)
            if (names(d.name, op)) return &d;
        return nullptr;
    }
    // Whether a table's name is that text, read no further than the first difference.
    static bool names(const char* name, std::string_view text) {
        size_t i = 0;
        for (; i < text.size(); ++i)
            if (name[i] == '\0' || name[i] != text[i]) return false;
        return name[i] == '\0';
    }
    const FieldDesc* find_field(std::string_view field) const {
        for (const FieldDesc& d : fields)
            if (field == d.name) return &d;
        return nullptr;
    }
    const StateDesc* find_state(std::string_view name) const {
        for (const StateDesc& d : state)
            if (name == d.name) return &d;
        return nullptr;
    }
};

// A script component on a scene object. The world calls the callbacks at fixed
// moments of a frame; everything else goes through the operation table.
class Script {
  public:
    Script() = default;
    Script(const Script&) = default;
    Script& operator=(const Script&) = delete;
    virtual ~Script() = default;

    virtual void on_create() {}
    virtual void on_enable() {}
    virtual void on_disable() {}
    virtual void on_first_run() {}
    virtual void on_frame() {}
    virtual void on_gui() {}

    World& world() const { return *world_; }
    ObjectId object() const { return object_; }
    ScriptId id() const { return id_; }
    const ScriptClass& script_class() const { return *class_; }
    bool enabled() const { return enabled_; }

  private:
    friend class World;
    World* world_ = nullptr;
    const ScriptClass* class_ = nullptr;
    ObjectId object_;
    ScriptId id_;
    bool enabled_ = true;
    bool first_run_done_ = false;
    bool object_active_ = false; // its object and all the object's parents are active
    bool removed_ = false;       // gone with its object; freed after the callback
};

namespace detail {
template <class M> struct member_of;
template <class T, class V> struct member_of<V T::*> {
    using owner = T;
    using value = V;
};
template <class M> struct op_of;
template <class T> struct op_of<void (T::*)()> {
    using owner = T;
    static constexpr bool takes_arg = false;
};
template <class T> struct op_of<void (T::*)(int)> {
    using owner = T;
    static constexpr bool takes_arg = true;
};

template <class V> constexpr FieldKind natural_kind() {
    if constexpr (std::is_same_v<V, ObjectId>)
        return FieldKind::object;
    else if constexpr (std::is_same_v<V, std::vector<ObjectId>>)
        return FieldKind::object_list;
    else if constexpr (std::is_same_v<V, float>)
        return FieldKind::number;
    else if constexpr (std::is_same_v<V, int32_t>)
        return FieldKind::integer;
    else if constexpr (std::is_same_v<V, bool>)
        return FieldKind::flag;
    else if constexpr (std::is_same_v<V, std::vector<std::string>>)
        return FieldKind::clip_list;
    else
        static_assert(sizeof(V) == 0, "give this field's kind explicitly");
}

template <class V> constexpr bool kind_fits(FieldKind k) {
    switch (k) {
    case FieldKind::object:
    case FieldKind::audio_source:
    case FieldKind::ui_text:
        return std::is_same_v<V, ObjectId>;
    case FieldKind::object_list:
        return std::is_same_v<V, std::vector<ObjectId>>;
    case FieldKind::number:
        return std::is_same_v<V, float>;
    case FieldKind::integer:
        return std::is_same_v<V, int32_t>;
    case FieldKind::flag:
        return std::is_same_v<V, bool>;
    case FieldKind::enumeration:
        return std::is_enum_v<V> && sizeof(V) == 4;
    case FieldKind::clip:
    case FieldKind::audio_clip:
    case FieldKind::texture:
        return std::is_same_v<V, std::string>;
    case FieldKind::clip_list:
        return std::is_same_v<V, std::vector<std::string>>;
    }
    return false;
}

template <class V> constexpr StateKind state_kind() {
    if constexpr (std::is_same_v<V, float>)
        return StateKind::number;
    else if constexpr (std::is_same_v<V, int32_t>)
        return StateKind::integer;
    else if constexpr (std::is_same_v<V, bool>)
        return StateKind::flag;
    else if constexpr (std::is_enum_v<V> && sizeof(V) == 4)
        return StateKind::enumeration;
    else if constexpr (std::is_same_v<V, ObjectId>)
        return StateKind::object;
    else if constexpr (std::is_same_v<V, ScriptId> || requires(V v) { ScriptId{v.id}; })
        return StateKind::script;
    else if constexpr (std::is_same_v<V, uint32_t>)
        return StateKind::count;
    else
        static_assert(sizeof(V) == 0, "this kind of state cannot be read");
}

// A Ref is read as the ScriptId it holds.
template <class V> const void* state_address(const V& v) {
    if constexpr (!std::is_same_v<V, ScriptId> && requires(V x) { ScriptId{x.id}; })
        return &v.id;
    else
        return &v;
}

template <auto M> const void* state_of(const Script* s) {
    if constexpr (std::is_member_object_pointer_v<decltype(M)>) {
        using T = typename member_of<decltype(M)>::owner;
        return state_address(static_cast<const T*>(s)->*M);
    } else {
        (void)s;
        return state_address(*M);
    }
}

template <auto M> auto state_value() {
    if constexpr (std::is_member_object_pointer_v<decltype(M)>)
        return typename member_of<decltype(M)>::value{};
    else
        return std::remove_cvref_t<decltype(*M)>{};
}

template <auto M> void* address_of(Script& s) {
    using T = typename member_of<decltype(M)>::owner;
    return &(static_cast<T&>(s).*M);
}

// A class has its own step when the name found through it is not the base's.
template <class T> constexpr bool has_own_first_run =
    !std::is_same_v<decltype(&T::on_first_run), void (Script::*)()>;
template <class T> constexpr bool has_own_frame =
    !std::is_same_v<decltype(&T::on_frame), void (Script::*)()>;
template <class T> constexpr bool has_own_gui =
    !std::is_same_v<decltype(&T::on_gui), void (Script::*)()>;

template <auto M> void call_op(Script& s, int arg) {
    using T = typename op_of<decltype(M)>::owner;
    if constexpr (op_of<decltype(M)>::takes_arg)
        (static_cast<T&>(s).*M)(arg);
    else {
        (void)arg;
        (static_cast<T&>(s).*M)();
    }
}
} // namespace detail

// A field whose kind follows from its type (objects, lists, numbers, flags).
template <auto M> constexpr FieldDesc field(const char* name, Need need = Need::required) {
    using V = typename detail::member_of<decltype(M)>::value;
    return {name, detail::natural_kind<V>(), need, &detail::address_of<M>, {}};
}

// A field of a kind that its type alone does not tell (audio, UI text, clips, textures).
template <auto M, FieldKind K>
constexpr FieldDesc field(const char* name, Need need = Need::required) {
    using V = typename detail::member_of<decltype(M)>::value;
    static_assert(detail::kind_fits<V>(K), "the member's type does not hold this kind of field");
    static_assert(K != FieldKind::enumeration, "use enum_field for enumerations");
    return {name, K, need, &detail::address_of<M>, {}};
}

template <auto M>
constexpr FieldDesc enum_field(const char* name, std::span<const char* const> members) {
    using V = typename detail::member_of<decltype(M)>::value;
    static_assert(std::is_enum_v<V> && sizeof(V) == 4);
    return {name, FieldKind::enumeration, Need::optional, &detail::address_of<M>, members};
}

// An entry of a class's state table: a member (`&T::alpha`) or a static (`&T::clear_int`).
// Declared inside the class's own descriptor(), where its private members may be named.
template <auto M>
constexpr StateDesc state(const char* name, std::span<const char* const> members = {}) {
    using V = decltype(detail::state_value<M>());
    constexpr StateKind kind = detail::state_kind<V>();
    StateDesc d{};
    d.name = name;
    d.kind = kind;
    d.shared = !std::is_member_object_pointer_v<decltype(M)>;
    d.address = &detail::state_of<M>;
    d.members = members;
    return d;
}

template <auto M> constexpr OpDesc op(const char* name) {
    return {name, &detail::call_op<M>, detail::op_of<decltype(M)>::takes_arg};
}

template <class T>
constexpr ScriptClass make_script_class(const char* name, std::span<const FieldDesc> fields,
                                        std::span<const OpDesc> ops, void (*reset)() = nullptr,
                                        std::span<const PatrolNeed> patrol_needs = {},
                                        std::span<const StateDesc> state = {}) {
    return {name,
            []() -> std::unique_ptr<Script> { return std::make_unique<T>(); },
            [](const Script& s) -> std::unique_ptr<Script> {
                return std::make_unique<T>(static_cast<const T&>(s));
            },
            fields,
            ops,
            reset,
            patrol_needs,
            state,
            detail::has_own_first_run<T>,
            detail::has_own_frame<T>,
            detail::has_own_gui<T>};
}

} // namespace rt
