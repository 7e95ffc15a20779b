/*
 * Reads the build list and the scene files it names, checks them, and builds a chosen scene's
 * objects in a World. SceneLibrary::open_files reads build.json; Data::scene then runs a
 * SceneReader over a file the first time that scene is needed and keeps the resulting SceneDesc.
 * The description refers to objects by their index in the scene, and instantiate turns those
 * indexes into ObjectIds as it creates the objects, then adds camera follows, buttons and scripts.
 * A fault found in a file is thrown as a SceneError, so instantiate works from a description that
 * has passed the checks.
 */
#include "engine/host/scene_files.h"

#include "engine/host/json_reading.h"
#include "engine/host/shown_text.h"
#include "engine/poses.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace rt {

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// A field value as the scene gives it, with objects already turned into scene indexes.
struct FieldValue {
    // Its kind decides which of the members below holds the value; the others keep their defaults.
    const FieldDesc* desc = nullptr;
    // An index into SceneDesc::objects; instantiate's ids list has the same order, so the index
    // finds the ObjectId there.
    int object = -1; // object, audio source, UI text
    std::vector<int> objects;
    float number = 0;
    int32_t integer = 0; // integer, enumeration
    bool flag = false;
    std::string text; // clip, sound, image
    std::vector<std::string> texts;
};

// One call a button makes when pressed. A target of -1 means the file named a class and no object;
// a null script means it named an object and no class.
struct BindingDesc {
    int target = -1;
    const ScriptClass* script = nullptr;
    const OpDesc* op = nullptr;
    int arg = 0;
};

// What a scene says of a button. The bindings are filled in after all objects are recorded, since
// they may name objects further down the file.
struct ButtonDesc {
    bool selectable = true;
    std::vector<BindingDesc> press;
};

// One object as the file describes it. The optional members keep a component that is absent apart
// from one that is present with default values: an empty text still gives the object a UI text.
struct ObjectDesc {
    std::string name;
    // Index of the parent, -1 for a top-level object. A parent is recorded before its children, so
    // this is less than the object's own index.
    int parent = -1;
    bool active = true;
    Vec3 position;
    // Left empty when the file gives none, so that instantiate then sets no direction.
    std::optional<Vec3> forward;
    bool camera = false;
    bool modal = false;
    std::optional<std::vector<std::string>> clips;
    std::optional<AudioSource> audio;
    std::optional<std::string> text;
    std::optional<ButtonDesc> button;
    std::optional<Look> look;
    int follow = -1; // the object a camera follows
    // Holds offset and look_height only; its camera and target handles are filled in by
    // instantiate, once there are ids.
    Follow follow_setting;
};

// One script to put on an object. Only the fields written in the file are listed, so the others
// keep the values the class starts with.
struct ScriptDesc {
    int object = -1;
    const ScriptClass* cls = nullptr;
    bool enabled = true;
    std::vector<FieldValue> fields;
};

// A whole scene after checking, with names resolved to indexes. It keeps no pointer into the JSON,
// which is gone once the reader returns.
struct SceneDesc {
    std::string name;
    fs::path file;
    std::vector<ObjectDesc> objects; // scene order: depth first, parents before children
    std::vector<ScriptDesc> scripts; // scene order
    std::vector<WalkStep> walkthrough;
};

// Extends a JSON path for messages: "look" and "size" give "look.size", while an empty path gives
// the key alone, without a leading dot.
std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string at_index(const std::string& path, size_t i) {
    return path + "[" + std::to_string(i) + "]";
}

// A scene file is read whole into memory: it is bounded like a scenario.
constexpr size_t largest_file = 16u << 20;

std::string quote(std::string_view s) {
    return quoted_text(s);
}

// The found value as a message shows it. Text of up to 40 bytes is shown as JSON; a longer array
// is reduced to its element count and a longer object to "an object", so one wrong value cannot
// flood the message.
std::string describe(const json& j) {
    switch (j.type()) {
    case json::value_t::object:
    case json::value_t::array: {
        // The replace handler matters: with the library's default, dump throws its own exception
        // on a string that is not valid UTF-8, and that would take the place of the SceneError
        // being built.
        std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
        if (text.size() <= 40) return shown_json(text);
        return j.is_array() ? "an array of " + std::to_string(j.size()) + " elements" : "an object";
    }
    case json::value_t::null:
        return "null";
    case json::value_t::string: {
        return quoted_text(j.get_ref<const std::string&>(), 57);
    }
    default:
        return shown_json(j.dump());
    }
}

// Joins the names that `name` gets from the items with commas, for the choices offered in a
// message; an empty list reads "none" so that the sentence still holds.
template <class List, class Name> std::string list_of(const List& items, Name name) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ", ";
        out += name(item);
    }
    return out.empty() ? "none" : out;
}

// The file being read, named as the message shows it.
class Source {
  public:
    explicit Source(std::string_view shown) : shown_(shown_text(shown, 400)) {}
    const std::string& shown() const { return shown_; }

    // Throws the SceneError in its common form, such as "scenes/A.json: objects[0].active:
    // expected true or false, found 3". It does not return, which is why callers go on after it as
    // if the check had passed.
    [[noreturn]] void fail(const std::string& path, const std::string& expected,
                           const std::string& found) const {
        std::string where = path.empty() ? "" : path + ": ";
        throw SceneError(shown_ + ": " + where + "expected " + expected + ", found " + found);
    }

    // The file's JSON; from the text a host was handed for it (null: none) if it was
    // handed the files.
    json read(const fs::path& file, std::optional<const std::string*> handed = std::nullopt) const {
        // Two kinds of nothing: an empty optional means read from the folder, while a null pointer
        // inside it means texts were handed over and this file is not among them.
        if (handed) {
            if (!*handed) throw SceneError(shown_ + ": no such file");
            // read_file_at_most sets the limit for files from the folder; handed text skips that
            // call, so the same limit is checked here.
            if ((*handed)->size() > largest_file)
                throw SceneError(shown_ + ": expected a scene file of at most 16 MiB, found more");
            return parse(**handed);
        }
        std::string text;
        switch (read_file_at_most(file, largest_file, text)) {
        case FileRead::done:
            return parse(text);
        case FileRead::cannot_open: {
            // The overload with an error code is used because the other one may throw a filesystem
            // error, and callers expect a SceneError.
            std::error_code ec;
            bool missing = !fs::exists(file, ec);
            throw SceneError(shown_ + (missing ? ": no such file" : ": cannot be read"));
        }
        case FileRead::too_long:
            throw SceneError(shown_ + ": expected a scene file of at most 16 MiB, found more");
        case FileRead::failed:
            break;
        }
        throw SceneError(shown_ + ": cannot be read");
    }

    // The members in the file's order, compared by length first: the page checks every
    // scene before its menu shows, and a phone pays for each comparison.
    const json* member(const json& j, std::string_view key) const {
        // Finds a key's value, or null when the key is absent. A key written with the value null
        // is still found, so "active": null is refused as no boolean and does not count as left
        // out.
        if (!j.is_object()) return nullptr;
        for (const auto& [name, value] : j.get_ref<const json::object_t&>())
            if (std::string_view(name) == key) return &value;
        return nullptr;
    }

