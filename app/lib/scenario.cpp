/*
 * Turns JSON text into a checked Scenario, or throws a ScenarioError that names the file and the
 * place in the document. Text goes through parse_json into a document, and Parser then walks it
 * with Node, a small view that joins a value to its path and does the type and range checks. Steps
 * are read in order, because device and ads steps build on the settings left by the steps before
 * them. Names of script classes, fields and operations are checked against the class table where
 * the class is known; a name that depends on an object in the scene is left for the run. The ads
 * and device readers also serve on their own, for text that holds just those settings.
 */
#include "app/lib/scenario.h"

#include "app/lib/scenario_text.h"
#include "app/lib/scenario_values.h"
#include "engine/host/json_reading.h"
#include "engine/host/shown_text.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>

namespace app {

namespace {

using json = nlohmann::json;
using Classes = std::span<const rt::ScriptClass* const>;
using steps::Expect;
using text::describe;
using text::join;

// 16 << 20 is 16777216 bytes. The message in load_scenario spells this out as 16 MiB, so the two
// change together.
constexpr std::uintmax_t largest_file = 16u << 20;
// The longest frame a frames step may ask for. The runtime moves walkers by sweeping the
// whole stride and runs whatever falls due in the frame, so any length plays correctly;
// an hour keeps one frame within the run's own default limit of game time.
constexpr int longest_frame = 3600;

// Gives nullptr for an unknown name and leaves the message to the caller, since some callers
// accept an object's name in the same place.
const rt::ScriptClass* find_class(Classes classes, std::string_view name) {
    for (const rt::ScriptClass* c : classes)
        if (name == c->name) return c;
    return nullptr;
}

// One value of the document, with the JSON path that messages name it by.
class Node {
  public:
    // The file name and the JSON value are borrowed, so both must outlive the node; the path is
    // its own. A null value stands for a key that is not there, and the checks below report it
    // like a value of the wrong type.
    Node(const std::string& file, const json* value, std::string path)
        : file_(file), v_(value), path_(std::move(path)) {}

    // A key given as JSON null is present; just a missing one is not.
    bool present() const { return v_ != nullptr; }
    // Dereferences without a check, so it is for nodes that came from get() or item(), or whose
    // key was tested with has() or present() first.
    const json& value() const { return *v_; }
    const std::string& path() const { return path_; }

    // For a value of the wrong type or range. The message reads "file: path: expected this, found
    // that", and the path part is left out for the root, whose path is empty.
    [[noreturn]] void expected(std::string_view what) const {
        throw ScenarioError(file_ + ": " + (path_.empty() ? "" : path_ + ": ") + "expected " +
                            std::string(what) + ", found " + describe(v_));
    }
    // For a value that is well formed but not allowed where it stands, such as two keys that
    // exclude each other. It gives the reason and does not describe the value.
    [[noreturn]] void refuse(std::string_view why) const {
        throw ScenarioError(file_ + ": " + (path_.empty() ? "" : path_ + ": ") + std::string(why));
    }

    void object(std::string_view what) const {
        if (!v_ || !v_->is_object()) expected(what);
    }
    // False, not an error, when this node is missing or is no object, so a caller can ask about a
    // key inside an optional object without testing for that object first.
    bool has(std::string_view key) const {
        return v_ && v_->is_object() && v_->find(key) != v_->end();
    }
    // Keys come from the file: one may hold any character, a NUL among them.
    Node child(std::string_view key) const {
        // A missing key still gives a node, with a null value and the full path. That is how
        // required keys are read: child("at").vec3(...) on a step without "at" fails with a
        // message that names "at".
        const json* c = nullptr;
        if (v_ && v_->is_object())
            if (auto it = v_->find(key); it != v_->end()) c = &*it;
        return {file_, c, rt::path_key(path_, key)};
    }
    // For optional keys. A key given as null is still returned, so the type check that follows
    // refuses it and it does not pass for an omitted key.
    std::optional<Node> get(std::string_view key) const {
        if (!has(key)) return std::nullopt;
        return child(key);
    }
    // The index is not checked: the caller must know that the value is an array and that i is
    // below its size.
    Node item(size_t i) const { return {file_, &(*v_)[i], path_ + "[" + std::to_string(i) + "]"}; }

    // Refuses keys outside `keys`; `what` names the kind of object for the message.
    void allow(std::initializer_list<std::string_view> keys, std::string_view what) const {
        // Walks the value directly, so the caller has to establish that it is an object
        // beforehand. Refusing through child(key) puts the offending key into the path, and a
        // misspelled optional key stops the load where it would otherwise be silently ignored.
        for (const auto& [key, value] : v_->items()) {
            bool known = false;
            for (std::string_view k : keys)
                known = known || k == key;
            if (known) continue;
            std::string list;
            for (std::string_view k : keys)
                list += (list.empty() ? "\"" : ", \"") + std::string(k) + "\"";
            child(key).refuse("unknown key; " + std::string(what) + " takes " + list);
        }
    }

