#include "app/lib/scenario.h"

#include "app/lib/scenario_text.h"
#include "app/lib/session.h"
#include "engine/movement_input.h"
#include "engine/wayfinding.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

using json = nlohmann::json;
using steps::Expect;
using text::describe;
using text::in_quotes;
using text::join;

// Messages show a float the way it was written: its shortest exact form, without exponent.
std::string number_text(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string vec_text(rt::Vec3 v) {
    std::string out = "[";
    out += number_text(v.x);
    out += ", ";
    out += number_text(v.y);
    out += ", ";
    out += number_text(v.z);
    out += "]";
    return out;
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
        rt::WayFollower way;
        auto plan = [&] {
            if (!way.plan(w_, w_.position(who), w_.position(target), joystick(who).radius,
                          a.within))
                fail(in_quotes(who_name) + " finds no way to within " + number_text(a.within) +
                     " of " + in_quotes(a.target) + " around the set's solid boxes");
        };
        plan();
        int64_t limit = frames_for(a.limit);
        for (int64_t n = 0;; ++n) {
            if (!w_.alive(who) || !w_.alive(target))
                fail("the scene changed to " + in_quotes(w_.active_scene_name()) + " before " +
                     in_quotes(who_name) + " arrived");
            rt::MovementInput& stick = joystick(who);
            if (way.stale(w_.position(target))) plan();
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
            // Round the set's solid boxes, corner by corner; each stride that would pass
            // the corner or the target is shortened so that it ends on it.
            rt::Vec3 leg = way.aim(w_.position(who), w_.position(target)) - w_.position(who);
            leg.y = 0;
            float stride = stick.speed * s_.dt;
            float deflection = stride > 0 && rt::length(leg) < stride ? rt::length(leg) / stride : 1.0f;
            stick.steer(rt::normalized(leg) * deflection);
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

    void perform(const Step&, const steps::Activation& a) {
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
            const Expect::Audio& x = e.audio;
            if (x.plays && a->one_shots != *x.plays)
                mismatch(std::to_string(*x.plays) + " clip(s) heard", std::to_string(a->one_shots));
            if (x.volume && !(std::abs(a->volume - *x.volume) <= e.near))
                mismatch("volume " + number_text(*x.volume), "volume " + number_text(a->volume));
            if (x.playing && a->playing != *x.playing)
                mismatch(*x.playing ? "its clip playing" : "its clip stopped",
                         a->playing ? "it playing" : "it stopped");
            if (x.enabled && a->enabled != *x.enabled)
                mismatch(*x.enabled ? "the source enabled" : "the source disabled",
                         a->enabled ? "it enabled" : "it disabled");
            break;
        }
        case Expect::Kind::quit:
            if (w_.quit_requested() != e.flag)
                mismatch(flag_text(e.flag), flag_text(w_.quit_requested()));
            break;
        case Expect::Kind::selectable: {
            rt::UiButton* b = w_.button(need(e.object));
            if (!b) fail(in_quotes(e.object) + " is not a button");
            if (b->selectable != e.flag) mismatch(flag_text(e.flag), flag_text(b->selectable));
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

namespace {

// The build index of the first scene and, by step index, of the scene each load step loads.
struct SceneIndexes {
    int first = 0;
    std::vector<int> loads;
};

SceneIndexes scene_indexes(const Scenario& scenario, const rt::SceneSource& scenes) {
    SceneIndexes at;
    at.first = scenario.scene ? resolve(*scenario.scene, scenes, scenario.file, "scene") : 0;
    if (!scenario.scene && scenes.count() == 0)
        throw ScenarioError(scenario.file + ": the build holds no scene to start in");
    at.loads.assign(scenario.steps.size(), -1);
    for (const Step& step : scenario.steps)
        if (const auto* l = std::get_if<steps::Load>(&step.action))
            at.loads[step.index] = resolve(l->scene, scenes, scenario.file,
                                           "steps[" + std::to_string(step.index) + "].load");
    return at;
}

} // namespace

void check_scenes(const Scenario& scenario, const rt::SceneSource& scenes) {
    scene_indexes(scenario, scenes);
}

RunResult run_scenario(const Scenario& scenario, const RunSetup& setup) {
    SceneIndexes at = scene_indexes(scenario, setup.scenes);
    Session session({setup.scenes, setup.classes, setup.prefs, scenario.ads,
                     setup.seed.value_or(scenario.seed), setup.trace});
    rt::World& w = session.world();
    w.set_device(scenario.device);
    w.gui().passes_per_frame = scenario.gui_passes;
    for (const auto& [key, value] : scenario.prefs)
        if (!setup.prefs.set(key, value))
            w.diagnose("the preference '" + key + "' could not be stored before the run");
    return Runner(scenario, session, std::move(at.loads)).run(at.first);
}

} // namespace app