    // Checks that j is an object with no keys but the listed ones. A misspelt optional key is thus
    // an error with the valid keys named; otherwise it would silently leave the default in place.
    const json& object(const json& j, const std::string& path,
                       std::initializer_list<const char*> keys) const {
        if (!j.is_object()) fail(path, "an object", describe(j));
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (const char* k : keys)
                known = known || it.key() == k;
            if (!known)
                fail(path, "one of the keys " + list_of(keys, [](const char* k) { return k; }),
                     quote(it.key()));
        }
        return j;
    }

    // Checks the kind only; the elements are left to the caller. `of` completes the message, as in
    // "an array of scripts".
    const json& array(const json& j, const std::string& path, const char* of) const {
        if (!j.is_array()) fail(path, std::string("an array of ") + of, describe(j));
        return j;
    }

    std::string string(const json& j, const std::string& path,
                       const char* expected = "a string") const {
        if (!j.is_string()) fail(path, expected, describe(j));
        return j.get<std::string>();
    }

    // As string(), but refuses an empty one, for names that others look up or that must say
    // something in a message.
    std::string name(const json& j, const std::string& path, const char* expected) const {
        std::string s = string(j, path, expected);
        if (s.empty()) fail(path, expected, "an empty string");
        return s;
    }

    bool flag(const json& j, const std::string& path) const {
        if (!j.is_boolean()) fail(path, "true or false", describe(j));
        return j.get<bool>();
    }

    // Reads a number as the 32-bit float the engine uses, and refuses what does not fit.
    float number(const json& j, const std::string& path, const char* expected = "a number") const {
        if (!j.is_number()) fail(path, expected, describe(j));
        double d = j.get<double>();
        // The range is tested before the cast, since converting a double beyond float's range is
        // undefined. 1e39 is a valid double but lies above FLT_MAX (about 3.4e38), so it fails
        // here.
        if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
            fail(path, std::string(expected) + " within the 32-bit range", describe(j));
        return static_cast<float>(d);
    }

    // The value if it is an integer that fits 32 bits, else nothing, so that each caller words its
    // own error. A number written with a point or exponent, such as 5.0, is held as a float and
    // gives nothing.
    std::optional<int32_t> int32(const json& j) const {
        // Unsigned comes first because the library's is_number_integer is true for unsigned values
        // too. The reader stores 5 as unsigned and -5 as signed; 2147483648 fails the first test
        // and ends in nothing.
        if (j.is_number_unsigned()) {
            uint64_t u = j.get<uint64_t>();
            if (u <= static_cast<uint64_t>(INT32_MAX)) return static_cast<int32_t>(u);
        } else if (j.is_number_integer()) {
            int64_t i = j.get<int64_t>();
            if (i >= INT32_MIN && i <= INT32_MAX) return static_cast<int32_t>(i);
        }
        return std::nullopt;
    }

    int32_t integer(const json& j, const std::string& path) const {
        std::optional<int32_t> v = int32(j);
        if (!v) fail(path, "a 32-bit integer", describe(j));
        return *v;
    }

    // Element faults name the element: a string in second place of a position is reported at
    // "position[1]", while a wrong count is reported at the array itself.
    Vec3 vec3(const json& j, const std::string& path) const {
        const char* expected = "[x, y, z] (three numbers)";
        if (!j.is_array() || j.size() != 3) fail(path, expected, describe(j));
        return {number(j[0], at_index(path, 0), expected),
                number(j[1], at_index(path, 1), expected),
                number(j[2], at_index(path, 2), expected)};
    }

    // Parses text into JSON and turns each kind of JsonFault into a SceneError. Syntax faults are
    // placed by line and column, the others by their path in the document.
    json parse(std::string_view text) const {
        auto [doc, fault] = JsonReader<json>::read(text);
        // The move is needed: doc is a structured binding, which a plain return would copy, and
        // the whole document hangs from it.
        if (!fault) return std::move(doc);
        switch (fault->kind) {
        case JsonFault::syntax:
            throw SceneError(shown_ + ": line " + std::to_string(fault->line) + ", column " +
                             std::to_string(fault->column) + ": invalid JSON, " + fault->detail);
        case JsonFault::repeated_key:
            // No break follows, as fail never returns; the same goes for the cases below.
            fail(fault->path, "each key once", "it twice");
        case JsonFault::too_deep:
            fail(fault->path,
                 "values nested at most " + std::to_string(json_max_nesting) + " deep",
                 "deeper ones");
        case JsonFault::number_range:
            fail(fault->path, "a number within the range of a 64-bit float", fault->found);
        }
        // Reached only by a kind not listed above; as it throws, every way out of the function
        // returns a document or ends in a SceneError.
        fail("", "a JSON value", "none");
    }

  private:
    std::string shown_;
};

using PoseTable = std::vector<std::pair<std::string, std::string>>; // clip -> pose kind

// Whether the build list's table has an entry for this clip, compared by exact name.
bool posed(const PoseTable& poses, std::string_view clip) {
    return std::any_of(poses.begin(), poses.end(), [&](const auto& p) { return p.first == clip; });
}

// One of the pose kinds figures know (docs/scenes.md).
std::string pose(const Source& src, const json& j, const std::string& path) {
    // Built as a string first because the same wording serves two faults: a value that is no
    // string, and a string that is no known kind.
    std::string expected = "a pose (" + list_of(pose_kinds, [](auto p) { return p; }) + ")";
    std::string p = src.string(j, path, expected.c_str());
    if (std::find(std::begin(pose_kinds), std::end(pose_kinds), p) == std::end(pose_kinds))
        src.fail(path, expected, describe(j));
    return p;
}

// The class with exactly this name, or null. Callers turn null into an error that carries the path
// of the name.
const ScriptClass* find_class(std::span<const ScriptClass* const> classes, std::string_view name) {
    for (const ScriptClass* c : classes)
        if (name == c->name) return c;
    return nullptr;
}

// What a field of this kind should hold, worded to follow "expected" in a message. It is used both
// for a wrong value and for a required field that is missing.
std::string expectation(const FieldDesc& f) {
    switch (f.kind) {
    case FieldKind::object:
        return "the name of an object in the scene";
    case FieldKind::object_list:
        return "an array of names of objects in the scene";
    case FieldKind::number:
        return "a number";
    case FieldKind::integer:
        return "a 32-bit integer";
    case FieldKind::flag:
        return "true or false";
    case FieldKind::enumeration:
        // Handled apart because the range below ends at size() - 1, which would wrap to a huge
        // number for an empty list. Three members read "a value 0 to 2".
        if (f.members.empty()) return "no value (the enumeration has no members)";
        return "one of " + list_of(f.members, [](const char* m) { return m; }) +
               " or a value 0 to " + std::to_string(f.members.size() - 1);
    case FieldKind::clip:
        return "a clip of the object's own animation component";
    case FieldKind::clip_list:
        return "an array of clips of the object's own animation component";
    case FieldKind::audio_source:
        return "the name of an object with an audio source";
    case FieldKind::audio_clip:
        return "the name of a sound";
    case FieldKind::ui_text:
        return "the name of an object with a UI text";
    case FieldKind::texture:
        return "the name of an image";
    }
    return "a value";
}

