#include "app/lib/scenario.h"

#include "app/lib/session.h"
#include "engine/movement_input.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <sstream>

namespace app {

namespace {

using json = nlohmann::json;
using Classes = std::span<const rt::ScriptClass* const>;
using steps::Expect;

// ---- reading the file

constexpr std::uintmax_t largest_file = 16u << 20;

std::string describe(const json* v) {
    if (!v) return "nothing";
    std::string s = v->dump(-1, ' ', false, json::error_handler_t::replace);
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

std::string in_quotes(std::string_view s) {
    return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

const rt::ScriptClass* find_class(Classes classes, std::string_view name) {
    for (const rt::ScriptClass* c : classes)
        if (name == c->name) return c;
    return nullptr;
}

// One value of the document, with the JSON path that messages name it by.
class Node {
  public:
    Node(const std::string& file, const json* value, std::string path)
        : file_(file), v_(value), path_(std::move(path)) {}

    bool present() const { return v_ != nullptr; }
    const json& value() const { return *v_; }
    const std::string& path() const { return path_; }

    [[noreturn]] void expected(std::string_view what) const {
        throw ScenarioError(file_ + ": " + (path_.empty() ? "" : path_ + ": ") + "expected " +
                            std::string(what) + ", found " + describe(v_));
    }
    [[noreturn]] void refuse(std::string_view why) const {
        throw ScenarioError(file_ + ": " + (path_.empty() ? "" : path_ + ": ") + std::string(why));
    }

    void object(std::string_view what) const {
        if (!v_ || !v_->is_object()) expected(what);
    }
    bool has(const char* key) const { return v_ && v_->is_object() && v_->contains(key); }
    Node child(const char* key) const {
        const json* c = has(key) ? &(*v_)[key] : nullptr;
        return {file_, c, path_.empty() ? key : path_ + "." + key};
    }
    std::optional<Node> get(const char* key) const {
        if (!has(key)) return std::nullopt;
        return child(key);
    }
    Node item(size_t i) const { return {file_, &(*v_)[i], path_ + "[" + std::to_string(i) + "]"}; }

    // Refuses keys outside `keys`; `what` names the kind of object for the message.
    void allow(std::initializer_list<std::string_view> keys, std::string_view what) const {
        for (const auto& [key, value] : v_->items()) {
            bool known = false;
            for (std::string_view k : keys)
                known = known || k == key;
            if (known) continue;
            std::string list;
            for (std::string_view k : keys)
                list += (list.empty() ? "\"" : ", \"") + std::string(k) + "\"";
            child(key.c_str()).refuse("unknown key; " + std::string(what) + " takes " + list);
        }
    }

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
    double number(std::string_view what, double min, double max, bool min_allowed = true) const {
        if (!v_ || !v_->is_number()) expected(what);
        double d = v_->get<double>();
        if (!std::isfinite(d) || d > max || d < min || (!min_allowed && d == min)) expected(what);
        return d;
    }
    int64_t integer(std::string_view what, int64_t min, int64_t max) const {
        if (!v_ || !v_->is_number_integer()) expected(what);
        if (v_->is_number_unsigned() &&
            v_->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            expected(what);
        int64_t i = v_->get<int64_t>();
        if (i < min || i > max) expected(what);
        return i;
    }
    int32_t int32(std::string_view what) const {
        return static_cast<int32_t>(integer(what, std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max()));
    }
    rt::Vec3 vec3(std::string_view what) const {
        if (!v_ || !v_->is_array() || v_->size() != 3) expected(what);
        float c[3];
        for (size_t i = 0; i < 3; ++i) {
            const json& e = (*v_)[i];
            if (!e.is_number() || !std::isfinite(e.get<double>())) expected(what);
            c[i] = e.get<float>();
        }
        return {c[0], c[1], c[2]};
    }

  private:
    const std::string& file_;
    const json* v_;
    std::string path_;
};

// Follows the parser through the document so that a key given twice, which JSON readers
// would silently reduce to one, is refused with its path.
class DuplicateKeys {
  public:
    explicit DuplicateKeys(const std::string& file) : file_(file) {}

    bool operator()(int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            element();
            levels_.push_back({false, 0, {}, {}});
            break;
        case json::parse_event_t::array_start:
            element();
            levels_.push_back({true, 0, {}, {}});
            break;
        case json::parse_event_t::key: {
            Level& top = levels_.back();
            top.key = parsed.get<std::string>();
            for (const std::string& k : top.keys)
                if (k == top.key)
                    throw ScenarioError(file_ + ": " + path() + ": the key is given twice");
            top.keys.push_back(top.key);
            break;
        }
        case json::parse_event_t::value:
            element();
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            levels_.pop_back();
            break;
        }
        return true;
    }

  private:
    struct Level {
        bool array;
        size_t count;
        std::string key;
        std::vector<std::string> keys;
    };
    void element() {
        if (!levels_.empty() && levels_.back().array) levels_.back().count += 1;
    }
    std::string path() const {
        std::string p;
        for (const Level& l : levels_) {
            if (l.array)
                p += "[" + std::to_string(l.count - 1) + "]";
            else
                p += (p.empty() ? "" : ".") + l.key;
        }
        return p;
    }

    const std::string& file_;
    std::vector<Level> levels_;
};

json parse_json(std::string_view text, const std::string& file) {
    try {
        return json::parse(text.begin(), text.end(), DuplicateKeys(file));
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        if (size_t at = what.find("] "); at != std::string::npos) what.erase(0, at + 2);
        throw ScenarioError(file + ": " + what);
    }
}

const char* const expect_names[] = {
    "active", "enabled", "panel",  "anim",   "pref",  "field",    "text", "scene",     "log",
    "no_log", "sdk",     "camera", "exists", "audio", "position", "time", "diagnostic"};

const char* const reach_names[] = {"none", "mobile_data", "local_network"};

class Parser {
  public:
    Parser(const std::string& file, Classes classes) : file_(file), classes_(classes) {}

    Scenario scenario(const json& doc) {
        Node root(file_, &doc, "");
        root.object("a JSON object holding a scenario");
        root.allow({"scene", "dt", "seed", "device", "ads", "prefs", "gui_passes", "steps"},
                   "a scenario");
        Scenario s;
        s.file = file_;
        if (auto n = root.get("scene")) s.scene = scene(*n);
        if (auto n = root.get("dt"))
            s.dt = static_cast<float>(
                n->number("a frame time in seconds, above 0 and at most 1", 0, 1, false));
        if (auto n = root.get("seed")) s.seed = seed(*n);
        if (auto n = root.get("device")) device(*n, s.device);
        if (auto n = root.get("ads")) ads(*n, s.ads);
        if (auto n = root.get("prefs")) {
            n->object("an object of preference keys and integer values");
            for (const auto& [key, value] : n->value().items()) {
                Node v = n->child(key.c_str());
                if (key.empty()) v.refuse("a preference key cannot be empty");
                s.prefs.emplace_back(key, v.int32("a 32-bit integer"));
            }
        }
        if (auto n = root.get("gui_passes"))
            s.gui_passes =
                static_cast<int>(n->integer("a number of GUI passes from 0 to 16", 0, 16));
        Node list = root.child("steps");
        if (!list.present() || !list.value().is_array()) list.expected("an array of steps");
        rt::Device dev = s.device;
        rt::AdNetworkSettings ad = s.ads;
        for (size_t i = 0; i < list.value().size(); ++i)
            s.steps.push_back(step(list.item(i), i, dev, ad));
        return s;
    }

  private:
    SceneChoice scene(const Node& n) const {
        if (n.value().is_string()) return {n.text("a scene name or build index"), 0};
        return {"", static_cast<int>(n.integer("a scene name or build index", 0, 1 << 20))};
    }

    static uint64_t seed(const Node& n) {
        if (n.value().is_number_unsigned()) return n.value().get<uint64_t>();
        return static_cast<uint64_t>(
            n.integer("a seed: an integer from 0", 0, std::numeric_limits<int64_t>::max()));
    }

    static void device(const Node& n, rt::Device& d) {
        n.object("an object with memory_mb, online or reach");
        n.allow({"memory_mb", "online", "reach"}, "the device");
        if (n.has("online") && n.has("reach"))
            n.refuse("give either \"online\" or \"reach\", not both");
        if (auto m = n.get("memory_mb"))
            d.memory_mb = static_cast<int>(m->integer("megabytes of memory, from 0", 0, 1 << 24));
        if (auto o = n.get("online"))
            d.reach =
                o->flag("true or false") ? rt::Reachability::local_network : rt::Reachability::none;
        if (auto r = n.get("reach")) {
            std::string what = "\"none\", \"mobile_data\" or \"local_network\"";
            std::string v = r->text(what);
            int i = 0;
            for (; i < 3 && v != reach_names[i]; ++i) {
            }
            if (i == 3) r->expected(what);
            d.reach = static_cast<rt::Reachability>(i);
        }
    }

    static void ads(const Node& n, rt::AdNetworkSettings& a) {
        n.object("an object of ad network settings");
        n.allow({"ready_delay", "init_success", "init_error", "interstitial_loaded",
                 "rewarded_loaded", "ad_open_seconds", "banner_load_delay", "banner_load_fails"},
                "the ad network");
        const double day = 86400;
        if (auto v = n.get("ready_delay")) a.ready_delay = v->number("seconds, from 0", 0, day);
        if (auto v = n.get("init_success")) a.init_success = v->flag("true or false");
        if (auto v = n.get("init_error")) a.init_error = v->any_text("an error message");
        if (auto v = n.get("interstitial_loaded")) a.interstitial_loaded = v->flag("true or false");
        if (auto v = n.get("rewarded_loaded")) a.rewarded_loaded = v->flag("true or false");
        if (auto v = n.get("ad_open_seconds"))
            a.ad_open_seconds = v->number("seconds, from 0", 0, day);
        if (auto v = n.get("banner_load_delay"))
            a.banner_load_delay = v->number("seconds, from 0", 0, day);
        if (auto v = n.get("banner_load_fails")) a.banner_load_fails = v->flag("true or false");
    }

    const rt::ScriptClass& script_class(const Node& n) const {
        std::string name = n.text("the name of a script class");
        if (const rt::ScriptClass* c = find_class(classes_, name)) return *c;
        std::vector<std::string> known;
        for (const rt::ScriptClass* c : classes_)
            known.emplace_back(c->name);
        n.expected("a script class of the game (" + join(known) + ")");
    }

    Step step(const Node& n, size_t index, rt::Device& dev, rt::AdNetworkSettings& ad) const {
        static const char* const kinds[] = {
            "wait",     "frames",     "put",    "walk_to", "steer",     "press", "call",
            "activate", "deactivate", "device", "ads",     "ads_event", "load",  "expect"};
        std::string all;
        for (const char* k : kinds)
            all += (all.empty() ? "" : ", ") + std::string(k);
        n.object("a step: an object with one of " + all);
        // An expectation's own keys may repeat a step's name (`sdk` has a `call`).
        std::string kind = n.has("expect") ? "expect" : "";
        for (const char* k : kinds) {
            if (!n.has(k) || kind == "expect") continue;
            if (!kind.empty())
                n.refuse("one step per object: found both \"" + kind + "\" and \"" + k + "\"");
            kind = k;
        }
        if (kind.empty()) n.expected("a step: an object with one of " + all);

        Step s;
        s.index = index;
        s.label = kind;
        Node main = n.child(kind.c_str());
        std::string what = "a " + kind + " step";
        if (kind == "wait") {
            n.allow({"wait"}, what);
            s.action = steps::Wait{main.number("seconds of game time, from 0", 0, 86400)};
        } else if (kind == "frames") {
            n.allow({"frames"}, what);
            s.action = steps::Frames{main.integer("a number of frames, from 0", 0, 10'000'000)};
        } else if (kind == "put") {
            n.allow({"put", "at", "near", "offset"}, what);
            steps::Put p;
            p.object = main.text("the name of an object");
            if (n.has("at") == n.has("near"))
                n.refuse("a put step takes either \"at\" or \"near\"");
            if (n.has("offset") && !n.has("near"))
                n.child("offset").refuse("\"offset\" goes with \"near\"");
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
            if (auto o = n.get("within"))
                w.within = static_cast<float>(o->number("a distance above 0", 0, 1e6, false));
            if (auto o = n.get("limit")) w.limit = o->number("seconds above 0", 0, 86400, false);
            s.action = w;
        } else if (kind == "steer") {
            n.allow({"steer", "object"}, what);
            steps::Steer st;
            st.direction = main.vec3("a joystick direction [x, y, z]");
            if (auto o = n.get("object")) st.object = o->text("the name of the walker");
            s.action = st;
        } else if (kind == "press") {
            n.allow({"press"}, what);
            s.action = steps::Press{main.text("the name of a button object")};
        } else if (kind == "call") {
            n.allow({"call", "method", "arg"}, what);
            s.action = call(n, main);
        } else if (kind == "activate" || kind == "deactivate") {
            n.allow({kind}, what);
            s.action = steps::SetActive{main.text("the name of an object"), kind == "activate"};
        } else if (kind == "device") {
            n.allow({"device"}, what);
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
        } else {
            s.action = expect(n, main, s.label);
        }
        return s;
    }

    steps::Call call(const Node& n, const Node& main) const {
        steps::Call c;
        c.target = main.text("the name of a script class or of an object");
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
        if (op->takes_arg && !c.arg)
            n.refuse(c.target + "." + c.method + " takes an integer: give \"arg\"");
        if (!op->takes_arg && c.arg)
            n.child("arg").refuse(c.target + "." + c.method + " takes no argument");
        return c;
    }

    Expect expect(const Node& n, const Node& main, std::string& label) const {
        std::string kinds;
        for (const char* k : expect_names)
            kinds += (kinds.empty() ? "" : ", ") + std::string(k);
        std::string kind = main.text("a kind of expectation: " + kinds);
        int k = 0;
        for (; k < static_cast<int>(std::size(expect_names)) && kind != expect_names[k]; ++k) {
        }
        if (k == static_cast<int>(std::size(expect_names)))
            main.expected("a kind of expectation: " + kinds);
        label = "expect " + kind;
        std::string what = "an " + label + " step";

        Expect e;
        e.kind = static_cast<Expect::Kind>(k);
        auto object = [&] { e.object = n.child("object").text("the name of an object"); };
        auto is_flag = [&] { e.flag = n.child("is").flag("true or false"); };
        auto count = [&](const char* key) {
            e.count =
                n.child(key).integer("a count, from 0", 0, std::numeric_limits<int32_t>::max());
        };
        auto near = [&] {
            if (auto v = n.get("near")) e.near = v->number("a tolerance, from 0", 0, 1e9);
        };
        switch (e.kind) {
        case Expect::Kind::active:
        case Expect::Kind::exists:
            n.allow({"expect", "object", "is"}, what);
            object();
            is_flag();
            break;
        case Expect::Kind::enabled:
            n.allow({"expect", "object", "component", "is"}, what);
            object();
            e.cls = &script_class(n.child("component"));
            is_flag();
            break;
        case Expect::Kind::panel:
            n.allow({"expect", "is"}, what);
            e.count = n.child("is").int32("a panel position (-1 for none)");
            break;
        case Expect::Kind::anim:
            n.allow({"expect", "object", "clip"}, what);
            object();
            e.name = n.child("clip").text("a clip name");
            break;
        case Expect::Kind::pref:
            n.allow({"expect", "key", "is"}, what);
            e.name = n.child("key").text("a preference key");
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
                if (!e.cls->find_field(e.name)) {
                    std::vector<std::string> fields;
                    for (const rt::FieldDesc& f : e.cls->fields)
                        fields.emplace_back(f.name);
                    field.expected("a field of " + std::string(e.cls->name) + " (" + join(fields) +
                                   ")");
                }
            }
            Node is = n.child("is");
            if (!is.present() || is.value().is_object()) is.expected("the field's value");
            e.is = is.value();
            near();
            break;
        }
        case Expect::Kind::text:
            n.allow({"expect", "object", "is"}, what);
            object();
            e.name = n.child("is").any_text("the text");
            break;
        case Expect::Kind::scene:
            n.allow({"expect", "is"}, what);
            e.name = n.child("is").text("a scene name");
            break;
        case Expect::Kind::log:
            n.allow({"expect", "contains", "count"}, what);
            e.name = n.child("contains").text("the text a log line contains");
            if (n.has("count")) {
                count("count");
                e.has_count = true;
            }
            break;
        case Expect::Kind::no_log:
        case Expect::Kind::diagnostic:
            n.allow({"expect", "contains"}, what);
            e.name = n.child("contains").text("the text a line contains");
            break;
        case Expect::Kind::sdk:
            n.allow({"expect", "call", "count"}, what);
            e.name = n.child("call").text("the name of an ad service call");
            count("count");
            break;
        case Expect::Kind::camera:
            n.allow({"expect", "is"}, what);
            e.name = n.child("is").text("the name of a camera object");
            break;
        case Expect::Kind::audio:
            n.allow({"expect", "object", "plays"}, what);
            object();
            count("plays");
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
        }
        return e;
    }

    const std::string& file_;
    Classes classes_;
};

// ---- running

// Messages show a float the way it was written: its shortest exact form, without exponent.
std::string number_text(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string vec_text(rt::Vec3 v) {
    return "[" + number_text(v.x) + ", " + number_text(v.y) + ", " + number_text(v.z) + "]";
}

std::string time_text(double t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f", t);
    return buf;
}

// An unmet expectation or a step that could not be done; it ends the run.
struct Failure {
    std::string what;
};

[[noreturn]] void fail(std::string what) {
    throw Failure{std::move(what)};
}

[[noreturn]] void mismatch(const std::string& expected, const std::string& found) {
    fail("expected " + expected + ", found " + found);
}

int resolve(const SceneChoice& c, const rt::SceneSource& scenes, const std::string& file,
            const std::string& path) {
    if (!c.name.empty()) {
        int i = scenes.index_of(c.name);
        if (i < 0)
            throw ScenarioError(file + ": " + path + ": expected a scene of the build, found " +
                                in_quotes(c.name));
        return i;
    }
    if (c.index >= scenes.count())
        throw ScenarioError(file + ": " + path + ": expected a build index below " +
                            std::to_string(scenes.count()) + ", found " + std::to_string(c.index));
    return c.index;
}

// A field's value as a scenario writes it: numbers, flags, member names, object names.
json field_value(rt::World& w, rt::Script& s, const rt::FieldDesc& f) {
    void* at = f.address(s);
    auto object_name = [&](rt::ObjectId id) {
        return w.alive(id) ? json(std::string(w.name(id))) : json(nullptr);
    };
    switch (f.kind) {
    case rt::FieldKind::object:
    case rt::FieldKind::audio_source:
    case rt::FieldKind::ui_text:
        return object_name(*static_cast<rt::ObjectId*>(at));
    case rt::FieldKind::object_list: {
        json list = json::array();
        for (rt::ObjectId id : *static_cast<std::vector<rt::ObjectId>*>(at))
            list.push_back(object_name(id));
        return list;
    }
    case rt::FieldKind::number:
        return json(std::stod(number_text(*static_cast<float*>(at))));
    case rt::FieldKind::integer:
        return json(*static_cast<int32_t*>(at));
    case rt::FieldKind::flag:
        return json(*static_cast<bool*>(at));
    case rt::FieldKind::enumeration: {
        int32_t v = *static_cast<int32_t*>(at);
        if (v >= 0 && static_cast<size_t>(v) < f.members.size())
            return json(f.members[static_cast<size_t>(v)]);
        return json(v);
    }
    case rt::FieldKind::clip:
    case rt::FieldKind::audio_clip:
    case rt::FieldKind::texture:
        return json(*static_cast<std::string*>(at));
    case rt::FieldKind::clip_list:
        return json(*static_cast<std::vector<std::string>*>(at));
    }
    return json(nullptr);
}

class Runner {
  public:
    Runner(const Scenario& s, Session& session, std::vector<int> loads)
        : s_(s), w_(session.world()), ads_(session.ads()), loads_(std::move(loads)) {}

    RunResult run(int first_scene) {
        RunResult r;
        w_.load_now(first_scene);
        for (const Step& step : s_.steps) {
            try {
                std::visit([&](const auto& a) { perform(step, a); }, step.action);
            } catch (const Failure& f) {
                r.message =
                    "step " + std::to_string(step.index) + " (" + step.label + "): " + f.what;
                return finish(r);
            }
            r.steps_run += 1;
        }
        r.passed = true;
        r.message = "passed: " + std::to_string(r.steps_run) + " steps, " +
                    std::to_string(w_.frame()) + " frames, " + time_text(w_.now()) +
                    " s of game time";
        return finish(r);
    }

  private:
    RunResult& finish(RunResult& r) const {
        r.frames = w_.frame();
        r.time = w_.now();
        return r;
    }

    void frame() { w_.step(s_.dt); }

    // Frames for at least this much game time (frame times are floats: allow for rounding).
    int64_t frames_for(double seconds) const {
        double n = std::ceil(seconds / static_cast<double>(s_.dt) - 1e-3);
        return n > 0 ? static_cast<int64_t>(n) : 0;
    }

    rt::ObjectId need(const std::string& name) const {
        rt::ObjectId id = w_.find_object(name);
        if (!id)
            fail("no object named " + in_quotes(name) + " in scene " +
                 in_quotes(w_.active_scene_name()));
        return id;
    }

    rt::ObjectId walker(const std::string& name) const {
        if (!name.empty()) return need(name);
        if (rt::ObjectId id = w_.find_object("player")) return id;
        if (rt::ObjectId id = w_.find_object("Player")) return id;
        fail("no object named \"player\" or \"Player\" in scene " +
             in_quotes(w_.active_scene_name()) + "; name the walker with \"object\"");
    }

    rt::MovementInput& joystick(rt::ObjectId who) const {
        auto* m = w_.script_on<rt::MovementInput>(who);
        if (!m) fail(in_quotes(w_.name(who)) + " has no MovementInput to steer");
        return *m;
    }

    void perform(const Step&, const steps::Wait& a) {
        for (int64_t i = frames_for(a.seconds); i > 0; --i)
            frame();
    }
    void perform(const Step&, const steps::Frames& a) {
        for (int64_t i = 0; i < a.count; ++i)
            frame();
    }
    void perform(const Step&, const steps::Put& a) {
        rt::ObjectId id = need(a.object);
        rt::Vec3 at = a.near.empty() ? a.at : w_.position(need(a.near)) + a.at;
        w_.set_position(id, at);
    }

    void perform(const Step&, const steps::WalkTo& a) {
        rt::ObjectId who = walker(a.object);
        rt::ObjectId target = need(a.target);
        std::string who_name(w_.name(who));
        joystick(who);
        int64_t limit = frames_for(a.limit);
        for (int64_t n = 0;; ++n) {
            if (!w_.alive(who) || !w_.alive(target))
                fail("the scene changed to " + in_quotes(w_.active_scene_name()) + " before " +
                     in_quotes(who_name) + " arrived");
            rt::MovementInput& stick = joystick(who);
            rt::Vec3 to = w_.position(target) - w_.position(who);
            float away = rt::length(to);
            if (away <= a.within) break;
            to.y = 0;
            float flat = rt::length(to);
            if (n == limit || flat == 0) {
                stick.release();
                std::string why = flat == 0 ? ", and walking cannot close the difference in height"
                                  : !stick.enabled() || !w_.active(who)
                                      ? " (its MovementInput does not run: disabled or inactive)"
                                      : "";
                fail(in_quotes(who_name) + " did not come within " + number_text(a.within) +
                     " of " + in_quotes(a.target) +
                     (flat == 0 ? "" : " in " + number_text(static_cast<float>(a.limit)) + " s") +
                     ": it stands " + number_text(away) + " away" + why);
            }
            // The last stride is shortened so that it ends on the target.
            float stride = stick.speed * s_.dt;
            float deflection = stride > 0 && flat < stride ? flat / stride : 1.0f;
            stick.steer(rt::normalized(to) * deflection);
            frame();
        }
        rt::MovementInput& stick = joystick(who);
        bool held = rt::length(stick.steering()) > 0 || stick.walking();
        stick.release();
        if (held) frame(); // the walker's `idle` runs in this frame
    }

    void perform(const Step&, const steps::Steer& a) {
        joystick(walker(a.object)).steer(a.direction);
    }

    void perform(const Step&, const steps::Press& a) {
        if (std::optional<std::string> error = w_.press(need(a.object))) fail(*error);
    }

    void perform(const Step&, const steps::Call& a) {
        if (a.cls) {
            rt::Script* s = w_.find_first(*a.cls);
            if (!s) fail("no active object carries a " + a.target);
            w_.host_call(*s, a.method, a.arg.value_or(0));
            return;
        }
        rt::ObjectId id = need(a.target);
        for (rt::ScriptId sid : w_.scripts_of(id)) {
            rt::Script* s = w_.get(sid);
            const rt::OpDesc* op = s ? s->script_class().find_op(a.method) : nullptr;
            if (!op) continue;
            std::string name = std::string(s->script_class().name) + "." + a.method;
            if (op->takes_arg && !a.arg) fail(name + " takes an integer: give \"arg\"");
            if (!op->takes_arg && a.arg) fail(name + " takes no argument");
            w_.host_call(*s, a.method, a.arg.value_or(0));
            return;
        }
        fail("no script on " + in_quotes(a.target) + " has the operation " + in_quotes(a.method) +
             " (and no script class is named " + in_quotes(a.target) + ")");
    }

    void perform(const Step&, const steps::SetActive& a) {
        w_.host_set_active(need(a.object), a.on);
    }
    void perform(const Step&, const steps::SetDevice& a) { w_.set_device(a.device); }
    void perform(const Step&, const steps::SetAds& a) { ads_.set_settings(a.settings); }
    void perform(const Step&, const steps::AdsEvent& a) {
        ads_.inject({w_.now(), a.kind, a.code, a.message, a.view});
    }
    void perform(const Step& step, const steps::Load&) { w_.load_now(loads_[step.index]); }

    void perform(const Step&, const Expect& e) {
        auto flag_text = [](bool b) { return std::string(b ? "true" : "false"); };
        switch (e.kind) {
        case Expect::Kind::active: {
            rt::ObjectId id = w_.find_object(e.object);
            bool on = w_.active(id);
            if (on != e.flag)
                mismatch(flag_text(e.flag), flag_text(on) + (id ? "" : " (no such object)"));
            break;
        }
        case Expect::Kind::exists: {
            bool there = bool(w_.find_object(e.object));
            if (there != e.flag) mismatch(flag_text(e.flag), flag_text(there));
            break;
        }
        case Expect::Kind::enabled: {
            rt::ObjectId id = need(e.object);
            rt::Script* s = w_.script_on(id, *e.cls);
            if (!s) fail(in_quotes(e.object) + " carries no " + e.cls->name);
            if (s->enabled() != e.flag) mismatch(flag_text(e.flag), flag_text(s->enabled()));
            break;
        }
        case Expect::Kind::panel:
            expect_panel(e);
            break;
        case Expect::Kind::anim: {
            rt::ObjectId player = w_.find_clip_player(need(e.object));
            if (!player) fail(in_quotes(e.object) + " has no animation component");
            std::string_view playing = w_.clips(player)->playing();
            if (playing != e.name)
                mismatch(in_quotes(e.name), playing.empty() ? "no clip yet" : in_quotes(playing));
            break;
        }
        case Expect::Kind::pref: {
            int32_t v = w_.pref(e.name);
            if (v != e.count) mismatch(std::to_string(e.count), std::to_string(v));
            break;
        }
        case Expect::Kind::field:
            expect_field(e);
            break;
        case Expect::Kind::text: {
            rt::ObjectId id = need(e.object);
            rt::UiText* t = w_.text(id);
            if (!t) fail(in_quotes(e.object) + " has no UI text");
            if (t->text != e.name) mismatch(in_quotes(e.name), in_quotes(t->text));
            break;
        }
        case Expect::Kind::scene:
            if (w_.active_scene_name() != e.name)
                mismatch(in_quotes(e.name), in_quotes(w_.active_scene_name()));
            break;
        case Expect::Kind::log: {
            int64_t n = 0;
            for (const rt::World::LogLine& l : w_.log_lines())
                if (l.text.find(e.name) != std::string::npos) n += l.times;
            if (e.has_count && n != e.count)
                mismatch(std::to_string(e.count) + " log line(s) containing " + in_quotes(e.name),
                         std::to_string(n));
            if (!e.has_count && n == 0)
                mismatch("a log line containing " + in_quotes(e.name),
                         "none among " + std::to_string(w_.log_lines().size()) + " lines");
            break;
        }
        case Expect::Kind::no_log:
            for (const rt::World::LogLine& l : w_.log_lines())
                if (l.text.find(e.name) != std::string::npos)
                    mismatch("no log line containing " + in_quotes(e.name), in_quotes(l.text));
            break;
        case Expect::Kind::diagnostic: {
            bool seen = false;
            for (const std::string& l : w_.diagnostics())
                seen = seen || l.find(e.name) != std::string::npos;
            if (!seen)
                mismatch("a diagnostic line containing " + in_quotes(e.name),
                         w_.diagnostics().empty()
                             ? "no diagnostics"
                             : "only " + in_quotes(w_.diagnostics().back()) +
                                   (w_.diagnostics().size() > 1 ? " and others" : ""));
            break;
        }
        case Expect::Kind::sdk: {
            int n = ads_.count(e.name);
            if (n != e.count)
                mismatch(std::to_string(e.count) + " call(s) of " + in_quotes(e.name),
                         std::to_string(n));
            break;
        }
        case Expect::Kind::camera: {
            rt::ObjectId seen = w_.seen_camera();
            if (!seen || w_.name(seen) != e.name)
                mismatch(in_quotes(e.name), seen ? in_quotes(w_.name(seen)) : "no camera");
            break;
        }
        case Expect::Kind::audio: {
            rt::AudioSource* a = w_.audio(need(e.object));
            if (!a) fail(in_quotes(e.object) + " has no audio source");
            if (a->one_shots != e.count)
                mismatch(std::to_string(e.count) + " clip(s) heard", std::to_string(a->one_shots));
            break;
        }
        case Expect::Kind::position: {
            rt::Vec3 p = w_.position(need(e.object));
            if (!(rt::distance(p, e.at) <= e.near))
                mismatch(vec_text(e.at) + " (within " + number_text(static_cast<float>(e.near)) +
                             ")",
                         vec_text(p));
            break;
        }
        case Expect::Kind::time:
            if (!(std::abs(w_.now() - e.number) <= e.near))
                mismatch(time_text(e.number) + " s", time_text(w_.now()) + " s");
            break;
        }
    }

    void expect_panel(const Expect& e) {
        const rt::ScriptClass* cls = w_.find_class("GamePlay");
        if (!cls) fail("the game has no class GamePlay, which holds the level panels");
        rt::Script* gp = w_.find_first(*cls);
        if (!gp)
            fail("no active object carries a GamePlay in scene " +
                 in_quotes(w_.active_scene_name()));
        const rt::FieldDesc* f = cls->find_field("level_items");
        if (!f || f->kind != rt::FieldKind::object_list)
            fail("GamePlay has no list of objects named level_items");
        const auto& panels = *static_cast<const std::vector<rt::ObjectId>*>(f->address(*gp));
        std::vector<std::string> shown;
        int found = -1;
        for (size_t i = 0; i < panels.size(); ++i) {
            if (!w_.active(panels[i])) continue;
            found = static_cast<int>(i);
            shown.push_back(std::to_string(i));
        }
        std::string expected = std::to_string(e.count);
        if (shown.size() > 1)
            mismatch(expected, std::to_string(shown.size()) + " panels active at once (positions " +
                                   join(shown) + ")");
        if (found != e.count) mismatch(expected, std::to_string(found));
    }

    void expect_field(const Expect& e) {
        rt::Script* s = nullptr;
        const rt::FieldDesc* f = nullptr;
        if (e.cls) {
            s = w_.find_first(*e.cls);
            if (!s) fail("no active object carries a " + std::string(e.cls->name));
            f = e.cls->find_field(e.name);
        } else {
            for (rt::ScriptId sid : w_.scripts_of(need(e.object))) {
                rt::Script* candidate = w_.get(sid);
                if (!candidate) continue;
                if ((f = candidate->script_class().find_field(e.name))) {
                    s = candidate;
                    break;
                }
            }
            if (!s)
                fail("no script on " + in_quotes(e.object) + " has a field " + in_quotes(e.name));
        }
        json found = field_value(w_, *s, *f);
        json expected = e.is;
        bool same;
        if (f->kind == rt::FieldKind::number && expected.is_number()) {
            same = std::abs(found.get<double>() - expected.get<double>()) <= e.near;
        } else {
            // An enumeration may be expected by its value as well as by its member's name.
            if (f->kind == rt::FieldKind::enumeration && expected.is_number_integer()) {
                int64_t v = expected.get<int64_t>();
                if (v >= 0 && static_cast<size_t>(v) < f->members.size())
                    expected = f->members[static_cast<size_t>(v)];
            }
            same = found == expected;
        }
        if (!same) mismatch(describe(&e.is), describe(&found));
    }

    const Scenario& s_;
    rt::World& w_;
    rt::SimulatedAdNetwork& ads_;
    std::vector<int> loads_; // by step index: the build index a load step loads
};

} // namespace

Scenario parse_scenario(std::string_view text, std::string file, Classes classes) {
    json doc = parse_json(text, file);
    return Parser(file, classes).scenario(doc);
}

Scenario load_scenario(const std::filesystem::path& file, Classes classes) {
    std::string name = file.string();
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        throw ScenarioError(name + ": expected a scenario file, found a directory");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ScenarioError(name + ": cannot read the scenario file (missing or not readable)");
    auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > largest_file)
        throw ScenarioError(name + ": expected a scenario of at most 16 MiB, found " +
                            std::to_string(size) + " bytes");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw ScenarioError(name + ": cannot read the scenario file");
    return parse_scenario(text.str(), name, classes);
}

RunResult run_scenario(const Scenario& scenario, const RunSetup& setup) {
    int first = scenario.scene ? resolve(*scenario.scene, setup.scenes, scenario.file, "scene") : 0;
    if (!scenario.scene && setup.scenes.count() == 0)
        throw ScenarioError(scenario.file + ": the build holds no scene to start in");
    std::vector<int> loads(scenario.steps.size(), -1);
    for (const Step& step : scenario.steps)
        if (const auto* l = std::get_if<steps::Load>(&step.action))
            loads[step.index] = resolve(l->scene, setup.scenes, scenario.file,
                                        "steps[" + std::to_string(step.index) + "].load");

    Session session({setup.scenes, setup.classes, setup.prefs, scenario.ads,
                     setup.seed.value_or(scenario.seed), setup.trace});
    rt::World& w = session.world();
    w.set_device(scenario.device);
    w.gui().passes_per_frame = scenario.gui_passes;
    for (const auto& [key, value] : scenario.prefs)
        if (!setup.prefs.set(key, value))
            w.diagnose("the preference '" + key + "' could not be stored before the run");
    return Runner(scenario, session, std::move(loads)).run(first);
}

} // namespace app