    // An empty string is refused here, as names use this; text that may be empty goes through
    // any_text.
    std::string text(std::string_view what) const {
        if (!v_ || !v_->is_string() || v_->get_ref<const std::string&>().empty()) expected(what);
        return v_->get<std::string>();
    }
    std::string any_text(std::string_view what) const {
        if (!v_ || !v_->is_string()) expected(what);
        return v_->get<std::string>();
    }
    bool flag(std::string_view what) const {
        if (!v_ || !v_->is_boolean()) expected(what);
        return v_->get<bool>();
    }
    // Both ends are allowed unless min_allowed is false, which makes the lower one exclusive. With
    // min 0 and min_allowed false, 0 is refused and 0.001 passes, which gives the "above 0"
    // limits.
    double number(std::string_view what, double min, double max, bool min_allowed = true) const {
        if (!v_ || !v_->is_number()) expected(what);
        double d = v_->get<double>();
        if (!std::isfinite(d) || d > max || d < min || (!min_allowed && d == min)) expected(what);
        return d;
    }
    // Takes JSON integers only: 3 passes, 3.0 is a float to the JSON library and is refused. Both
    // ends of the range are allowed.
    int64_t integer(std::string_view what, int64_t min, int64_t max) const {
        if (!v_ || !v_->is_number_integer()) expected(what);
        // Unsigned values have to be tested before the conversion below. 18446744073709551615
        // would turn into -1 as an int64_t and then pass any range that allows -1.
        if (v_->is_number_unsigned() &&
            v_->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            expected(what);
        int64_t i = v_->get<int64_t>();
        if (i < min || i > max) expected(what);
        return i;
    }
    int32_t int32(std::string_view what) const {
        // The cast loses nothing, since integer() has already bounded the value to the range of
        // int32_t.
        return static_cast<int32_t>(integer(what, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
    }
    rt::Vec3 vec3(std::string_view what) const {
        if (!v_ || !v_->is_array() || v_->size() != 3) expected(what);
        float c[3];
        for (size_t i = 0; i < 3; ++i) {
            // The limit is tested on the double, before the conversion: 1e39 is a valid double but
            // is above FLT_MAX, about 3.4e38. The negated comparison would turn down a NaN as
            // well.
            const json& e = (*v_)[i];
            // A float holds no more: a larger number would not convert.
            if (!e.is_number() || !(std::fabs(e.get<double>()) <= FLT_MAX)) expected(what);
            c[i] = e.get<float>();
        }
        return {c[0], c[1], c[2]};
    }

  private:
    const std::string& file_;
    const json* v_;
    std::string path_;
};

// Gives the parsed document or throws. A syntax error is placed by line and column, since there is
// no finished value to name by a path; the other faults are placed by their JSON path.
json parse_json(std::string_view text, const std::string& file) {
    auto [doc, fault] = rt::JsonReader<json>::read(text);
    // A structured binding is not moved from implicitly on return, so without std::move the whole
    // document would be copied.
    if (!fault) return std::move(doc);
    // Prefix for the faults that have a path; at the root it is just the file name.
    std::string at = file + ": " + (fault->path.empty() ? "" : fault->path + ": ");
    switch (fault->kind) {
    case rt::JsonFault::syntax:
        throw ScenarioError(file + ": parse error at line " + std::to_string(fault->line) +
                            ", column " + std::to_string(fault->column) + ": " + fault->detail);
    case rt::JsonFault::repeated_key:
        throw ScenarioError(at + "the key is given twice");
    case rt::JsonFault::too_deep:
        throw ScenarioError(at + "expected values nested at most " +
                            std::to_string(rt::json_max_nesting) + " deep, found deeper ones");
    case rt::JsonFault::number_range:
        throw ScenarioError(at + "expected a number within the range of a 64-bit float, found " +
                            fault->found);
    }
    // Reached only with a fault kind outside the cases above, so that the function still ends in a
    // ScenarioError.
    throw ScenarioError(file + ": expected a JSON value");
}

// The order must match Expect::Kind, because expect() casts the index found here to that type:
// "active" is 0, "enabled" 1, "panel" 2. A new kind needs its name at the same place as its
// enumerator.
const char* const expect_names[] = {
    "active",     "enabled",    "panel", "anim",          "pref",   "field",  "text",     "scene",
    "log",        "no_log",     "sdk",   "camera",        "exists", "audio",  "position", "time",
    "diagnostic", "selectable", "quit",  "no_diagnostic", "gui",    "events", "near",     "banner"};

// A class's public fields, then what it keeps itself, as messages list them.
std::string fields_and_state(const rt::ScriptClass& cls) {
    std::vector<std::string> fields;
    for (const rt::FieldDesc& f : cls.fields)
        fields.emplace_back(f.name);
    std::string out = join(fields);
    if (cls.state.empty()) return out;
    std::vector<std::string> state;
    for (const rt::StateDesc& d : cls.state)
        state.emplace_back(d.name);
    return out + "; kept by the class itself: " + join(state);
}

// The order must match rt::Reachability: device() casts the index, so "mobile_data" becomes the
// value 1.
const char* const reach_names[] = {"none", "mobile_data", "local_network"};

// Builds the Scenario from a parsed document. It keeps no parsing state of its own: the device and
// ad settings that carry over between steps are passed by reference, and the readers that need no
// class table are static.
class Parser {
  public:
    Parser(const std::string& file, Classes classes) : file_(file), classes_(classes) {}

    Scenario scenario(const json& doc) {
        // The empty path marks the root, whose messages then name just the file.
        Node root(file_, &doc, "");
        root.object("a JSON object holding a scenario");
        root.allow({"scene", "dt", "seed", "device", "ads", "prefs", "prefs_refused", "gui_passes",
                    "steps"},
                   "a scenario");
        // Keys the file leaves out keep the defaults of Scenario, since each optional key below is
        // assigned only when it is given.
        Scenario s;
        s.file = file_;
        if (auto n = root.get("scene")) s.scene = scene(*n);
        // A tinier frame time would make waits run almost forever, or, rounded to a float
        // of 0, not at all.
        if (auto n = root.get("dt"))
            s.dt =
                static_cast<float>(n->number("a frame time in seconds, from 0.001 to 1", 0.001, 1));
        if (auto n = root.get("seed")) s.seed = seed(*n);
        // Writes just the keys given, on top of the default device. The same function applies
        // device steps later.
        if (auto n = root.get("device")) device(*n, s.device);
        if (auto n = root.get("ads")) ads(*n, s.ads);
        if (auto n = root.get("prefs")) {
            n->object("an object of preference keys and integer values");
            // The JSON library keeps object keys sorted, so the preferences come in key order and
            // not in the order of the file.
            for (const auto& [key, value] : n->value().items()) {
                Node v = n->child(key);
                if (key.empty()) v.refuse("a preference key cannot be empty");
                s.prefs.emplace_back(key, v.int32("a 32-bit integer"));
            }
        }
        if (auto n = root.get("prefs_refused")) s.prefs_refused = refused_writes(*n);
        // Older scenarios give the passes at the top; the device holds them now.
        if (auto n = root.get("gui_passes")) {
            // Either place may hold the value, but not both, even when they agree. If "device" is
            // missing, child() gives an empty node and has() answers false, so no separate test is
            // needed.
            if (root.child("device").has("gui_passes"))
                n->refuse("give the GUI passes once: here or as the device's \"gui_passes\"");
            s.device.gui_passes = gui_passes(*n);
        }
        // Read with child() and not get(), as the steps are required: a missing list gives the
        // same "expected an array of steps" message as a wrong type. An empty array is accepted.
        Node list = root.child("steps");
        if (!list.present() || !list.value().is_array()) list.expected("an array of steps");
        // Running copies, taken once the starting settings are complete. Steps change them in
        // turn, so a step that sets just "online" to false after a start with "memory_mb" 512
        // holds 512 and no connection. s.device and s.ads stay as they were at the start.
        rt::Device dev = s.device;
        rt::AdNetworkSettings ad = s.ads;
        for (size_t i = 0; i < list.value().size(); ++i)
            s.steps.push_back(step(list.item(i), i, dev, ad));
        // Tells whether an expectation needs the recorded events: those on events, and the ad
        // service ones that look at arguments or at whole calls. A plain count of a call by name
        // does not.
        auto reads_events = [](const Expect& e) {
            return e.kind == Expect::Kind::events ||
                   (e.kind == Expect::Kind::sdk && (e.calls || e.none || !e.args.empty()));
        };
        // One such step is enough to turn recording on for the whole scenario. The expectation
        // inside a wait_until sits one level down, so it is looked at separately.
        for (const Step& step : s.steps) {
            if (const auto* e = std::get_if<Expect>(&step.action))
                s.records_events = s.records_events || reads_events(*e);
            if (const auto* w = std::get_if<steps::WaitUntil>(&step.action))
                s.records_events = s.records_events || reads_events(w->expect);
        }
        return s;
    }

  private:
    // The store's writes it refuses, counted from 1: in increasing order, each once.
    static std::vector<uint64_t> refused_writes(const Node& n) {
        constexpr std::string_view what = "a write's number from 1, above the one before";
        if (!n.value().is_array()) n.expected("an array of write numbers");
        std::vector<uint64_t> writes;
        for (size_t i = 0; i < n.value().size(); ++i) {
            // The smallest number allowed next. For [2, 5] it is 1, then 3; for [2, 2] the second
            // item is below 3 and is refused. That keeps the list strictly increasing, the order
            // RefusedWrites relies on when it steps through it.
            int64_t min = writes.empty() ? 1 : static_cast<int64_t>(writes.back()) + 1;
            writes.push_back(static_cast<uint64_t>(
                n.item(i).integer(what, min, std::numeric_limits<int64_t>::max())));
        }
        return writes;
    }

    // A string gives a name with index 0, and an integer gives an empty name with the index, up to
    // 1 << 20, or 1048576. text() refuses an empty string, so an empty name can only mean that the
    // index was chosen.
    SceneChoice scene(const Node& n) const {
        if (n.value().is_string()) return {n.text("a scene name or build index"), 0};
        return {"", static_cast<int>(n.integer("a scene name or build index", 0, 1 << 20))};
    }

    static uint64_t seed(const Node& n) {
        // An unsigned value is taken whole, so seeds above the largest int64_t are accepted too.
        // What is left goes through integer(), which refuses negative numbers and other types.
        if (n.value().is_number_unsigned()) return n.value().get<uint64_t>();
        return static_cast<uint64_t>(
            n.integer("a seed: an integer from 0", 0, std::numeric_limits<int64_t>::max()));
    }

  public:
    static int gui_passes(const Node& n) {
        // One range for the three places that give passes: the top of the scenario and the
        // device's two keys.
        return static_cast<int>(n.integer("a number of GUI passes from 0 to 16", 0, 16));
    }

    // Changes only the keys given and leaves the rest of d alone; starting settings and device
    // steps both depend on that. Keys are applied as they are read, so when a later one is refused
    // the earlier ones are already in d.
    static void device(const Node& n, rt::Device& d) {
        n.object("an object with memory_mb, online, reach, screen, gui_passes or input_gui_passes");
        n.allow({"memory_mb", "online", "reach", "screen", "gui_passes", "input_gui_passes"},
                "the device");
        // Both keys write d.reach, so with both given the result would depend on which is read
        // last.
        if (n.has("online") && n.has("reach"))
            n.refuse("give either \"online\" or \"reach\", not both");
        if (auto m = n.get("memory_mb"))
            d.memory_mb = static_cast<int>(m->integer("megabytes of memory, from 0", 0, 1 << 24));
        // "online" is the short form: true means the local network, false no connection. Mobile
        // data can be asked for only with "reach".
        if (auto o = n.get("online"))
            d.reach =
                o->flag("true or false") ? rt::Reachability::local_network : rt::Reachability::none;
        if (auto r = n.get("reach")) {
            std::string what = "\"none\", \"mobile_data\" or \"local_network\"";
            std::string v = r->text(what);
            int i = 0;
            // Searches by index with an empty body; i is 3 when no name matched, and otherwise it
            // is the enumerator's value.
            for (; i < 3 && v != reach_names[i]; ++i) {
            }
            if (i == 3) r->expected(what);
            d.reach = static_cast<rt::Reachability>(i);
        }
        if (auto sc = n.get("screen")) {
            const char* what = "a screen size [width, height] in pixels, each from 1 to 16384";
            // The size is tested before item() is used, as item() does not check its index.
            if (!sc->value().is_array() || sc->value().size() != 2) sc->expected(what);
            d.screen_width = static_cast<int>(sc->item(0).integer(what, 1, 16384));
            d.screen_height = static_cast<int>(sc->item(1).integer(what, 1, 16384));
        }
        if (auto g = n.get("gui_passes")) d.gui_passes = gui_passes(*g);
        if (auto g = n.get("input_gui_passes")) d.input_gui_passes = gui_passes(*g);
    }

    // Like device(), changes only the keys given, so an ads step can alter one setting and keep
    // the others as earlier steps left them.
    static void ads(const Node& n, rt::AdNetworkSettings& a) {
        n.object("an object of ad network settings");
        n.allow({"ready_delay", "init_success", "init_error", "interstitial_loaded",
                 "rewarded_loaded", "ad_open_seconds", "banner_load_delay", "banner_load_fails",
                 "interstitial_min_interval"},
                "the ad network");
        // Upper limit of the durations below, in seconds. It also keeps them finite.
        const double day = 86400;
        if (auto v = n.get("ready_delay")) a.ready_delay = v->number("seconds, from 0", 0, day);
        if (auto v = n.get("init_success")) a.init_success = v->flag("true or false");
        // The message may be empty, so this does not use text().
        if (auto v = n.get("init_error")) a.init_error = v->any_text("an error message");
        if (auto v = n.get("interstitial_loaded")) a.interstitial_loaded = v->flag("true or false");
        if (auto v = n.get("rewarded_loaded")) a.rewarded_loaded = v->flag("true or false");
        if (auto v = n.get("ad_open_seconds"))
            a.ad_open_seconds = v->number("seconds, from 0", 0, day);
        if (auto v = n.get("banner_load_delay"))
            a.banner_load_delay = v->number("seconds, from 0", 0, day);
        if (auto v = n.get("banner_load_fails")) a.banner_load_fails = v->flag("true or false");
        if (auto v = n.get("interstitial_min_interval"))
            a.interstitial_min_interval = v->number("seconds, from 0", 0, day);
    }

  private:
    // For places where only a class will do: an unknown name throws with the list of known
    // classes. The reference is to the table's own entry and steps keep its address, so the
    // classes must outlive the Scenario.
    const rt::ScriptClass& script_class(const Node& n) const {
        std::string name = n.text("the name of a script class");
        if (const rt::ScriptClass* c = find_class(classes_, name)) return *c;
        std::vector<std::string> known;
        for (const rt::ScriptClass* c : classes_)
            known.emplace_back(c->name);
        n.expected("a script class of the game (" + join(known) + ")");
    }

    // Finds the kind of step from the one key that names it, then reads the keys of that kind.
    // `index` is the step's place in the list. A device or ads step also updates `dev` or `ad`, so
    // the calls must follow the order of the list.
    Step step(const Node& n, size_t index, rt::Device& dev, rt::AdNetworkSettings& ad) const {
        static const char* const kinds[] = {
            "wait",     "frames",     "put",    "walk_to",    "steer",     "press", "call",
            "activate", "deactivate", "device", "ads",        "ads_event", "load",  "set",
            "enable",   "disable",    "remove", "wait_until", "expect"};
        std::string all;
        for (const char* k : kinds)
            all += (all.empty() ? "" : ", ") + std::string(k);
        n.object("a step: an object with one of " + all);
        // An expectation's own keys may repeat a step's name (`sdk` has a `call`).
        std::string kind = n.has("expect") ? "expect" : "";
        // With "expect" there, the other names are not looked at here; expect() has its own list
        // of allowed keys. Otherwise a second name is an error: {"wait": 1, "press": "a"} is
        // refused as holding both "wait" and "press".
        for (const char* k : kinds) {
            if (!n.has(k) || kind == "expect") continue;
            if (!kind.empty())
                n.refuse("one step per object: found both \"" + kind + "\" and \"" + k + "\"");
            kind = k;
        }
        if (kind.empty()) n.expected("a step: an object with one of " + all);

        Step s;
        s.index = index;
        // The kind names the step for now; expect() replaces it with a longer label such as
        // "expect panel".
        s.label = kind;
        // The value under the naming key, which is the step's main argument. The other arguments
        // are read from n, beside it.
        Node main = n.child(kind);
        std::string what = "a " + kind + " step";
        if (kind == "wait") {
            n.allow({"wait"}, what);
            s.action = steps::Wait{main.number("seconds of game time, from 0", 0, 86400)};
        } else if (kind == "frames") {
            // allow() comes first in each branch, so a key that belongs to another kind of step is
            // refused before anything is read.
            n.allow({"frames", "dt"}, what);
            steps::Frames f{main.integer("a number of frames, from 0", 0, 10'000'000), {}};
            // The upper limit is far above the 1 second that the scenario's own "dt" may have, as
            // a single step may ask for a few very long frames. Without the key the field stays
            // unset.
            if (auto d = n.get("dt"))
                f.dt = static_cast<float>(d->number("a frame time in seconds, from 0.001 to " +
                                                        std::to_string(longest_frame),
                                                    0.001, longest_frame));
            s.action = f;
        } else if (kind == "put") {
            n.allow({"put", "at", "near", "offset"}, what);
            steps::Put p;
            p.object = main.text("the name of an object");
            // The two are equal when both keys are given or neither is, so this one test asks for
            // exactly one of them. The same form is used further down for other pairs.
            if (n.has("at") == n.has("near"))
                n.refuse("a put step takes either \"at\" or \"near\"");
            if (n.has("offset") && !n.has("near"))
                n.child("offset").refuse("\"offset\" goes with \"near\"");
            // p.at has two meanings: the position itself with "at", or the offset from the named
            // object with "near". p.near is set in the second case only.
            if (n.has("at"))
                p.at = n.child("at").vec3("a position [x, y, z]");
            else {
                p.near = n.child("near").text("the name of an object");
                if (auto o = n.get("offset")) p.at = o->vec3("an offset [x, y, z]");
            }
            s.action = p;
        } else if (kind == "walk_to") {
            n.allow({"walk_to", "object", "within", "limit"}, what);
            steps::WalkTo w;
            w.target = main.text("the name of an object to walk to");
            if (auto o = n.get("object")) w.object = o->text("the name of the walker");
            // The last argument excludes 0: with no distance or no time allowed, the walk could
            // not be a useful request.
            if (auto o = n.get("within"))
                w.within = static_cast<float>(o->number("a distance above 0", 0, 1e6, false));
            if (auto o = n.get("limit")) w.limit = o->number("seconds above 0", 0, 86400, false);
            s.action = w;
        } else if (kind == "steer") {
            n.allow({"steer", "object"}, what);
            steps::Steer st;
            // The direction is taken as given, neither scaled nor limited in length, so recorded
            // steering values come back unchanged.
            st.direction = main.vec3("a joystick direction [x, y, z]");
            if (auto o = n.get("object")) st.object = o->text("the name of the walker");
            s.action = st;
        } else if (kind == "press") {
            n.allow({"press"}, what);
            steps::Press p;
            // A single name is stored as a list of one, so both forms give the same kind of step.
            // The order of a list is kept, and an empty list is refused because the step would
            // press nothing.
            if (main.value().is_array()) {
                const char* names = "a list of the button objects pressed in one frame, in order";
                if (main.value().empty()) main.expected(names);
                for (size_t i = 0; i < main.value().size(); ++i)
                    p.objects.push_back(main.item(i).text("the name of a button object"));
            } else {
                p.objects.push_back(
                    main.text("the name of a button object, or a list of them pressed in turn"));
            }
            s.action = p;
        } else if (kind == "call") {
            n.allow({"call", "method", "arg"}, what);
            s.action = call(n, main);
        } else if (kind == "activate" || kind == "deactivate") {
            n.allow({kind}, what);
            s.action = steps::Activation{main.text("the name of an object"), kind == "activate"};
        } else if (kind == "device") {
            n.allow({"device"}, what);
            // The step stores the whole device after the change and not just the keys it gave, so
            // it can be applied without knowledge of earlier steps. The ads step below works the
            // same way.
            device(main, dev);
            s.action = steps::SetDevice{dev};
        } else if (kind == "ads") {
            n.allow({"ads"}, what);
            ads(main, ad);
            s.action = steps::SetAds{ad};
        } else if (kind == "ads_event") {
            n.allow({"ads_event", "code", "message", "view"}, what);
            steps::AdsEvent e;
            const char* event_kind = "an ad network event, such as \"interstitial_error\" or "
                                     "\"banner_failed_to_load\"";
            e.kind = main.text(event_kind);
            // Checked against the simulated network's own list, so a misspelled event stops the
            // load and not a run half way through.
            if (!rt::SimulatedAdNetwork::known_event_kind(e.kind)) main.expected(event_kind);
            if (auto c = n.get("code")) e.code = c->int32("an integer error code");
            if (auto m = n.get("message")) e.message = m->any_text("an error message");
            if (auto v = n.get("view"))
                e.view = static_cast<rt::BannerView>(
                    v->integer("a banner view number (0 for every view)", 0, UINT32_MAX));
            s.action = e;
        } else if (kind == "load") {
            n.allow({"load"}, what);
            s.action = steps::Load{scene(main)};
        } else if (kind == "set") {
            n.allow({"set", "object", "class", "to"}, what);
            s.action = set(n, main);
        } else if (kind == "enable" || kind == "disable") {
            n.allow({kind, "component"}, what);
            steps::Enable e;
            e.on = kind == "enable";
            // The main value changes its meaning here: with "component" it names an object and the
            // class comes from "component"; without it the value is the class itself and e.object
            // is left alone.
            if (auto c = n.get("component")) {
                e.object = main.text("the name of an object");
                e.cls = &script_class(*c);
            } else {
                // Without a component the name is a class: its one instance in the scene.
                std::string name = main.text("the name of a script class");
                // Uses find_class and not script_class to give its own message, which also points
                // to the "component" form for someone who wrote an object's name.
                e.cls = find_class(classes_, name);
                if (!e.cls)
                    main.expected("a script class of the game (or an object's name with "
                                  "\"component\")");
            }
            s.action = e;
        } else if (kind == "remove") {
            n.allow({"remove"}, what);
            s.action = steps::Remove{main.text("the name of an object")};
        } else if (kind == "wait_until") {
            n.allow({"wait_until", "limit"}, what);
            steps::WaitUntil w;
            main.object("an expectation: an object with \"expect\"");
            // Tested here because expect() would otherwise complain about a missing kind and not
            // about the missing expectation.
            if (!main.has("expect")) main.expected("an expectation: an object with \"expect\"");
            // The nested object plays the part of a step, so messages carry the path below
            // "wait_until". The label goes to w.label and s.label stays "wait_until".
            w.expect = expect(main, main.child("expect"), w.label);
            // Only the span is refused. "never" on its own is still allowed, as it can be judged
            // at a single moment.
            if (w.expect.near_to.span_frames || w.expect.near_to.span_seconds)
                main.refuse("wait_until tries its expectation before each frame: a span of "
                            "frames does not go in it");
            if (auto l = n.get("limit")) w.limit = l->number("seconds above 0", 0, 86400, false);
            s.action = w;
        } else {
            // Only "expect" is left for this branch. A new name in `kinds` needs a branch of its
            // own above, or it would be read as an expectation.
            s.action = expect(n, main, s.label);
        }
        return s;
    }

    // Checks as much as can be known before the scene exists. With "class" the field and the value
    // are checked exactly; with "object" it is enough that some class has such a field and the
    // value fits it.
    steps::Set set(const Node& n, const Node& main) const {
        steps::Set st;
        st.field = main.text("the name of a script field");
        if (n.has("object") == n.has("class"))
            n.refuse("a set step takes either \"object\" or \"class\"");
        // A missing "to" is refused, while a null passes on to the misfit checks, which judge it
        // against the field's type.
        Node to = n.child("to");
        if (!to.present()) to.expected("the field's new value");
        st.to = to.value();
        if (n.has("object")) {
            st.target = n.child("object").text("the name of an object");
            // Which class holds the field is known once the object's scripts are there; the
            // value must at least fit a field, or what a class keeps, of that name.
            std::optional<std::string> misfit;
            bool read_only = false;
            // Stops at the first class whose field or state of that name takes the value. If
            // "speed" is a number in one class and a text in another, a text is accepted, as the
            // object may carry the second. Otherwise `misfit` holds the last reason found.
            for (const rt::ScriptClass* c : classes_) {
                if (const rt::FieldDesc* f = c->find_field(st.field)) {
                    misfit = values::field_misfit(*f, st.to);
                    if (!misfit) return st;
                } else if (const rt::StateDesc* d = c->find_state(st.field)) {
                    // A state that cannot be written does not end the search, since another class
                    // may have a writable one of the same name. It is remembered for the message.
                    read_only = read_only || !d->writable();
                    if (!d->writable()) continue;
                    misfit = values::state_misfit(*d, st.to);
                    if (!misfit) return st;
                }
            }
            // The most telling message goes first: a name that exists but does not take the value,
            // then a name that can only be read, and last a name that no class has.
            if (misfit) to.expected(*misfit);
            if (read_only)
                main.refuse(st.field +
                            " is a reference its class forms itself: set cannot write it");
            main.expected("the name of a script field, or of what a class keeps itself");
        }
        // From here the class is known, so a misfit is final and there is no other class to try.
        st.cls = &script_class(n.child("class"));
        st.target = st.cls->name;
        std::string name = std::string(st.cls->name) + "." + st.field;
        if (const rt::FieldDesc* f = st.cls->find_field(st.field)) {
            if (std::optional<std::string> misfit = values::field_misfit(*f, st.to))
                to.expected(*misfit);
            return st;
        }
        // Public fields are looked up first, so a field wins over a state of the same name, as in
        // the search above.
        const rt::StateDesc* d = st.cls->find_state(st.field);
        if (!d)
            main.expected("a field of " + std::string(st.cls->name) + " (" +
                          fields_and_state(*st.cls) + ")");
        if (!d->writable())
            main.refuse(name + " is a reference the class forms itself: set cannot write it");
        if (std::optional<std::string> misfit = values::state_misfit(*d, st.to))
            to.expected(*misfit);
        return st;
    }

    // Checks the operation and its argument when the target is a class. For an object, only the
    // form of the keys is checked here.
    steps::Call call(const Node& n, const Node& main) const {
        steps::Call c;
        c.target = main.text("the name of a script class or of an object");
        // Classes come first: a name that is both a class and an object is taken as the class.
        c.cls = find_class(classes_, c.target);
        Node method = n.child("method");
        c.method = method.text("the name of an operation");
        if (auto a = n.get("arg")) c.arg = a->int32("a 32-bit integer argument");
        if (!c.cls) return c; // an object: its scripts are known once the scene is there
        const rt::OpDesc* op = c.cls->find_op(c.method);
        if (!op) {
            std::vector<std::string> ops;
            for (const rt::OpDesc& d : c.cls->ops)
                ops.emplace_back(d.name);
            method.expected("an operation of " + c.target + " (" + join(ops) + ")");
        }
        // The argument is checked both ways: a missing one and a needless one are each refused, so
        // a call cannot silently drop a number the file gave.
        if (op->takes_arg && !c.arg)
            n.refuse(c.target + "." + c.method + " takes an integer: give \"arg\"");
        if (!op->takes_arg && c.arg)
            n.child("arg").refuse(c.target + "." + c.method + " takes no argument");
        return c;
    }

    // Reads an expectation from n, where `main` is the value of its "expect" key. The label is
    // written back to the caller, which may be a plain step or a wait_until.
    Expect expect(const Node& n, const Node& main, std::string& label) const {
        std::string kinds;
        for (const char* k : expect_names)
            kinds += (kinds.empty() ? "" : ", ") + std::string(k);
        std::string kind = main.text("a kind of expectation: " + kinds);
        // Stops at the matching name, or at the size of the table when there is none. The index
        // then becomes the Expect::Kind below.
        int k = 0;
        for (; k < static_cast<int>(std::size(expect_names)) && kind != expect_names[k]; ++k) {
        }
        if (k == static_cast<int>(std::size(expect_names)))
            main.expected("a kind of expectation: " + kinds);
        label = "expect " + kind;
        std::string what = "an " + label + " step";

        Expect e;
        e.kind = static_cast<Expect::Kind>(k);
        // These helpers read keys that several kinds share. object, is_flag and count go through
        // child(), so their key is required; near reads an optional one and otherwise leaves the
        // default tolerance.
        auto object = [&] { e.object = n.child("object").text("the name of an object"); };
        auto is_flag = [&] { e.flag = n.child("is").flag("true or false"); };
        auto count = [&](const char* key) {
            e.count =
                n.child(key).integer("a count, from 0", 0, std::numeric_limits<int32_t>::max());
        };
        auto near = [&] {
            if (auto v = n.get("near")) e.near = v->number("a tolerance, from 0", 0, 1e9);
        };
        // In every case the allowed keys are checked before any is read, either here or at the
        // start of the function it calls. That also catches a second step name put beside
        // "expect", unless the kind itself has such a key.
        switch (e.kind) {
        case Expect::Kind::active:
            n.allow({"expect", "object", "is"}, what);
            object();
            is_flag();
            break;
        case Expect::Kind::exists:
            n.allow({"expect", "object", "is", "count"}, what);
            object();
            if (n.has("is") == n.has("count"))
                n.refuse("an expect exists step takes either \"is\" or \"count\"");
            // has_count records which form was used, since a count of 0 is a real expectation and
            // cannot stand for "not given".
            if (n.has("count")) {
                count("count");
                e.has_count = true;
            } else {
                is_flag();
            }
            break;
        case Expect::Kind::enabled:
            n.allow({"expect", "object", "component", "is"}, what);
            object();
            e.cls = &script_class(n.child("component"));
            is_flag();
            break;
        case Expect::Kind::panel:
            n.allow({"expect", "is"}, what);
            // The position goes into e.count, which here may be negative.
            e.count = n.child("is").int32("a panel position (-1 for none)");
            break;
        case Expect::Kind::anim:
            n.allow({"expect", "object", "clip", "not", "fade", "again", "near"}, what);
            object();
            if (n.has("clip") == n.has("not"))
                n.refuse("an expect anim step takes either \"clip\" (null: no clip yet) or "
                         "\"not\"");
            // One name or a list of names; both end up in not_clips. An empty list is refused
            // because it would rule nothing out.
            if (auto no = n.get("not")) {
                const char* clips = "a clip name, or a list of the clips it must not be";
                if (no->value().is_array()) {
                    if (no->value().empty()) no->expected(clips);
                    for (size_t i = 0; i < no->value().size(); ++i)
                        e.not_clips.push_back(no->item(i).text(clips));
                } else {
                    e.not_clips.push_back(no->text(clips));
                }
            } else if (n.child("clip").value().is_null()) {
                // A null says that no clip has played yet. It needs its own flag, as an empty name
                // alone would not tell it from the "not" form.
                e.no_clip = true;
            } else {
                e.name = n.child("clip").text("a clip name, or null for no clip yet");
            }
            // The name is empty for both "not" and a null clip. In those cases there is no single
            // clip for a fade or a restart to belong to, so the two keys are refused.
            if (e.name.empty())
                for (const char* k : {"fade", "again"})
                    if (n.has(k))
                        n.child(k).refuse("\"" + std::string(k) + "\" goes with a \"clip\"");
            if (auto f = n.get("fade"))
                e.fade = static_cast<float>(f->number("a fade in seconds, from 0", 0, 86400));
            if (auto a = n.get("again")) e.again = a->flag("true or false");
            // "fade" needs a named clip, so through it "near" needs one too.
            if (n.has("near") && !n.has("fade"))
                n.child("near").refuse("\"near\" goes with \"fade\"");
            near();
            break;
        case Expect::Kind::pref:
            n.allow({"expect", "key", "is"}, what);
            e.name = n.child("key").text("a preference key");
            // The expected value shares e.count with the real counts, so it may be negative here.
            e.count = n.child("is").int32("a 32-bit integer");
            break;
        case Expect::Kind::field: {
            n.allow({"expect", "object", "class", "field", "is", "near"}, what);
            if (n.has("object") == n.has("class"))
                n.refuse("an expect field step takes either \"object\" or \"class\"");
            Node field = n.child("field");
            e.name = field.text("the name of a script field");
            if (n.has("object"))
                object();
            else {
                e.cls = &script_class(n.child("class"));
                // Unlike a set step, this also accepts a state that cannot be written, since it is
                // only read. With "object" the name is not checked here, as the class is not
                // known.
                if (!e.cls->find_field(e.name) && !e.cls->find_state(e.name))
                    field.expected("a field of " + std::string(e.cls->name) + " (" +
                                   fields_and_state(*e.cls) + ")");
            }
            Node is = n.child("is");
            // An object is refused, while a null, an array or a plain value is kept as it is;
            // whether it suits the field is not checked here.
            if (!is.present() || is.value().is_object()) is.expected("the field's value");
            e.is = is.value();
            near();
            break;
        }
        case Expect::Kind::text:
            n.allow({"expect", "object", "is"}, what);
            object();
            // May be empty, so that a scenario can expect a blank text.
            e.name = n.child("is").any_text("the text");
            break;
        case Expect::Kind::scene:
            n.allow({"expect", "is"}, what);
            e.name = n.child("is").text("a scene name");
            break;
        case Expect::Kind::log:
            n.allow({"expect", "contains", "count"}, what);
            e.name = n.child("contains").text("the text a log line contains");
            // The count is optional; has_count tells the two forms apart, so "count": 0 is not
            // taken for a missing count.
            if (n.has("count")) {
                count("count");
                e.has_count = true;
            }
            break;
        case Expect::Kind::no_log:
        case Expect::Kind::diagnostic:
        case Expect::Kind::no_diagnostic:
            n.allow({"expect", "contains"}, what);
            e.name = n.child("contains").text("the text a line contains");
            break;
        case Expect::Kind::sdk:
            n.allow({"expect", "call", "args", "count", "calls", "none", "within"}, what);
            // There are two forms. "calls" or "none" give whole calls with their arguments and may
            // limit the span with "within"; the older-style single "call" takes optional "args"
            // and a required "count".
            if (n.has("calls") && n.has("none"))
                n.refuse("an expect sdk step takes either \"calls\" or \"none\"");
            if (n.has("calls") || n.has("none")) {
                const char* list = n.has("calls") ? "calls" : "none";
                // Refuses the keys of the single-call form one by one, so that the message names
                // the key that does not belong.
                for (const char* k : {"call", "args", "count"})
                    if (n.has(k))
                        n.child(k).refuse("\"" + std::string(list) +
                                          "\" gives the calls whole, with their arguments: \"" +
                                          std::string(k) + "\" does not go with it");
                // "calls": [] is accepted and means that no call was made, but an empty "none"
                // would forbid nothing and is refused. e.calls is set even for an empty list, so
                // reads_events still sees it.
                if (n.has("calls"))
                    e.calls = sdk_calls(n.child("calls"), true);
                else
                    e.no_calls = sdk_calls(n.child("none"), false);
                e.none = n.has("none");
                if (auto w = n.get("within")) e.within = window(*w);
                break;
            }
            if (n.has("within"))
                n.child("within").refuse("\"within\" goes with \"calls\" or \"none\"");
            e.name = n.child("call").text("the name of an ad service call");
            if (auto a = n.get("args")) e.args = args(*a);
            // Required here: a call's name without a count is refused through the missing key.
            count("count");
            break;
        case Expect::Kind::camera:
            n.allow({"expect", "is"}, what);
            e.name = n.child("is").text("the name of a camera object");
            break;
        case Expect::Kind::audio:
            n.allow({"expect", "object", "plays", "volume", "playing", "enabled", "near"}, what);
            object();
            // Without one of these keys the step would check nothing and always pass.
            if (!n.has("plays") && !n.has("volume") && !n.has("playing") && !n.has("enabled"))
                n.refuse("an expect audio step checks at least one of \"plays\", \"volume\", "
                         "\"playing\" and \"enabled\"");
            if (auto v = n.get("plays"))
                e.audio.plays = v->integer("a count, from 0", 0, UINT32_MAX);
            if (auto v = n.get("volume"))
                e.audio.volume = static_cast<float>(v->number("a volume from 0 to 1", 0, 1));
            if (auto v = n.get("playing")) e.audio.playing = v->flag("true or false");
            if (auto v = n.get("enabled")) e.audio.enabled = v->flag("true or false");
            near();
            break;
        case Expect::Kind::selectable:
            n.allow({"expect", "object", "is"}, what);
            object();
            is_flag();
            break;
        case Expect::Kind::quit:
            n.allow({"expect", "is"}, what);
            is_flag();
            break;
        case Expect::Kind::position:
            n.allow({"expect", "object", "at", "near"}, what);
            object();
            e.at = n.child("at").vec3("a position [x, y, z]");
            near();
            break;
        case Expect::Kind::time:
            n.allow({"expect", "is", "near"}, what);
            e.number = n.child("is").number("seconds of game time", 0, 1e12);
            near();
            break;
        case Expect::Kind::gui:
            gui(n, e, what);
            // The tolerance is read here and not in gui(), which is static and cannot reach the
            // helper above.
            near();
            break;
        case Expect::Kind::events:
            events(n, e, what);
            break;
        case Expect::Kind::near:
            near_to(n, e, what);
            break;
        case Expect::Kind::banner:
            banner(n, e, what);
            break;
        }
        return e;
    }

    // Turns the name of a span into its enumerator. expected() does not return, so no value is
    // needed after it.
    static steps::Window window(const Node& n) {
        const char* what = "\"step\", \"frame\" or \"run\"";
        std::string w = n.text(what);
        if (w == "step") return steps::Window::step;
        if (w == "frame") return steps::Window::frame;
        if (w == "run") return steps::Window::run;
        n.expected(what);
    }

    // In order (`is`), how many times one came (`event` with `count`), or none of them.
    static void events(const Node& n, Expect& e, const std::string& what) {
        n.allow({"expect", "is", "exactly", "event", "count", "none", "within"}, what);
        // Each has() adds 0 or 1, so the sum counts the forms given: "is" with "none" makes 2, no
        // form at all makes 0, and both are refused.
        int forms = n.has("is") + n.has("event") + n.has("none");
        if (forms != 1)
            n.refuse("an expect events step takes one of \"is\" (events in order), \"event\" "
                     "(with \"count\") and \"none\"");
        if (auto w = n.get("within")) e.within = window(*w);
        if (n.has("exactly") && !n.has("is"))
            n.child("exactly").refuse("\"exactly\" goes with \"is\"");
        // By now at most one form is in use, so this refuses an "event" without its count and a
        // "count" beside "is" or "none".
        if (n.has("count") != n.has("event")) n.refuse("\"event\" and \"count\" go together");
        // Appends to e.events for both list forms; what the list means is told by e.none.
        auto list = [&](const Node& l, const char* kind) {
            if (!l.value().is_array()) l.expected(kind);
            for (size_t i = 0; i < l.value().size(); ++i)
                e.events.push_back(event(l.item(i)));
        };
        if (auto is = n.get("is")) {
            list(*is, "an array of trace events, in order");
            if (auto x = n.get("exactly")) e.exactly = x->flag("true or false");
        } else if (auto none = n.get("none")) {
            // An empty list would forbid nothing. "is" has no such test, so an empty list in order
            // is accepted.
            if (none->value().is_array() && none->value().empty())
                none->expected("a non-empty array of trace events, none of which may come");
            list(*none, "an array of trace events, none of which may come");
            e.none = true;
        } else {
            e.events.push_back(event(n.child("event")));
            // A single event is kept as a list of one, with the range of times it may come.
            e.counted = count_range(n.child("count"));
        }
    }

    // A plain number sets both ends, so 3 means from 3 to 3. An object may give one end, and the
    // other keeps the default of Counted.
    static Expect::Counted count_range(const Node& c) {
        const char* what = "a count, or an object of \"at_least\" and \"at_most\"";
        const int64_t most = std::numeric_limits<int32_t>::max();
        Expect::Counted r;
        if (!c.value().is_object()) {
            r.at_least = r.at_most = c.integer("a count from 0, or an object of \"at_least\" "
                                               "and \"at_most\"",
                                               0, most);
            return r;
        }
        c.allow({"at_least", "at_most"}, "a count");
        // An object without either key would set no limit, so it is refused.
        if (c.value().empty()) c.expected(what);
        if (auto v = c.get("at_least")) r.at_least = v->integer("a count, from 0", 0, most);
        if (auto v = c.get("at_most")) r.at_most = v->integer("a count, from 0", 0, most);
        // Compared after both are read, so it holds for a default end as well: {"at_least": 5,
        // "at_most": 2} is refused, and equal ends are fine.
        if (r.at_least > r.at_most) c.refuse("\"at_least\" is more than \"at_most\"");
        return r;
    }

    // Within a distance of an object or a point: now; or, with `never`, not now and not
    // after any frame of the span it plays.
    static void near_to(const Node& n, Expect& e, const std::string& what) {
        n.allow({"expect", "object", "to", "within", "never", "frames", "wait"}, what);
        e.object = n.child("object").text("the name of an object");
        Expect::Near& x = e.near_to;
        Node to = n.child("to");
        // An array is a point and anything else is read as an object's name. A missing "to" takes
        // the second way, where text() reports it.
        if (to.present() && to.value().is_array())
            x.point = to.vec3("a position [x, y, z]");
        else
            x.to = to.text("the name of an object, or a position [x, y, z]");
        x.distance = static_cast<float>(n.child("within").number("a distance, from 0", 0, 1e6));
        if (auto v = n.get("never")) x.never = v->flag("true or false");
        if (n.has("frames") && n.has("wait"))
            n.refuse("give the span as \"frames\" or as \"wait\", not both");
        // Without "never" the check is made once, so a span would have no effect; the message
        // points to wait_until for the other wish.
        for (const char* k : {"frames", "wait"})
            if (n.has(k) && !x.never)
                n.child(k).refuse("a span goes with \"never\"; wait_until waits for one that "
                                  "comes near");
        if (auto f = n.get("frames"))
            x.span_frames = f->integer("a number of frames, from 0", 0, 10'000'000);
        if (auto w = n.get("wait"))
            x.span_seconds = w->number("seconds of game time, from 0", 0, 86400);
    }

    // What the ad service holds of a banner view: whether it exists, is shown (asked to
    // show and not hidden since), has loaded, is on screen (shown and loaded), its size kind
    // and placement.
    static void banner(const Node& n, Expect& e, const std::string& what) {
        // Reads which banner view is meant and which of its properties to compare. Properties that
        // are not given stay unset, so they can be told from an expected false.
        n.allow({"expect", "view", "exists", "shown", "loaded", "on_screen", "size", "align"},
                what);
        Expect::Banner& b = e.banner;
        Node view = n.child("view");
        const char* views = "a banner view number from 1, or the name of what holds one "
                            "(\"bannerAdView\", \"bannerAdView2\")";
        // A number picks the view directly and must be at least 1, since 0 stands for every view
        // in an ads_event step. Anything else is read as the name of what holds the view.
        if (view.present() && view.value().is_number())
            b.view = static_cast<rt::BannerView>(view.integer(views, 1, UINT32_MAX));
        else
            b.held_in = view.text(views);
        auto flag = [&](const char* k, std::optional<bool>& out) {
            if (auto v = n.get(k)) out = v->flag("true or false");
        };
        flag("exists", b.exists);
        flag("shown", b.shown);
        flag("loaded", b.loaded);
        flag("on_screen", b.on_screen);
        for (const char* k : {"size", "align"}) {
            auto v = n.get(k);
            if (!v) continue;
            // Borrows the check of call arguments: the value is wrapped as an object with one key,
            // such as {"size": ...}, and passed to sdk_args for its ArgError alone. The result is
            // dropped, and the text itself is stored below.
            json arg = {{k, v->value()}};
            try {
                values::sdk_args(arg);
            } catch (const values::ArgError& err) {
                v->refuse(err.what());
            }
            (std::string_view(k) == "size" ? b.size : b.align) = v->value().get<std::string>();
        }
        // Naming a view alone checks nothing, so at least one property is required.
        if (!b.exists && !b.shown && !b.loaded && !b.on_screen && !b.size && !b.align)
            n.refuse("an expect banner step checks at least one of \"exists\", \"shown\", "
                     "\"loaded\", \"on_screen\", \"size\" and \"align\"");
    }

    static values::Args args(const Node& n) {
        n.object("an object of the call's arguments");
        try {
            // sdk_args knows nothing of the file or the path. Its error carries the key at fault,
            // and the handler turns that into a ScenarioError placed at this key.
            return values::sdk_args(n.value());
        } catch (const values::ArgError& e) {
            n.child(e.key).refuse(e.what());
        }
    }

    // `may_be_empty`: an empty list of calls says that none was made.
    static std::vector<steps::SdkCall> sdk_calls(const Node& n, bool may_be_empty) {
        // The two uses differ on an empty list, so the message changes with the flag too.
        if (!n.value().is_array() || (n.value().empty() && !may_be_empty))
            n.expected(may_be_empty ? "an array of ad service calls, in order ([] for none)"
                                    : "a non-empty array of ad service calls");
        std::vector<steps::SdkCall> out;
        for (size_t i = 0; i < n.value().size(); ++i) {
            Node c = n.item(i);
            const char* what = "a call's name, or an object with \"call\" and \"args\"";
            // A bare string is short for a call with no arguments given: "show" and {"call":
            // "show"} are stored the same way.
            if (c.value().is_string()) {
                out.push_back({c.text(what), {}});
                continue;
            }
            c.object(what);
            c.allow({"call", "args"}, "an ad service call");
            steps::SdkCall call{c.child("call").text("the name of an ad service call"), {}};
            if (auto a = c.get("args")) call.args = args(*a);
            out.push_back(std::move(call));
        }
        return out;
    }

    // Checks an event pattern against the keys its kind has, and keeps the keys given. Keys left
    // out are not filled in, so the pattern holds just what the scenario named.
    static steps::EventMatch event(const Node& n) {
        n.object("a trace event: an object with \"ev\"");
        Node ev = n.child("ev");
        std::string kinds;
        // Lists the kinds for the message by counting from 0 to Ev::quit, so the list is complete
        // only while quit is the last enumerator and the values have no gaps.
        for (int k = 0; k <= static_cast<int>(rt::Ev::quit); ++k)
            kinds += (kinds.empty() ? "" : ", ") + std::string(rt::ev_name(static_cast<rt::Ev>(k)));
        std::string kind = ev.text("a kind of trace event: " + kinds);
        std::span<const values::EventKey> keys = values::event_keys(kind);
        // No keys for a name means that there is no such kind of event.
        if (keys.empty()) ev.expected("a kind of trace event: " + kinds);
        steps::EventMatch m{kind, json::object()};
        for (const auto& [key, value] : n.value().items()) {
            if (key == "ev") continue;
            // Stays null when the kind has no such key, which is refused below with the list of
            // those it does have.
            const values::EventKey* k = nullptr;
            for (const values::EventKey& candidate : keys)
                if (key == candidate.key) k = &candidate;
            Node v = n.child(key.c_str());
            if (!k) {
                std::string list;
                for (const values::EventKey& candidate : keys)
                    list += ", \"" + std::string(candidate.key) + "\"";
                v.refuse("unknown key; a " + kind + " event has \"ev\"" + list);
            }
            // Called for their checks alone: the values they return are dropped, and the JSON
            // value is stored as written once the type fits.
            switch (k->type) {
            case values::EventKey::text:
                v.any_text("a text");
                break;
            case values::EventKey::flag:
                v.flag("true or false");
                break;
            case values::EventKey::integer:
                v.int32("a 32-bit integer");
                break;
            case values::EventKey::number:
                v.number("a number", -1e9, 1e9);
                break;
            case values::EventKey::args:
                // Arguments may be given as a text, which is kept as it stands, or as an object,
                // which is checked like the arguments of a call.
                if (!value.is_string()) args(v);
                break;
            }
            m.keys[key] = value;
        }
        return m;
    }

    static void gui(const Node& n, Expect& e, const std::string& what) {
        // All the keys are optional. Those left out stay unset in e.gui, so they can be told from
        // a real 0 or an empty name.
        n.allow({"expect", "texture", "color", "alpha", "depth", "rect", "count", "near"}, what);
        // A colour has an alpha of its own as its fourth number, so the two together could
        // disagree.
        if (n.has("color") && n.has("alpha"))
            n.refuse("give either \"color\" (with its alpha) or \"alpha\", not both");
        Expect::Gui& g = e.gui;
        if (auto t = n.get("texture")) g.texture = t->any_text("the name of an image");
        if (auto c = n.get("color")) {
            const char* colour = "a colour [r, g, b, a], each from 0 to 1";
            // Exactly four numbers, tested before item() reads them; a colour without its alpha is
            // refused.
            if (!c->value().is_array() || c->value().size() != 4) c->expected(colour);
            float v[4];
            for (size_t i = 0; i < 4; ++i)
                v[i] = static_cast<float>(c->item(i).number(colour, 0, 1));
            g.color = rt::Color{v[0], v[1], v[2], v[3]};
        }
        if (auto a = n.get("alpha"))
            g.alpha = static_cast<float>(a->number("an alpha from 0 to 1", 0, 1));
        if (auto d = n.get("depth")) g.depth = d->int32("a 32-bit integer depth");
        if (auto r = n.get("rect")) {
            const char* rect = "a rectangle [x, y, width, height] in screen pixels";
            if (!r->value().is_array() || r->value().size() != 4) r->expected(rect);
            std::array<float, 4> v{};
            for (size_t i = 0; i < 4; ++i)
                v[i] = static_cast<float>(r->item(i).number(rect, -1e9, 1e9));
            g.rect = v;
        }
        if (n.has("count")) {
            e.count =
                n.child("count").integer("a count, from 0", 0, std::numeric_limits<int32_t>::max());
            e.has_count = true;
        }
    }

    // Refers to the caller's string, which must live as long as the parser and its nodes.
    const std::string& file_;
    Classes classes_;
};

} // namespace

// The name is first made fit for display, with a limit of 400, and that form goes into the
// messages and into Scenario::file. It is not meant for opening the file again.
Scenario parse_scenario(std::string_view text, std::string file, Classes classes) {
    std::string shown = rt::shown_text(file, 400);
    // The nodes point into `doc` and `shown`, so both are locals that outlive the parser. The
    // Scenario copies what it needs from them, but keeps pointers into `classes`.
    json doc = parse_json(text, shown);
    return Parser(shown, classes).scenario(doc);
}

// Reads a JSON object of ad settings over the ones in `ads`, with the same keys and limits as a
// scenario's "ads". `shown` goes into messages as it is, so the caller prepares it for display.
void parse_ads_settings(std::string_view text, const std::string& shown,
                        rt::AdNetworkSettings& ads) {
    json doc = parse_json(text, shown);
    Parser::ads(Node(shown, &doc, ""), ads);
}

// The counterpart for a device: keys that are not in the text keep the values `device` came with,
// so the caller sets its defaults first.
void parse_device(std::string_view text, const std::string& shown, rt::Device& device) {
    json doc = parse_json(text, shown);
    Parser::device(Node(shown, &doc, ""), device);
}

// Reads the file under the size limit and parses it. Each way the reading can fail becomes a
// ScenarioError with its own message or the general one at the end.
Scenario load_scenario(const std::filesystem::path& file, Classes classes) {
    std::string name = rt::shown_text(file.string(), 400);
    std::error_code ec;
    // Tested first to give a clear message, since some systems open a directory and fail only on
    // reading it. With `ec` the test does not throw: a missing file gives false and is reported by
    // the read below.
    if (std::filesystem::is_directory(file, ec))
        throw ScenarioError(name + ": expected a scenario file, found a directory");
    std::string text;
    switch (rt::read_file_at_most(file, largest_file, text)) {
    case rt::FileRead::done:
        // Passes the real path and not `name`, because parse_scenario prepares the name for
        // display itself and would otherwise do it twice.
        return parse_scenario(text, file.string(), classes);
    case rt::FileRead::cannot_open:
        throw ScenarioError(name + ": cannot read the scenario file (missing or not readable)");
    case rt::FileRead::too_long: {
        // A pipe or a device has no size to tell: it was read no further than the limit.
        auto size = std::filesystem::file_size(file, ec);
        // `ec` now holds the outcome of file_size. When the size is not to be had, the message
        // says "more" and gives no number.
        throw ScenarioError(name + ": expected a scenario of at most 16 MiB, found " +
                            (ec ? std::string("more") : std::to_string(size) + " bytes"));
    }
    // Leaves the switch for the general message below, which also ends the function for any other
    // result.
    case rt::FileRead::failed:
        break;
    }
    throw ScenarioError(name + ": cannot read the scenario file");
}

} // namespace app