// Reads one scene file: a first pass records the objects, so that names may refer to
// objects further down; a second pass resolves fields and button bindings.
class SceneReader {
  public:
    // With a pose table, every clip a scene holds must have its pose there.
    SceneReader(std::string shown, std::span<const ScriptClass* const> classes,
                const PoseTable* poses = nullptr)
        : src_(std::move(shown)), classes_(classes), poses_(poses) {}

    // The parsed document is a temporary that lives until from() has returned. The pending lists
    // point into it, so they must not be used after that.
    SceneDesc read(const fs::path& file, std::optional<const std::string*> handed = std::nullopt) {
        return from(src_.read(file, handed), file);
    }
    SceneDesc read_text(std::string_view text) { return from(src_.parse(text), {}); }

    const Source& source() const { return src_; }

  private:
    // Runs the passes in the order they depend on each other: objects first, which fills index_
    // and classes_on_, then what refers to objects by name. A fault in any pass throws, so a
    // half-read scene never gets out.
    SceneDesc from(const json& doc, const fs::path& file) {
        src_.object(doc, "", {"name", "objects", "walkthrough"});
        const json* name = src_.member(doc, "name");
        if (!name) src_.fail("name", "the scene's name", "nothing");
        scene_.name = src_.name(*name, "name", "the scene's name");
        scene_.file = file;
        if (const json* objects = src_.member(doc, "objects")) {
            src_.array(*objects, "objects", "objects");
            for (size_t i = 0; i < objects->size(); ++i)
                object((*objects)[i], at_index("objects", i), -1);
        }
        // Fields can name objects anywhere in the scene and ask whether these have audio or text,
        // so this waits until all objects are recorded.
        for (const PendingScript& p : scripts_)
            scene_.scripts.push_back(script(p));
        // The button is there to be written to: a PendingButton is recorded only for an object
        // whose button was just made.
        for (const PendingButton& p : buttons_)
            scene_.objects[static_cast<size_t>(p.object)].button->press = press(p);
        for (const PendingFollow& p : follows_)
            follow(p);
        if (const json* w = src_.member(doc, "walkthrough")) walkthrough(*w, "walkthrough");
        // Moves the result out and leaves the reader's lists filled, so a reader serves for one
        // scene only; a second file needs a new one.
        return std::move(scene_);
    }

    // A script whose class is known but whose fields wait for the second pass. `fields` points
    // into the parsed document and is null when the key is absent.
    struct PendingScript {
        int object;
        const ScriptClass* cls;
        bool enabled;
        const json* fields;
        std::string path;
    };
    struct PendingButton {
        int object;
        const json* press;
        std::string path;
    };
    struct PendingFollow {
        int object;
        const json* follow;
        std::string path;
    };

    // Records one object and then, by recursion, its children, which gives the depth-first order.
    // What refers to other objects by name is only noted for the later passes.
    void object(const json& j, const std::string& path, int parent) {
        src_.object(j, path,
                    {"name", "active", "position", "forward", "camera", "modal", "clips", "audio",
                     "text", "button", "look", "follow", "scripts", "children"});
        ObjectDesc d;
        d.parent = parent;
        const json* name = src_.member(j, "name");
        if (!name) src_.fail(join(path, "name"), "the object's name", "nothing");
        d.name = src_.name(*name, join(path, "name"), "the object's name");
        // The place this object will take in scene_.objects. paths_ and classes_on_ grow by one
        // entry per object too, so the same index serves all three.
        int index = static_cast<int>(scene_.objects.size());
        // try_emplace leaves an existing entry alone, so on a duplicate `seen` still gives the
        // first holder, whose path the message shows.
        auto [seen, fresh] = index_.try_emplace(d.name, index);
        if (!fresh)
            src_.fail(join(path, "name"), "a name no other object of the scene has",
                      quote(d.name) + " (also " + paths_[static_cast<size_t>(seen->second)] + ")");
        paths_.push_back(path);

        if (const json* v = src_.member(j, "active"))
            d.active = src_.flag(*v, join(path, "active"));
        if (const json* v = src_.member(j, "position"))
            d.position = src_.vec3(*v, join(path, "position"));
        if (const json* v = src_.member(j, "forward")) {
            d.forward = src_.vec3(*v, join(path, "forward"));
            // A zero vector names no direction, so it is refused here, where the message can point
            // at the file.
            if (length(*d.forward) == 0)
                src_.fail(join(path, "forward"), "a direction (not all zero)", describe(*v));
        }
        if (const json* v = src_.member(j, "camera"))
            d.camera = src_.flag(*v, join(path, "camera"));
        if (const json* v = src_.member(j, "modal")) d.modal = src_.flag(*v, join(path, "modal"));
        if (const json* v = src_.member(j, "clips")) {
            std::string at = join(path, "clips");
            src_.array(*v, at, "clip names");
            // Made even for an empty list: "clips": [] gives the object a clip player without
            // clips, while a missing key gives it none.
            d.clips.emplace();
            for (size_t i = 0; i < v->size(); ++i) {
                d.clips->push_back(src_.name((*v)[i], at_index(at, i), "a clip name"));
                // With no pose table in the build list poses_ is null and clips are taken as they
                // are.
                if (poses_ && !posed(*poses_, d.clips->back()))
                    src_.fail(at_index(at, i), "a clip that the build list's poses give a pose",
                              describe((*v)[i]) + " (not among them)");
            }
        }
        if (const json* v = src_.member(j, "audio")) d.audio = audio(*v, join(path, "audio"));
        if (const json* v = src_.member(j, "text")) d.text = src_.string(*v, join(path, "text"));
        if (const json* v = src_.member(j, "button")) {
            std::string at = join(path, "button");
            src_.object(*v, at, {"selectable", "press"});
            d.button.emplace();
            if (const json* s = src_.member(*v, "selectable"))
                d.button->selectable = src_.flag(*s, join(at, "selectable"));
            if (const json* p = src_.member(*v, "press"))
                buttons_.push_back({index, p, join(at, "press")});
        }
        if (const json* v = src_.member(j, "look")) d.look = look(*v, join(path, "look"));
        // The target is looked up later, as the camera may stand before the object it follows.
        if (const json* v = src_.member(j, "follow")) follows_.push_back({index, v, join(path, "follow")});
        // This must come before the children are read: a child takes the list's size as its index,
        // so the parent has to be in it already. From here on d is moved from, and the object is
        // known by `index`.
        scene_.objects.push_back(std::move(d));
        classes_on_.emplace_back();

        if (const json* v = src_.member(j, "scripts")) {
            std::string at = join(path, "scripts");
            src_.array(*v, at, "scripts");
            for (size_t i = 0; i < v->size(); ++i)
                script_head((*v)[i], at_index(at, i), index);
        }
        if (const json* v = src_.member(j, "children")) {
            std::string at = join(path, "children");
            src_.array(*v, at, "objects");
            // Only a list with something in it counts as deeper, so an object at the deepest level
            // may still write "children": []. Top-level objects are read at depth_ 0, and one read
            // at depth_ 64 may have no children.
            if (!v->empty() && depth_ == max_depth)
                src_.fail(at, "objects nested at most " + std::to_string(max_depth) + " deep",
                          "deeper ones");
            depth_ += 1;
            for (size_t i = 0; i < v->size(); ++i)
                object((*v)[i], at_index(at, i), index);
            depth_ -= 1;
        }
    }

    // Reads an audio source; keys left out keep the defaults of AudioSource, so an empty object
    // gives an enabled source at volume 1 that is not playing.
    AudioSource audio(const json& j, const std::string& path) {
        src_.object(j, path, {"clip", "loop", "playing", "volume", "enabled"});
        AudioSource a;
        if (const json* v = src_.member(j, "clip")) a.clip = src_.string(*v, join(path, "clip"));
        if (const json* v = src_.member(j, "loop")) a.loop = src_.flag(*v, join(path, "loop"));
        if (const json* v = src_.member(j, "playing"))
            a.playing = src_.flag(*v, join(path, "playing"));
        if (const json* v = src_.member(j, "enabled"))
            a.enabled = src_.flag(*v, join(path, "enabled"));
        if (const json* v = src_.member(j, "volume")) {
            const char* expected = "a volume from 0 to 1";
            a.volume = src_.number(*v, join(path, "volume"), expected);
            if (a.volume < 0 || a.volume > 1)
                src_.fail(join(path, "volume"), expected, describe(*v));
        }
        return a;
    }

    // Reads how an object looks. Shape, colour and label are taken as any string; role and pose
    // must come from a fixed list, so a typing error in them is reported.
    Look look(const json& j, const std::string& path) {
        src_.object(j, path, {"shape", "colour", "label", "size", "role", "pose", "rest", "poses", "solid"});
        Look l;
        if (const json* v = src_.member(j, "shape")) l.shape = src_.string(*v, join(path, "shape"));
        if (const json* v = src_.member(j, "colour"))
            l.colour = src_.string(*v, join(path, "colour"));
        if (const json* v = src_.member(j, "label")) l.label = src_.string(*v, join(path, "label"));
        if (const json* v = src_.member(j, "size")) l.size = src_.vec3(*v, join(path, "size"));
        if (const json* v = src_.member(j, "role")) {
            static constexpr std::string_view roles[] = {"doctor", "nurse",  "patient",    "maid",
                                                         "visitor", "intern", "shopkeeper", "staff"};
            std::string expected = "a role (" + list_of(roles, [](auto r) { return r; }) + ")";
            l.role = src_.string(*v, join(path, "role"), expected.c_str());
            if (std::find(std::begin(roles), std::end(roles), l.role) == std::end(roles))
                src_.fail(join(path, "role"), expected, describe(*v));
        }
        if (const json* v = src_.member(j, "pose")) l.pose = pose(src_, *v, join(path, "pose"));
        if (const json* v = src_.member(j, "rest")) {
            const char* expected = "a height from 0 to 100";
            l.rest = src_.number(*v, join(path, "rest"), expected);
            if (!(*l.rest >= 0 && *l.rest <= 100)) src_.fail(join(path, "rest"), expected, describe(*v));
        }
        if (const json* v = src_.member(j, "poses")) {
            std::string at = join(path, "poses");
            if (!v->is_object()) src_.fail(at, "an object naming the pose of each clip", describe(*v));
            // Stored in the file's order. The pose kinds are checked, but the clip names are not
            // compared with the object's clips or with the build list.
            for (auto it = v->begin(); it != v->end(); ++it)
                l.poses.emplace_back(it.key(), pose(src_, it.value(), join(at, it.key())));
        }
        if (const json* v = src_.member(j, "solid")) l.solid = src_.flag(*v, join(path, "solid"));
        return l;
    }

    // A camera that follows someone: `object` (required), `offset`, `look_height`.
    void follow(const PendingFollow& p) {
        src_.object(*p.follow, p.path, {"object", "offset", "look_height"});
        // This reference stays valid while it is used, since the list of objects no longer grows
        // in this pass.
        ObjectDesc& d = scene_.objects[static_cast<size_t>(p.object)];
        if (!d.camera) src_.fail(p.path, "a follow setting on a camera object", "one on an object that is no camera");
        const json* target = src_.member(*p.follow, "object");
        std::string expected = "the name of an object for the camera to follow";
        if (!target) src_.fail(join(p.path, "object"), expected, "nothing");
        // Only the index is kept; offset and look_height below override the defaults of Follow
        // when they are given.
        d.follow = reference(*target, join(p.path, "object"), expected);
        if (const json* v = src_.member(*p.follow, "offset"))
            d.follow_setting.offset = src_.vec3(*v, join(p.path, "offset"));
        if (const json* v = src_.member(*p.follow, "look_height"))
            d.follow_setting.look_height = src_.number(*v, join(p.path, "look_height"));
    }

    // First pass over a script: settles its class and leaves the fields as a pointer for script().
    // The class is needed early because button bindings check which scripts an object carries.
    void script_head(const json& j, const std::string& path, int object) {
        src_.object(j, path, {"class", "enabled", "fields"});
        const json* name = src_.member(j, "class");
        if (!name) src_.fail(join(path, "class"), "a script class", "nothing");
        std::string cls_name = src_.string(*name, join(path, "class"), "a script class");
        const ScriptClass* cls = find_class(classes_, cls_name);
        if (!cls)
            src_.fail(join(path, "class"), "a script class", quote(cls_name) + " (no such class)");
        bool enabled = true;
        if (const json* v = src_.member(j, "enabled"))
            enabled = src_.flag(*v, join(path, "enabled"));
        scripts_.push_back({object, cls, enabled, src_.member(j, "fields"), path});
        // Kept in the order of the file, which decides the class binding() picks when several have
        // an operation of the same name.
        classes_on_[static_cast<size_t>(object)].push_back(cls);
    }

    const ObjectDesc& described(int index) const {
        return scene_.objects[static_cast<size_t>(index)];
    }

    // Turns an object's name into its scene index or fails with the caller's wording. It needs
    // index_ complete, so it is called only from the later passes.
    int reference(const json& j, const std::string& path, const std::string& expected) const {
        if (!j.is_string()) src_.fail(path, expected, describe(j));
        auto it = index_.find(j.get_ref<const std::string&>());
        if (it == index_.end())
            src_.fail(path, expected, describe(j) + " (no object of that name)");
        return it->second;
    }

    // Checks a clip name against the clips of the object that carries the script, whose index is
    // `self`. An object without a clip player and one whose player lacks the clip get different
    // messages.
    std::string clip(const json& j, const std::string& path, int self) const {
        const ObjectDesc& o = described(self);
        std::string expected = "a clip of the animation component on " + quote(o.name);
        std::string name = src_.name(j, path, expected.c_str());
        if (!o.clips) src_.fail(path, expected, describe(j) + " (it has none)");
        for (const std::string& c : *o.clips)
            if (c == name) return name;
        src_.fail(path, expected,
                  describe(j) + " (it holds " + list_of(*o.clips, [](const auto& c) { return c; }) +
                      ")");
    }

    // Reads one field value as its descriptor's kind demands and fills the matching member of
    // FieldValue; set_field later switches on the same kind to pick that member.
    FieldValue field(const FieldDesc& f, const json& j, const std::string& path, int self) const {
        FieldValue v;
        v.desc = &f;
        std::string expected = expectation(f);
        switch (f.kind) {
        case FieldKind::object:
            v.object = reference(j, path, expected);
            break;
        case FieldKind::audio_source:
        case FieldKind::ui_text: {
            v.object = reference(j, path, expected);
            const ObjectDesc& o = described(v.object);
            // The name exists, but the object must also have the component: an audio field needs
            // its audio, a text field its text.
            if (f.kind == FieldKind::audio_source ? !o.audio : !o.text)
                src_.fail(path, expected, describe(j) + " (it has none)");
            break;
        }
        case FieldKind::object_list:
            src_.array(j, path, "names of objects in the scene");
            for (size_t i = 0; i < j.size(); ++i)
                v.objects.push_back(
                    reference(j[i], at_index(path, i), "the name of an object in the scene"));
            break;
        case FieldKind::number:
            v.number = src_.number(j, path);
            break;
        case FieldKind::integer:
            v.integer = src_.integer(j, path);
            break;
        case FieldKind::flag:
            v.flag = src_.flag(j, path);
            break;
        case FieldKind::enumeration:
            v.integer = enum_value(f, j, path, expected);
            break;
        case FieldKind::clip:
            v.text = clip(j, path, self);
            break;
        case FieldKind::clip_list:
            src_.array(j, path, "clips of the object's own animation component");
            for (size_t i = 0; i < j.size(); ++i)
                v.texts.push_back(clip(j[i], at_index(path, i), self));
            break;
        case FieldKind::audio_clip:
        case FieldKind::texture:
            v.text = src_.string(j, path, expected.c_str());
            break;
        }
        return v;
    }

    // Accepts a member's name or its position. With members A, B and C, "B" gives 1 and 2 gives 2,
    // while 3, -1 and "D" are refused.
    int32_t enum_value(const FieldDesc& f, const json& j, const std::string& path,
                       const std::string& expected) const {
        if (j.is_string()) {
            for (size_t i = 0; i < f.members.size(); ++i)
                if (j.get_ref<const std::string&>() == f.members[i]) return static_cast<int32_t>(i);
        } else if (std::optional<int32_t> value = src_.int32(j)) {
            if (*value >= 0 && static_cast<size_t>(*value) < f.members.size()) return *value;
        }
        src_.fail(path, expected, describe(j));
    }

    // Second pass over a script: resolves the fields that are written, then makes sure that none
    // the class requires was left out.
    ScriptDesc script(const PendingScript& p) const {
        ScriptDesc d{p.object, p.cls, p.enabled, {}};
        std::string at = join(p.path, "fields");
        if (p.fields) {
            if (!p.fields->is_object())
                src_.fail(at, "an object of field values", describe(*p.fields));
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                // An unknown name is refused with the class's fields listed, so a misspelt field
                // cannot leave a default unnoticed.
                const FieldDesc* f = p.cls->find_field(it.key());
                if (!f)
                    src_.fail(
                        at,
                        std::string("a field of ") + p.cls->name + " (" +
                            list_of(p.cls->fields, [](const FieldDesc& x) { return x.name; }) + ")",
                        quote(it.key()));
                d.fields.push_back(field(*f, it.value(), join(at, it.key()), p.object));
            }
        }
        for (const FieldDesc& f : p.cls->fields) {
            // Presence is enough here, since a field that is present was read and checked by the
            // loop above.
            if (f.need != Need::required || (p.fields && p.fields->contains(f.name))) continue;
            src_.fail(join(at, f.name),
                      expectation(f) + " (a field of " + p.cls->name + " that the game reads)",
                      "nothing");
        }
        return d;
    }

    std::vector<BindingDesc> press(const PendingButton& p) const {
        src_.array(*p.press, p.path, "bindings");
        std::vector<BindingDesc> out;
        for (size_t i = 0; i < p.press->size(); ++i)
            out.push_back(binding((*p.press)[i], at_index(p.path, i)));
        return out;
    }

    // Checks one button binding, which has two forms: with "object", the call goes to a script on
    // that object; without it, "class" is required and the instance is found when the button is
    // pressed.
    BindingDesc binding(const json& j, const std::string& path) const {
        src_.object(j, path, {"object", "call", "arg", "class"});
        BindingDesc b;
        const json* target = src_.member(j, "object");
        const ScriptClass* only = nullptr;
        std::vector<const ScriptClass*> on;
        std::string target_name;
        if (!target) {
            // No object: the one instance of the class at the time of the press, as for a
            // manager that outlives the scene the button belongs to.
            const json* cls = src_.member(j, "class");
            if (!cls)
                src_.fail(join(path, "object"),
                          "the name of an object with a script, or a class whose one instance "
                          "is meant",
                          "nothing");
            std::string name = src_.string(*cls, join(path, "class"), "a script class");
            only = find_class(classes_, name);
            if (!only)
                src_.fail(join(path, "class"), "a script class", quote(name) + " (no such class)");
            // b.target stays -1, which instantiate turns into an empty handle; ButtonBinding takes
            // that as the one instance of the script.
            b.script = only;
        } else {
            b.target =
                reference(*target, join(path, "object"), "the name of an object with a script");
            // An object without scripts could never answer the call, so the binding is refused
            // here, while the path is at hand.
            on = classes_on_[static_cast<size_t>(b.target)];
            if (on.empty())
                src_.fail(join(path, "object"), "the name of an object with a script",
                          describe(*target) + " (it carries none)");
            target_name = quote(described(b.target).name);
            // With an object the class is optional and narrows the search to one of its scripts.
            // Left out, b.script stays null, which ButtonBinding takes as the first script that
            // has the operation.
            if (const json* cls = src_.member(j, "class")) {
                std::string expected = "a script class on " + target_name + " (" +
                                       list_of(on, [](const ScriptClass* c) { return c->name; }) +
                                       ")";
                std::string name = src_.string(*cls, join(path, "class"), expected.c_str());
                for (const ScriptClass* c : on)
                    if (name == c->name) only = c;
                if (!only) src_.fail(join(path, "class"), expected, describe(*cls));
                b.script = only;
            }
        }

        const json* call = src_.member(j, "call");
        // The classes whose operations may be called: the named one alone, or else those on the
        // target in script order.
        std::vector<const ScriptClass*> candidates = only ? std::vector{only} : on;
        std::vector<std::string_view> ops;
        // Two scripts can share an operation name, so each is listed once in the message.
        for (const ScriptClass* c : candidates)
            for (const OpDesc& o : c->ops)
                if (std::find(ops.begin(), ops.end(), o.name) == ops.end()) ops.push_back(o.name);
        std::string expected = "an operation of " +
                               (only ? std::string(only->name) : "a script on " + target_name) +
                               " (" + list_of(ops, [](std::string_view o) { return o; }) + ")";
        if (!call) src_.fail(join(path, "call"), expected, "nothing");
        std::string op = src_.string(*call, join(path, "call"), expected.c_str());
        const ScriptClass* owner = nullptr;
        for (const ScriptClass* c : candidates) {
            // Assigns and tests at once, and stops at the first class that has the operation. When
            // none has it, b.op ends null and the check after the loop reports it.
            if ((b.op = c->find_op(op))) {
                owner = c;
                break;
            }
        }
        if (!b.op) src_.fail(join(path, "call"), expected, describe(*call));

        std::string which = std::string(owner->name) + "." + b.op->name;
        const json* arg = src_.member(j, "arg");
        // The argument must be given exactly when the operation takes one: a missing one would
        // pass as 0, and a needless one would be dropped without a word.
        if (b.op->takes_arg && !arg)
            src_.fail(join(path, "arg"), "an integer argument, as " + which + " takes one",
                      "nothing");
        if (!b.op->takes_arg && arg)
            src_.fail(join(path, "arg"), "no argument, as " + which + " takes none",
                      describe(*arg));
        if (arg) b.arg = src_.integer(*arg, join(path, "arg"));
        return b;
    }

    // Reads the walkthrough steps. It runs after the other passes because it looks up objects by
    // name and asks whether they have a button.
    void walkthrough(const json& list, const std::string& path) {
        src_.array(list, path, "walkthrough steps");
        for (size_t i = 0; i < list.size(); ++i) {
            const json& j = list[i];
            std::string at = at_index(path, i);
            src_.object(j, at, {"walk_to", "within", "press", "leave"});
            WalkStep step;
            const json* target = nullptr;
            std::string key;
            for (auto [k, kind] :
                 {std::pair{"walk_to", WalkStep::walk_to}, std::pair{"press", WalkStep::press},
                  std::pair{"leave", WalkStep::leave}}) {
                const json* v = src_.member(j, k);
                if (!v) continue;
                // A second kind in the same step is a fault: with both walk_to and press it is
                // unclear which is meant. After the loop exactly one has been found, or the check
                // below fails.
                if (target)
                    src_.fail(join(at, k), "one of walk_to, press or leave",
                              "both " + key + " and " + k);
                target = v;
                key = k;
                step.kind = kind;
            }
            if (!target) src_.fail(at, "one of walk_to, press or leave", "none");
            std::string where = join(at, key);
            // True for leave as well as press: both name a button, and neither takes a distance.
            bool pressing = step.kind != WalkStep::walk_to;
            int object = reference(*target, where,
                                   pressing ? "the name of a button" : "the name of an object");
            if (pressing && !described(object).button)
                src_.fail(where, "the name of a button", describe(*target) + " (it is no button)");
            // The step keeps the object's name, not its index, so it can be used without the
            // scene's list of objects.
            step.object = described(object).name;
            if (const json* w = src_.member(j, "within")) {
                if (pressing)
                    src_.fail(join(at, "within"), "no distance for a press", describe(*w));
                step.within = src_.number(*w, join(at, "within"));
                // Zero is refused as well as negative distances.
                if (step.within <= 0)
                    src_.fail(join(at, "within"), "a distance above 0", describe(*w));
            }
            scene_.walkthrough.push_back(std::move(step));
        }
    }

    // Nesting is bounded so that a runaway file cannot exhaust the stack.
    static constexpr int max_depth = 64;
    // How many objects enclose the one being read. One level of children takes two levels of JSON
    // nesting, an object and an array, so this limit is met well before the JSON reader's 256.
    int depth_ = 0;
    Source src_;
    std::span<const ScriptClass* const> classes_;
    // Borrowed, and null when clips need no pose; the table must outlive the reader.
    const PoseTable* poses_;
    SceneDesc scene_;
    std::unordered_map<std::string, int> index_; // object name -> scene index
    std::vector<std::string> paths_;             // the JSON path of each object
    // The classes of the scripts on each object, by scene index, filled in by script_head.
    std::vector<std::vector<const ScriptClass*>> classes_on_;
    std::vector<PendingScript> scripts_;
    std::vector<PendingButton> buttons_;
    std::vector<PendingFollow> follows_;
};

// The directory as messages show it: its own name, as in "scenes/Level1.json".
std::string shown_dir(const fs::path& dir) {
    // A relative folder that names itself needs no working directory (the browser's
    // runtime has none).
    fs::path own = dir.lexically_normal();
    // A path with a trailing slash has an empty last part: "game/scenes/" becomes "game/scenes"
    // here, and so is shown as "scenes".
    if (!own.has_filename()) own = own.parent_path();
    if (dir.is_relative() && !own.empty() && own.filename() != "." && own.filename() != "..")
        return own.filename().generic_string();
    // Paths such as "." or ".." do not say what the folder is called, so the working directory is
    // brought in to find the name.
    fs::path p = fs::absolute(dir).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    // A folder given right under the root is named in full ("/tmp", as "tmp" would read as
    // a folder here); the root itself leaves "/build.json".
    if (dir.is_absolute() && p.parent_path() == p.root_path())
        return p == p.root_path() ? "" : p.generic_string();
    return p.filename().generic_string();
}

// A build-list entry must name a file inside the scene directory.
bool inside(const fs::path& entry) {
    // A root name is tested apart from is_absolute because on Windows "C:x.json" has a drive yet
    // is not absolute.
    if (entry.empty() || entry.is_absolute() || entry.has_root_name()) return false;
    // Any ".." part is refused, even in "a/../b.json", which would stay inside; the rule needs no
    // look at the disk.
    for (const fs::path& part : entry)
        if (part == "..") return false;
    return true;
}

// Writes one checked value into a live script through the field's address. Each cast must match
// the type the class declares for that kind: the descriptor is the only link, and the compiler
// cannot check it.
void set_field(const FieldValue& v, Script& script, const std::vector<ObjectId>& ids) {
    void* at = v.desc->address(script);
    switch (v.desc->kind) {
    case FieldKind::object:
    case FieldKind::audio_source:
    case FieldKind::ui_text:
        *static_cast<ObjectId*>(at) = ids[static_cast<size_t>(v.object)];
        break;
    case FieldKind::object_list: {
        auto& list = *static_cast<std::vector<ObjectId>*>(at);
        // The file's list replaces what the class put there by default and is not added to it.
        list.clear();
        for (int i : v.objects)
            list.push_back(ids[static_cast<size_t>(i)]);
        break;
    }
    case FieldKind::number:
        *static_cast<float*>(at) = v.number;
        break;
    case FieldKind::integer:
        *static_cast<int32_t*>(at) = v.integer;
        break;
    case FieldKind::flag:
        *static_cast<bool*>(at) = v.flag;
        break;
    // An enumeration field is a 4-byte enum; its value is copied bit for bit.
    case FieldKind::enumeration:
        // The enum's own type is not known here, and writing through an int32_t pointer would
        // break the aliasing rules, so the bytes are copied.
        std::memcpy(at, &v.integer, sizeof v.integer);
        break;
    case FieldKind::clip:
    case FieldKind::audio_clip:
    case FieldKind::texture:
        *static_cast<std::string*>(at) = v.text;
        break;
    case FieldKind::clip_list:
        *static_cast<std::vector<std::string>*>(at) = v.texts;
        break;
    }
}

} // namespace

// The state behind a SceneLibrary: the build list's settings and each listed scene, read at once
// or when first needed. files, shown and scenes run in step, with the build index as the common
// index.
struct SceneLibrary::Data {
    fs::path dir;
    std::optional<SceneTexts> texts; // the files as a host was handed them, else the folder's
    // A view, not a copy. The checked scenes also keep pointers to these classes and their fields
    // and operations, so the classes must outlive the library.
    std::span<const ScriptClass* const> classes;
    bool posed = false; // the build list has a pose table that every clip must be in
    PoseTable poses;
    float stride = default_stride;
    std::vector<fs::path> files;      // each listed file, in the scene directory
    std::vector<std::string> shown;   // each file as messages name it ("scenes/Level1.json")
    std::vector<std::optional<SceneDesc>> scenes; // empty until read and checked
    // How many entries of scenes are still empty.
    size_t unread = 0;

    // The scene at this build index, read and checked the first time it is asked for.
    const SceneDesc& scene(size_t i) {
        if (scenes[i]) return *scenes[i];
        // The test is on `posed`, not on the table's size: an empty "poses" object still demands a
        // pose of each clip, and so refuses them all.
        SceneReader reader(shown[i], classes, posed ? &poses : nullptr);
        SceneDesc scene = reader.read(files[i], handed(files[i]));
        // Compares with the scenes read so far; entry i is still empty and cannot match itself.
        // When scenes are read on demand, a double name therefore shows up at the later read of
        // the two.
        for (size_t k = 0; k < scenes.size(); ++k)
            if (scenes[k] && scenes[k]->name == scene.name)
                reader.source().fail("name", "a scene name no other scene of the build has",
                                     quote(scene.name) + " (also " + shown_text(shown[k], 400) + ")");
        // Stored only after the checks. If reading throws, the entry stays empty and unread keeps
        // its count, so the next request reads the file again.
        scenes[i] = std::move(scene);
        unread -= 1;
        return *scenes[i];
    }

    // The text handed over for this file (null when it was not), or nothing to read it
    // from the folder.
    std::optional<const std::string*> handed(const fs::path& file) const {
        if (!texts) return std::nullopt;
        // Texts are keyed by the path inside the scene directory with forward slashes: for dir
        // "scenes", the file "scenes/a/B.json" is looked up as "a/B.json".
        auto it = texts->find(file.lexically_relative(dir).generic_string());
        return it == texts->end() ? nullptr : &it->second;
    }
    bool exists(const fs::path& file) const {
        std::error_code ec;
        // With texts set, handed() returns a filled optional, so the dereference is valid and only
        // the pointer in it needs testing.
        return texts ? *handed(file) != nullptr : fs::is_regular_file(file, ec);
    }
};

// These members are defined here because Data is complete only in this file, and destroying a
// unique_ptr needs the complete type. A library that was moved from has no data_ and can only be
// assigned to or destroyed.
SceneLibrary::SceneLibrary() : data_(std::make_unique<Data>()) {}
SceneLibrary::SceneLibrary(SceneLibrary&&) noexcept = default;
SceneLibrary& SceneLibrary::operator=(SceneLibrary&&) noexcept = default;
SceneLibrary::~SceneLibrary() = default;

SceneLibrary SceneLibrary::open(const fs::path& dir, std::span<const ScriptClass* const> classes,
                                Reading reading) {
    // Named in full: a folder's own name alone would pass for the game's own scenes/.
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw SceneError(shown_text(dir.string(), 400) + ": expected a folder with build.json, found " +
                         (fs::exists(dir, ec) ? "a file" : "nothing"));
    return open_files(dir, std::nullopt, classes, reading);
}

// For a host that has the files in memory: dir need not exist, as it serves for messages and for
// forming the keys of texts.
SceneLibrary SceneLibrary::open(const fs::path& dir, SceneTexts texts,
                                std::span<const ScriptClass* const> classes, Reading reading) {
    return open_files(dir, std::move(texts), classes, reading);
}

// Reads build.json, then checks each entry before adding it. With Reading::every_scene the scenes
// are all read here; otherwise just the first is, and the rest wait for check_next or their first
// use.
SceneLibrary SceneLibrary::open_files(const fs::path& dir, std::optional<SceneTexts> texts,
                                      std::span<const ScriptClass* const> classes,
                                      Reading reading) {
    SceneLibrary lib;
    Data& d = *lib.data_;
    d.dir = dir;
    d.texts = std::move(texts);
    d.classes = classes;
    std::string shown = shown_dir(dir);
    Source build(shown + "/build.json");
    json list = build.read(dir / "build.json", d.handed(dir / "build.json"));
    build.object(list, "", {"scenes", "poses", "stride"});
    const json* files = build.member(list, "scenes");
    if (!files) build.fail("scenes", "an array of scene file names", "nothing");
    build.array(*files, "scenes", "scene file names");
    if (files->empty()) build.fail("scenes", "at least one scene file", "an empty array");

    const json* poses = build.member(list, "poses");
    // Set before any scene is read, since Data::scene hands the table to the reader on this flag.
    d.posed = poses != nullptr;
    if (poses) {
        if (!poses->is_object()) build.fail("poses", "an object naming the pose of each clip", describe(*poses));
        for (auto it = poses->begin(); it != poses->end(); ++it)
            d.poses.emplace_back(it.key(), pose(build, it.value(), join("poses", it.key())));
    }
    if (const json* stride = build.member(list, "stride")) {
        const char* expected = "a stride length from 0.2 to 5";
        d.stride = build.number(*stride, "stride", expected);
        if (!(d.stride >= 0.2f && d.stride <= 5)) build.fail("stride", expected, describe(*stride));
    }
    for (size_t i = 0; i < files->size(); ++i) {
        std::string path = at_index("scenes", i);
        const char* expected = "the name of a scene file in the scene directory";
        fs::path entry = build.name((*files)[i], path, expected);
        // Checked before the path is normalised, as that would fold "a/../b.json" into "b.json"
        // and hide the "..".
        if (!inside(entry))
            build.fail(path, expected, describe((*files)[i]) + " (outside the directory)");
        // Brings different spellings together, so that "./A.json" and "A.json" are caught as the
        // same file below.
        entry = entry.lexically_normal();
        for (size_t k = 0; k < d.files.size(); ++k)
            if (d.files[k] == dir / entry)
                build.fail(path, "a file not listed before",
                           describe((*files)[i]) + " (also scenes[" + std::to_string(k) + "])");
        if (!d.exists(dir / entry))
            build.fail(path, expected, describe((*files)[i]) + " (no such file)");
        d.files.push_back(dir / entry);
        d.shown.push_back(shown + "/" + entry.generic_string());
        // All three lists and the count must have this entry before d.scene(i) runs, since it
        // indexes them and lowers unread.
        d.scenes.emplace_back();
        d.unread += 1;
        if (reading == Reading::every_scene || i == 0) d.scene(i);
    }
    return lib;
}

// Checks a single scene's text and throws SceneError at the first fault; the description is
// dropped. There is no build list here, so neither poses nor names shared with other scenes are
// checked.
void SceneLibrary::check_scene(std::string_view text, std::string_view shown,
                               std::span<const ScriptClass* const> classes) {
    SceneReader(std::string(shown), classes).read_text(text);
}

// The pose a clip is shown in: the look's own entries win over the build list's, and an empty view
// means neither has the clip. The view points into the look or the library, so it lasts no longer
// than they do.
std::string_view SceneLibrary::pose_of(std::string_view clip, const Look* look) const {
    if (look)
        for (const auto& [name, kind] : look->poses)
            if (name == clip) return kind;
    for (const auto& [name, kind] : data_->poses)
        if (name == clip) return kind;
    return {};
}

float SceneLibrary::stride() const {
    return data_->stride;
}

// Reads the first unread scene and tells whether more remain, so a host can spread the work over
// several calls. With three scenes and only the first read, the first call returns true and the
// second false. A faulty scene throws and stays unread.
bool SceneLibrary::check_next() {
    for (size_t i = 0; i < data_->scenes.size() && data_->unread > 0; ++i)
        if (!data_->scenes[i]) {
            data_->scene(i);
            break;
        }
    return data_->unread > 0;
}

int SceneLibrary::unchecked() const {
    return static_cast<int>(data_->unread);
}

int SceneLibrary::count() const {
    return static_cast<int>(data_->scenes.size());
}

// Reads the scene if that has not happened yet, so it can throw SceneError. The index is used
// directly and must be from 0 to count() - 1, as for the other calls that take one.
std::string_view SceneLibrary::name(int build_index) const {
    return data_->scene(static_cast<size_t>(build_index)).name;
}

// Reads scenes in build order until the name turns up, as a name is known only from its file. An
// unknown name thus reads them all, and a faulty scene on the way throws.
int SceneLibrary::index_of(std::string_view name) const {
    for (size_t i = 0; i < data_->scenes.size(); ++i)
        if (data_->scene(i).name == name) return static_cast<int>(i);
    return -1;
}

// Taken from the build list alone, so it does not read the scene.
const fs::path& SceneLibrary::file(int build_index) const {
    return data_->files[static_cast<size_t>(build_index)];
}

// The span points into the stored scene, which is kept as long as the library's data lives.
std::span<const WalkStep> SceneLibrary::walkthrough(int build_index) const {
    return data_->scene(static_cast<size_t>(build_index)).walkthrough;
}

// Creates a scene's objects in the world in four rounds: objects with their components, camera
// follows, buttons, then scripts. The later rounds need ids of objects that may come after the one
// they belong to.
void SceneLibrary::instantiate(int build_index, World& world) const {
    // If the scene is still unread, this reads it and may throw, which happens before anything in
    // the world is touched.
    const SceneDesc& scene = data_->scene(static_cast<size_t>(build_index));
    std::vector<ObjectId> ids;
    ids.reserve(scene.objects.size());
    for (const ObjectDesc& o : scene.objects) {
        // The parent's id is already in the list, because parents come before their children in
        // the scene's order.
        ObjectId parent = o.parent >= 0 ? ids[static_cast<size_t>(o.parent)] : ObjectId{};
        ObjectId id = world.create_object(o.name, parent, o.active);
        ids.push_back(id);
        // A position in the file is an offset from the parent in world axes: a child at [1, 0, 0]
        // of a parent at (2, 0, 1) lands at (3, 0, 1). The parent must have its own final place by
        // then, which the order ensures.
        if (o.position != Vec3{}) world.set_position(id, world.position(parent) + o.position);
        if (o.forward) world.set_forward(id, *o.forward);
        if (o.camera) world.set_camera(id, true);
        if (o.modal) world.set_modal(id, true);
        if (o.clips) world.add_clips(id).clips = *o.clips;
        if (o.audio) world.add_audio(id) = *o.audio;
        if (o.text) world.add_text(id).text = *o.text;
        if (o.look) world.add_look(id) = *o.look;
        // Comes after position and look are set, so that both are in the world when the object is
        // handed to the solids.
        if (o.look && o.look->solid) world.solids().add(world, id);
    }
    // A loop of its own, since the followed object may come after the camera and would have no id
    // in the first one.
    for (size_t i = 0; i < scene.objects.size(); ++i)
        if (const ObjectDesc& o = scene.objects[i]; o.follow >= 0) {
            // A copy, so the stored scene keeps empty handles and can be instantiated again with
            // new ids.
            Follow f = o.follow_setting;
            f.camera = ids[i];
            f.target = ids[static_cast<size_t>(o.follow)];
            world.camera_follow().add(world, f);
        }
    // Bindings may name objects further down, so buttons come once every object exists.
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        const std::optional<ButtonDesc>& b = scene.objects[i].button;
        if (!b) continue;
        UiButton& button = world.add_button(ids[i]);
        button.selectable = b->selectable;
        // The bindings are built up from nothing, whatever the button holds when add_button
        // returns it.
        button.bindings.clear();
        for (const BindingDesc& d : b->press)
            button.bindings.push_back(
                {d.target >= 0 ? ids[static_cast<size_t>(d.target)] : ObjectId{}, d.script, d.op,
                 d.arg});
    }
    // Scripts come last, so object fields can be given any id of the scene. A script's fields are
    // written after add_script has returned, so the file's values are not yet in place during that
    // call.
    for (const ScriptDesc& s : scene.scripts) {
        Script* script = world.add_script(ids[static_cast<size_t>(s.object)], *s.cls, s.enabled);
        for (const FieldValue& v : s.fields)
            set_field(v, *script, ids);
    }
}

} // namespace rt
