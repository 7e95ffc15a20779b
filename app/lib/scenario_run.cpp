/*
 * Plays a parsed scenario against a fresh world and reports how it went. Scene choices are
 * resolved to build indexes first, then a session is built, the stored preferences are seeded, and
 * a runner loads the first scene and performs the steps in order until one fails. Actions change
 * the world or play frames through one function that enforces the time limit; expectations read
 * the world, the ad service and the recorded trace events. An unmet expectation or impossible
 * action is thrown as a Failure, which becomes the result's message, while a bad scene choice is a
 * ScenarioError thrown before the world exists.
 */
#include "app/lib/scenario.h"

#include "app/lib/refused_writes.h"

#include "app/lib/number_text.h"
#include "app/lib/scenario_text.h"
#include "app/lib/scenario_values.h"
#include "app/lib/session.h"
#include "engine/host/trace_json.h"
#include "engine/movement_input.h"
#include "engine/wayfinding.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace app {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using steps::Expect;
using text::describe;
using text::in_quotes;
using text::join;

// Messages show a float the way it was written: its shortest exact form, without exponent.
std::string number_text(float v) {
    return shortest_fixed(v);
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

// Six decimals keep neighbouring frames apart in messages: one frame of 1/60 s reads 0.016667.
// snprintf stops at the buffer's end, so a huge time would be cut short rather than written past
// it.
std::string time_text(double t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f", t);
    return buf;
}

// An unmet expectation or a step that could not be done; it ends the run.
struct Failure {
    // Becomes the tail of the run's message, after the step's number and label, so it is worded to
    // follow a colon.
    std::string what;
};

// Failure does not derive from std::exception, so a handler for standard exceptions does not
// swallow it. Two places catch it: run(), which ends the run, and the wait-until step, which tries
// again a frame later. [[noreturn]] lets functions such as walker() end in a call of this without
// returning a value.
[[noreturn]] void fail(std::string what) {
    throw Failure{std::move(what)};
}

[[noreturn]] void mismatch(const std::string& expected, const std::string& found) {
    fail("expected " + expected + ", found " + found);
}

// Turns a scene choice into a build index, with a name taking precedence over the index. It throws
// ScenarioError rather than Failure because it is used before there is a world or a running step
// to blame. In a build of 3 scenes, index 2 is accepted and index 3 is refused.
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
    // The address is untyped, so the kind alone decides which type it is read as. A new kind needs
    // a case here whose cast matches the type that the script class really stores.
    void* at = f.address(s);
    // An empty reference and one to an object that is gone both read as null, so a scenario can
    // expect null for either.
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
        // Goes through the shortest text so that the double equals what a scenario would write. A
        // float holding 0.1 would otherwise widen to about 0.10000000149 and show up like that in
        // messages.
        return json(std::stod(number_text(*static_cast<float*>(at))));
    case rt::FieldKind::integer:
        return json(*static_cast<int32_t*>(at));
    case rt::FieldKind::flag:
        return json(*static_cast<bool*>(at));
    case rt::FieldKind::enumeration: {
        // With members "idle" and "walk", a stored 1 reads as "walk". A stored 5 has no name and
        // comes back as the number 5, which keeps an out-of-range value visible in the message.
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

// A value of a script's state as a scenario writes it, as field_value does for fields.
json state_value(rt::World& w, const rt::Script* s, const rt::StateDesc& d) {
    // The script may be null here: expect_field passes none when the state is one copy shared by
    // the program.
    const void* at = d.address(s);
    switch (d.kind) {
    case rt::StateKind::number:
        return json(std::stod(number_text(*static_cast<const float*>(at))));
    case rt::StateKind::integer:
        return json(*static_cast<const int32_t*>(at));
    case rt::StateKind::flag:
        return json(*static_cast<const bool*>(at));
    case rt::StateKind::enumeration: {
        int32_t v;
        // Copied byte by byte because the storage is an enum of 4 bytes, not an int32_t; reading
        // it through an int32_t pointer could break the language's aliasing rules.
        std::memcpy(&v, at, sizeof v);
        if (v >= 0 && static_cast<size_t>(v) < d.members.size())
            return json(d.members[static_cast<size_t>(v)]);
        return json(v);
    }
    case rt::StateKind::object: {
        rt::ObjectId id = *static_cast<const rt::ObjectId*>(at);
        return w.alive(id) ? json(std::string(w.name(id))) : json(nullptr);
    }
    case rt::StateKind::script: {
        // A reference to a script is shown as the name of the object carrying it. The id is looked
        // up first, and one that no longer leads to a script reads as null.
        const rt::Script* target = w.get(*static_cast<const rt::ScriptId*>(at));
        return target ? json(std::string(w.name(target->object()))) : json(nullptr);
    }
    case rt::StateKind::count:
        return json(*static_cast<const uint32_t*>(at));
    }
    return json(nullptr);
}

// A number, integer, flag or enumeration that the reader found fitting, written where a
// field or what a class keeps holds it (an enumeration is a 4-byte enum, as the scene
// loader writes it).
enum class Plain { number, integer, flag, enumeration };

// Whatever is not a number, integer or flag comes out as an enumeration, so the caller has to sort
// out references, lists and clips beforehand. write_field does that with its case labels.
Plain plain(rt::FieldKind k) {
    return k == rt::FieldKind::number    ? Plain::number
           : k == rt::FieldKind::integer ? Plain::integer
           : k == rt::FieldKind::flag    ? Plain::flag
                                         : Plain::enumeration;
}

Plain plain(rt::StateKind k) {
    return k == rt::StateKind::number    ? Plain::number
           : k == rt::StateKind::integer ? Plain::integer
           : k == rt::StateKind::flag    ? Plain::flag
                                         : Plain::enumeration;
}

// Expects a value already checked against the kind. The JSON getters throw their own exception on
// a wrong type, and run() does not catch that one, so an unchecked value would leave the run by
// exception instead of giving a failed result.
void write_plain(void* at, Plain kind, std::span<const char* const> members, const json& v) {
    switch (kind) {
    case Plain::number:
        *static_cast<float*>(at) = v.get<float>();
        break;
    case Plain::integer:
        *static_cast<int32_t*>(at) = v.get<int32_t>();
        break;
    case Plain::flag:
        *static_cast<bool*>(at) = v.get<bool>();
        break;
    case Plain::enumeration: {
        // Finds the member's position by name: with members "a", "b" and "c", the text "c" gives
        // 2. The search has no end test, since a name that is not among the members must have been
        // refused before this point. A number is taken as the value itself.
        int32_t value = 0;
        if (v.is_string())
            while (v.get_ref<const std::string&>() != members[static_cast<size_t>(value)])
                ++value;
        else
            value = v.get<int32_t>();
        std::memcpy(at, &value, sizeof value);
        break;
    }
    }
}

// Keeps, for the expectations that read them, the events of the run as the trace writes
// them; an expectation looks at those since the last step that was not an expectation
// began, those of the current frame, or all of them.
class EventRecorder final : public rt::TraceSink {
  public:
    // Called by the world's trace while the game runs. The event is written as a trace line and
    // parsed back, so that expectations compare the same keys and spellings that a trace file
    // would show.
    void record(const rt::TraceStamp& stamp, const rt::TraceEvent& e) override {
        // The same buffer serves one event after another; it is emptied first so that the text
        // parsed below is this event's line alone.
        line_.clear();
        writer_.record(stamp, e);
        // The writer's lines are JSON; should one ever not read back, the kind still counts.
        ordered_json event = ordered_json::parse(line_.text(), nullptr, false);
        // The parse above is told not to throw, and hands back a discarded value when it fails.
        // Such an event is kept with its kind and no other keys.
        if (event.is_discarded()) event = {{"ev", rt::ev_name(e.ev)}};
        // The first event with a new frame number marks where that frame begins, and it does so
        // before being appended, so the event itself belongs to the window. If 40 events are
        // stored when frame 7's first one arrives, the frame window starts at index 40.
        if (stamp.frame != frame_) {
            frame_ = stamp.frame;
            frame_start_ = events_.size();
        }
        events_.push_back(std::move(event));
    }
    void new_step() { step_start_ = events_.size(); }
    // The span points into the recorder's own vector, which may move when another event is
    // recorded. Use it up before playing a frame or changing the world, and do not keep it.
    std::span<const ordered_json> events(steps::Window w, uint64_t frame) const {
        std::span<const ordered_json> all = events_;
        switch (w) {
        case steps::Window::step:
            return all.subspan(step_start_);
        case steps::Window::frame:
            // The start mark belongs to the last frame that had an event. If the world is at frame
            // 9 and the latest event came in frame 7, the current frame has had none, so the
            // window is empty instead of showing frame 7's events.
            return frame == frame_ ? all.subspan(frame_start_) : all.subspan(all.size());
        case steps::Window::run:
            break;
        }
        return all;
    }

  private:
    rt::TraceText line_;
    rt::JsonTraceWriter writer_{line_};
    uint64_t frame_ = 0;
    std::vector<ordered_json> events_;
    size_t step_start_ = 0;
    size_t frame_start_ = 0;
};

// The ad service's subscriptions come with every ready report and view; an expectation
// that names none of them looks past them.
bool is_subscription(const ordered_json& event) {
    auto ev = event.find("ev");
    return ev != event.end() && ev->is_string() && (*ev == "subscribe" || *ev == "unsubscribe");
}

// The two kinds are judged apart: naming "subscribe" brings the subscribe events into view but
// still leaves out the unsubscribe ones. The result holds pointers to the recorder's events, so it
// lives no longer than the span passed in.
std::vector<const ordered_json*> looked_at(std::span<const ordered_json> events,
                                           const std::vector<steps::EventMatch>& named) {
    bool subscribe = false, unsubscribe = false;
    for (const steps::EventMatch& m : named) {
        subscribe = subscribe || m.ev == "subscribe";
        unsubscribe = unsubscribe || m.ev == "unsubscribe";
    }
    std::vector<const ordered_json*> out;
    for (const ordered_json& e : events) {
        // is_subscription() has to come first. It proves that "ev" is present, and the const
        // operator[] of the JSON library must not be used with a missing key.
        if (is_subscription(e) && !(e["ev"] == "subscribe" ? subscribe : unsubscribe)) continue;
        out.push_back(&e);
    }
    return out;
}

// The ad service calls among events, as (name, arguments).
std::vector<std::pair<std::string, std::string>> calls_among(std::span<const ordered_json> events) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ordered_json& ev : events)
        if (ev.value("ev", "") == "sdk")
            out.emplace_back(ev.value("call", ""), ev.value("args", ""));
    return out;
}

// An event as messages show it: its trace line without time, frame and scene.
std::string event_text(const ordered_json& event) {
    // Works on a copy, because the recorded event is still needed with its time, frame and scene
    // by later expectations.
    ordered_json shown = event;
    for (const char* k : {"t", "frame", "scene"})
        shown.erase(k);
    // Dumps to a single line. Bytes that are not valid UTF-8 are replaced, where the library's
    // default would throw and hide the failure being reported.
    return shown.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string events_text(const std::vector<const ordered_json*>& events) {
    if (events.empty()) return "no events";
    std::string out;
    // Keeps messages readable after a long run: of 15 events, 12 are written out and the text ends
    // in "and 3 more", while the count in front still says 15.
    const size_t shown = 12;
    for (size_t i = 0; i < events.size() && i < shown; ++i)
        out += (i ? ", " : "") + event_text(*events[i]);
    if (events.size() > shown) out += " and " + std::to_string(events.size() - shown) + " more";
    return std::to_string(events.size()) + " event(s): " + out;
}

std::string call_text(const std::string& name, const std::string& args) {
    return args.empty() ? name : name + "(" + args + ")";
}

// Joins the arguments as key=value with spaces between them. Together with call_text, a call
// "show" with id 3 and pos top reads show(id=3 pos=top), and one without arguments is the bare
// name.
std::string args_text(const values::Args& args) {
    std::string out;
    for (const auto& [k, v] : args)
        out += (out.empty() ? "" : " ") + k + "=" + v;
    return out;
}

std::string call_text(const steps::SdkCall& c) {
    return call_text(c.name, args_text(c.args));
}

// An event as an expectation names it: its kind first, then the keys it must have.
std::string match_text(const steps::EventMatch& m) {
    ordered_json shown = {{"ev", m.ev}};
    for (const auto& [k, v] : m.keys.items())
        shown[k] = v;
    return event_text(shown);
}

// Performs the steps of one scenario on one session. It keeps references to the scenario, the
// world and the ad service, so these must outlive it. There is one perform() overload for each
// alternative of Step::action, and adding a step type without an overload does not compile.
class Runner {
  public:
    Runner(const Scenario& s, Session& session, std::vector<int> loads, double limit,
           RunWatcher* watcher)
        : s_(s), w_(session.world()), ads_(session.ads()), loads_(std::move(loads)), limit_(limit),
          watcher_(watcher) {
        // Registered before the first scene loads, so the run's window includes what happens
        // during that load. Scenarios whose expectations read no events skip the recorder and its
        // parsing of trace lines.
        if (s_.records_events) w_.trace().add(recorder_);
    }
    ~Runner() {
        // The trace holds the recorder's address and the world lives longer than this runner, so
        // leaving it registered would have the trace write to a destroyed object.
        if (s_.records_events) w_.trace().remove(recorder_);
    }
    // A copy would carry a second recorder that was never added to the trace, and its destructor
    // would then try to remove it.
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Loads the first scene, then performs steps until the list ends or one fails. Failing gives a
    // result with passed left false; it does not throw.
    RunResult run(int first_scene) {
        RunResult r;
        w_.load_now(first_scene);
        for (const Step& step : s_.steps) {
            // Expectations in a row share the window of the action before them. If a scenario
            // opens with expectations, the mark is still 0 and they see the events of the first
            // load. A wait-until step is not an Expect here, so it opens a window of its own.
            if (!std::holds_alternative<Expect>(step.action)) recorder_.new_step();
            try {
                std::visit([&](const auto& a) { perform(step, a); }, step.action);
            } catch (const Failure& f) {
                r.message =
                    "step " + std::to_string(step.index) + " (" + step.label + "): " + f.what;
                return finish(r);
            }
            // Reached after a step succeeds, so the count leaves out the one that failed: a
            // failure in the third step reports 2 steps run.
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

    // A scenario of long waits would otherwise play for as long as it asks.
    void frame(std::optional<float> dt = std::nullopt) {
        // The test comes before the frame is played, so game time does not pass the limit. With a
        // limit of 10 s and the clock at 9.99 s, a frame of 1/60 s would end at about 10.007 s and
        // is refused. Steps advance time through this function so that the limit and the watcher
        // see each frame.
        float time = dt.value_or(s_.dt);
        if (w_.now() + time > limit_)
            fail("the run reached its limit of " + number_text(static_cast<float>(limit_)) +
                 " s of game time (--limit changes it)");
        w_.step(time);
        if (watcher_) watcher_->frame_done();
    }

    // Frames for at least this much game time (frame times are floats: allow for rounding).
    int64_t frames_for(double seconds) const {
        // The small deduction absorbs float error. A frame time of 0.01 is stored slightly low, so
        // 1 s divided by it is a little over 100 and would round up to 101 frames; less 0.001 it
        // rounds up to 100.
        double n = std::ceil(seconds / static_cast<double>(s_.dt) - 1e-3);
        // Zero or negative seconds give no frames.
        return n > 0 ? static_cast<int64_t>(n) : 0;
    }

    // Looks an object up by name and fails the step if there is none, so callers can use the id
    // without testing it. Ids are fetched anew for each step, because a scene load in between may
    // have replaced the objects.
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

    // Returns a reference into the script on that object. Fetch it again after playing a frame,
    // since the frame may have removed the script or changed the scene.
    rt::MovementInput& joystick(rt::ObjectId who) const {
        auto* m = w_.script_on<rt::MovementInput>(who);
        if (!m) fail(in_quotes(w_.name(who)) + " has no MovementInput to steer");
        return *m;
    }

    // Seconds become whole frames of the scenario's own frame time: 0.5 s at 1/60 s plays 30
    // frames.
    void perform(const Step&, const steps::Wait& a) {
        for (int64_t i = frames_for(a.seconds); i > 0; --i)
            frame();
    }
    void perform(const Step&, const steps::Frames& a) {
        for (int64_t i = 0; i < a.count; ++i)
            frame(a.dt);
    }
    void perform(const Step&, const steps::Put& a) {
        rt::ObjectId id = need(a.object);
        // The other object's position is read once, now; if it moves later, the placed object does
        // not follow. Without such an object the position is absolute.
        rt::Vec3 at = a.near.empty() ? a.at : w_.position(need(a.near)) + a.at;
        w_.set_position(id, at);
    }

    // Steers the walker's stick frame by frame along a planned way until it is near enough to the
    // target. The distance that counts as arrival is measured in three dimensions, while the
    // steering is flat.
    void perform(const Step&, const steps::WalkTo& a) {
        rt::ObjectId who = walker(a.object);
        rt::ObjectId target = need(a.target);
        std::string who_name(w_.name(who));
        rt::WayFollower way;
        // Used for the first plan and again when the target has moved away from it. It takes
        // positions as they are at that moment and the radius from the walker's own MovementInput,
        // and fails the step when no way exists.
        auto plan = [&] {
            if (!way.plan(w_, w_.position(who), w_.position(target), joystick(who).radius,
                          a.within))
                fail(in_quotes(who_name) + " finds no way to within " + number_text(a.within) +
                     " of " + in_quotes(a.target) + " around the set's solid boxes");
        };
        plan();
        int64_t limit = frames_for(a.limit);
        for (int64_t n = 0;; ++n) {
            // The frame just played may have changed the scene, for instance when the walker
            // reached a door. This has to be tested before the positions and the stick are read
            // below, as the two ids may no longer stand for anything.
            if (!w_.alive(who) || !w_.alive(target))
                fail("the scene changed to " + in_quotes(w_.active_scene_name()) + " before " +
                     in_quotes(who_name) + " arrived");
            rt::MovementInput& stick = joystick(who);
            if (way.stale(w_.position(target))) plan();
            rt::Vec3 to = w_.position(target) - w_.position(who);
            float away = rt::length(to);
            // Tested before the frame limit, so a walker that arrives with the last permitted
            // frame still succeeds.
            if (away <= a.within) break;
            to.y = 0;
            float flat = rt::length(to);
            // Standing exactly above or below the target leaves no horizontal way to go. With the
            // target 2 units higher and a reach of 0.5, more walking cannot help, so the step
            // fails at once instead of using up its limit.
            if (n == limit || flat == 0) {
                // Lets go of the stick before failing, so the walker is not left steering when the
                // run ends.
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
            // The distance covered in one frame at full deflection. At speed 3 and 1/60 s that is
            // 0.05; with a corner 0.02 away the stick is pushed to 0.4, which ends the stride on
            // the corner. Further away it is pushed fully. A stride of zero also gives 1 and so
            // avoids dividing by zero.
            float stride = stick.speed * s_.dt;
            float deflection =
                stride > 0 && rt::length(leg) < stride ? rt::length(leg) / stride : 1.0f;
            stick.steer(rt::normalized(leg) * deflection);
            frame();
        }
        rt::MovementInput& stick = joystick(who);
        // Has to be read before release(), which ends the very steering it asks about. A walker
        // that was near enough from the start and stood still is not held, so the step then plays
        // no frame.
        bool held = rt::length(stick.steering()) > 0 || stick.walking();
        stick.release();
        if (held) frame(); // the walker's `idle` runs in this frame
    }

    // Plays no frame itself; the push takes effect in the frames that later steps play.
    void perform(const Step&, const steps::Steer& a) {
        joystick(walker(a.object)).steer(a.direction);
    }

    void perform(const Step&, const steps::Press& a) {
        // All names are resolved before anything is pressed, so a misspelt third name fails the
        // step without the first two having had any effect.
        std::vector<rt::ObjectId> buttons;
        for (const std::string& name : a.objects)
            buttons.push_back(need(name));
        // The watcher hears of the whole list before the presses are made, and therefore also of
        // buttons that come after one that fails.
        if (watcher_)
            for (rt::ObjectId b : buttons)
                watcher_->pressed(b);
        // Set by press_in_turn to the position of the press that failed, counted from 0. The
        // message adds 1: position 1 of three buttons reads "press 2 of 3". For a single button
        // the position is left out.
        size_t at = 0;
        std::optional<std::string> error = w_.press_in_turn(buttons, &at);
        if (!error) return;
        if (buttons.size() == 1) fail(*error);
        fail("press " + std::to_string(at + 1) + " of " + std::to_string(buttons.size()) + " (" +
             in_quotes(a.objects[at]) + "): " + *error);
    }

    // With a class, the operation runs on the first instance found in the scene. With an object
    // name, the scripts on that object are searched in order and the first one having the
    // operation is called.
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
            // What the operation takes is known only once its script is found, so this is checked
            // while playing. The 0 passed below for a missing argument then reaches only
            // operations that take none.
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
    // The index was resolved before the run began, so a load cannot fail here for want of a scene.
    void perform(const Step& step, const steps::Load&) { w_.load_now(loads_[step.index]); }

    // Finds a public field or, failing that, a piece of state of that name, then writes it. Fields
    // are asked first, so a field hides state of the same name. At most one of the two descriptors
    // is set.
    void perform(const Step&, const steps::Set& a) {
        rt::Script* s = nullptr;
        const rt::FieldDesc* f = nullptr;
        const rt::StateDesc* d = nullptr;
        if (a.cls) {
            f = a.cls->find_field(a.field);
            d = f ? nullptr : a.cls->find_state(a.field);
            // A field, or state kept per instance, needs a live script to write to. State shared
            // by the program needs none, so the script pointer stays null and the value can be set
            // in a scene without an instance.
            if (!d || !d->shared) {
                s = w_.find_first(*a.cls);
                if (!s) fail("no active object carries a " + a.target);
            }
        } else {
            // The first script on the object with a field or state of that name wins. A null
            // script after the loop means that none had it, whatever the two descriptors were last
            // set to.
            for (rt::ScriptId sid : w_.scripts_of(need(a.target))) {
                rt::Script* candidate = w_.get(sid);
                if (!candidate) continue;
                const rt::ScriptClass& cls = candidate->script_class();
                f = cls.find_field(a.field);
                d = f ? nullptr : cls.find_state(a.field);
                if (f || d) {
                    s = candidate;
                    break;
                }
            }
            if (!s)
                fail("no script on " + in_quotes(a.target) + " has a field " + in_quotes(a.field));
            std::string name = std::string(s->script_class().name) + "." + a.field;
            if (d && !d->writable())
                fail(name + " is a reference the class forms itself: set cannot write it");
            // Which class is meant became known just now, through the object, so the value is
            // checked here. When the scenario names the class, the reader could check it already.
            std::optional<std::string> misfit =
                f ? values::field_misfit(*f, a.to) : values::state_misfit(*d, a.to);
            if (misfit) mismatch(*misfit + " for " + name, describe(&a.to));
        }
        if (f)
            write_field(*s, *f, a.to);
        else
            write_state(s, *d, a.to);
    }

    // What a class keeps itself, as the reader or the step found it fitting; an index is
    // checked against the list it indexes now.
    void write_state(rt::Script* s, const rt::StateDesc& d, const json& v) {
        void* at = d.target(s);
        if (d.entries) {
            // Counted at the moment of writing, because the list can grow or shrink during play.
            // With 3 entries, index 2 is accepted and index 3 is refused.
            size_t n = d.entries(*s);
            if (v.get<int64_t>() >= static_cast<int64_t>(n))
                mismatch("an index below " + std::to_string(n) + " (the entries of its list) for " +
                             s->script_class().name + "." + d.name,
                         describe(&v));
        }
        // References the class forms itself were refused when the file was read.
        if (d.writable()) write_plain(at, plain(d.kind), d.members, v);
    }

    void perform(const Step&, const steps::Enable& a) {
        rt::Script* s = nullptr;
        if (a.object.empty()) {
            s = w_.find_first(*a.cls);
            if (!s) fail(std::string("no active object carries a ") + a.cls->name);
        } else {
            s = w_.script_on(need(a.object), *a.cls);
            if (!s) fail(in_quotes(a.object) + " carries no " + a.cls->name);
        }
        w_.host_set_enabled(*s, a.on);
    }

    void perform(const Step&, const steps::Remove& a) { w_.host_remove(need(a.object)); }

    // Frames until the expectation holds; it is tried before each frame, so one that holds
    // already plays none.
    void perform(const Step& step, const steps::WaitUntil& a) {
        // The limit is counted in frames. At 1/60 s, a limit of 2 s allows 120 frames and so 121
        // tries, the first before any frame and the last after the 120th.
        int64_t limit = frames_for(a.limit);
        for (int64_t n = 0;; ++n) {
            try {
                // Calls the expectation directly, without opening a new event window, so an event
                // that arrives in any frame of the wait stays in the step's window for later
                // tries.
                perform(step, a.expect);
                return;
            } catch (const Failure& f) {
                if (n >= limit)
                    fail(a.label + " did not hold within " +
                         number_text(static_cast<float>(a.limit)) + " s: " + f.what);
            }
            // Stands outside the try block, so reaching the run's time limit here ends the run
            // instead of being taken for an expectation not yet met.
            frame();
        }
    }

    // Writes a value that the reader or the step found fitting the field's kind; what only
    // the scene can tell (the objects and clips it names) is checked here.
    void write_field(rt::Script& s, const rt::FieldDesc& f, const json& v) {
        void* at = f.address(s);
        std::string field = std::string(s.script_class().name) + "." + f.name;
        // Null clears the reference. A name must exist in the scene, and for the two narrower
        // kinds the object must also carry an audio source or a UI text, or the script would hold
        // a reference it cannot use.
        auto object = [&](const json& name) -> rt::ObjectId {
            if (name.is_null()) return {};
            rt::ObjectId id = need(name.get<std::string>());
            if (f.kind == rt::FieldKind::audio_source && !w_.audio(id))
                fail(in_quotes(w_.name(id)) + " has no audio source, which " + field + " needs");
            if (f.kind == rt::FieldKind::ui_text && !w_.text(id))
                fail(in_quotes(w_.name(id)) + " has no UI text, which " + field + " needs");
            return id;
        };
        auto clip = [&](const json& name) {
            std::string c = name.get<std::string>();
            // The clip has to belong to the animation component on the script's own object. The
            // message lists the clips held there, so a misspelt name is easy to spot.
            rt::ClipPlayer* player = w_.clips(s.object());
            if (!player || player->find(c) < 0) {
                std::string holds = player ? "it holds " + join(player->clips) : "it has none";
                mismatch("a clip of the animation component on " + in_quotes(w_.name(s.object())) +
                             " for " + field,
                         in_quotes(c) + " (" + holds + ")");
            }
            return c;
        };
        switch (f.kind) {
        case rt::FieldKind::object:
        case rt::FieldKind::audio_source:
        case rt::FieldKind::ui_text:
            *static_cast<rt::ObjectId*>(at) = object(v);
            break;
        case rt::FieldKind::object_list: {
            // The new list is completed before it replaces the old one, so a wrong name halfway
            // through leaves the script's list as it was. The list of clips below is handled
            // alike.
            std::vector<rt::ObjectId> ids;
            for (const json& name : v)
                ids.push_back(object(name));
            *static_cast<std::vector<rt::ObjectId>*>(at) = std::move(ids);
            break;
        }
        case rt::FieldKind::number:
        case rt::FieldKind::integer:
        case rt::FieldKind::flag:
        case rt::FieldKind::enumeration:
            write_plain(at, plain(f.kind), f.members, v);
            break;
        case rt::FieldKind::clip:
            *static_cast<std::string*>(at) = clip(v);
            break;
        case rt::FieldKind::clip_list: {
            std::vector<std::string> clips;
            for (const json& name : v)
                clips.push_back(clip(name));
            *static_cast<std::vector<std::string>*>(at) = std::move(clips);
            break;
        }
        case rt::FieldKind::audio_clip:
        case rt::FieldKind::texture:
            *static_cast<std::string*>(at) = v.get<std::string>();
            break;
        }
    }

    // Returns quietly when the expectation holds and throws a Failure otherwise, which is what
    // lets the wait-until step use it as a test. Apart from a "never near" expectation, which
    // plays its span, it plays no frames.
    void perform(const Step&, const Expect& e) {
        auto flag_text = [](bool b) { return std::string(b ? "true" : "false"); };
        switch (e.kind) {
        case Expect::Kind::active: {
            // Does not use need(): a missing object is no failure in itself here, and the message
            // mentions it when the answer differs from the one expected.
            rt::ObjectId id = w_.find_object(e.object);
            bool on = w_.active(id);
            if (on != e.flag)
                mismatch(flag_text(e.flag), flag_text(on) + (id ? "" : " (no such object)"));
            break;
        }
        case Expect::Kind::exists: {
            if (e.has_count) {
                // Counts the objects of the scene with exactly this name, so a scenario can tell
                // one copy from several, or expect 0.
                int64_t n = 0;
                for (rt::ObjectId id : w_.objects())
                    n += w_.name(id) == e.object;
                if (n != e.count)
                    mismatch(std::to_string(e.count) + " object(s) named " + in_quotes(e.object),
                             std::to_string(n));
                break;
            }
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
            // The component may sit on a different object from the one named; the lookup starts at
            // the named object and returns the one that has it.
            rt::ObjectId player = w_.find_clip_player(need(e.object));
            if (!player) fail(in_quotes(e.object) + " has no animation component");
            const rt::ClipPlayer& clips = *w_.clips(player);
            std::string_view playing = clips.playing();
            std::string shown = playing.empty() ? "no clip yet" : in_quotes(playing);
            if (e.no_clip) {
                if (!playing.empty()) mismatch("no clip yet", shown);
                break;
            }
            // Having played no clip yet also satisfies this form, as the empty name is not among
            // those listed.
            if (!e.not_clips.empty()) {
                for (const std::string& c : e.not_clips)
                    if (playing == c) {
                        std::vector<std::string> listed;
                        for (const std::string& n : e.not_clips)
                            listed.push_back(in_quotes(n));
                        mismatch("a clip other than " + join(listed), shown);
                    }
                break;
            }
            if (playing != e.name) mismatch(in_quotes(e.name), shown);
            // Written as "not within" rather than "beyond" so that a NaN, for which every
            // comparison is false, counts as a mismatch. The volume, position and time checks do
            // the same.
            if (e.fade && !(std::abs(clips.fade - *e.fade) <= e.near))
                mismatch(in_quotes(e.name) + " faded in over " + number_text(*e.fade) + " s",
                         "over " + number_text(clips.fade) + " s");
            // The repeats count the requests after the first one: 2 repeats are reported as asked
            // for 3 times.
            if (e.again && (clips.repeats > 0) != *e.again)
                mismatch(in_quotes(e.name) +
                             (*e.again ? " asked for again while it played" : " asked for once"),
                         clips.repeats > 0
                             ? "it asked for " + std::to_string(clips.repeats + 1) + " times"
                             : "it asked for once");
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
            // A log line is kept with the number of times it came, so one entry with 3 repeats
            // counts as 3. Without a given count, a single hit is enough; a given count must match
            // exactly, and 0 then means none.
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
        case Expect::Kind::no_diagnostic:
            for (const std::string& l : w_.diagnostics())
                if (l.find(e.name) != std::string::npos)
                    mismatch("no diagnostic line containing " + in_quotes(e.name), in_quotes(l));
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
        case Expect::Kind::sdk:
            expect_sdk(e);
            break;
        case Expect::Kind::gui:
            expect_gui(e);
            break;
        case Expect::Kind::events:
            expect_events(e);
            break;
        case Expect::Kind::near:
            expect_near(e);
            break;
        case Expect::Kind::banner:
            expect_banner(e);
            break;
        case Expect::Kind::camera: {
            rt::ObjectId seen = w_.seen_camera();
            if (!seen || w_.name(seen) != e.name)
                mismatch(in_quotes(e.name), seen ? in_quotes(w_.name(seen)) : "no camera");
            break;
        }
        case Expect::Kind::audio: {
            rt::AudioSource* a = w_.audio(need(e.object));
            if (!a) fail(in_quotes(e.object) + " has no audio source");
            // What the scenario left out is not compared; the parts given are checked in turn and
            // the first difference is reported.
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

    // Expects one entry of the GamePlay script's level_items to be active and compares its
    // position in the list, counted from 0.
    void expect_panel(const Expect& e) {
        const rt::ScriptClass* cls = w_.find_class("GamePlay");
        if (!cls) fail("the game has no class GamePlay, which holds the level panels");
        rt::Script* gp = w_.find_first(*cls);
        if (!gp)
            fail("no active object carries a GamePlay in scene " +
                 in_quotes(w_.active_scene_name()));
        // The kind has to be confirmed before the address below is read as a vector of object ids.
        const rt::FieldDesc* f = cls->find_field("level_items");
        if (!f || f->kind != rt::FieldKind::object_list)
            fail("GamePlay has no list of objects named level_items");
        const auto& panels = *static_cast<const std::vector<rt::ObjectId>*>(f->address(*gp));
        std::vector<std::string> shown;
        // Stays -1 when no panel is active, so an expected -1 means that none is. With panels 0
        // and 2 both active the expectation fails, even if one of them is the position asked for.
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

    // A public field, or what the class keeps itself (read without an instance when it is
    // one copy for the program).
    void expect_field(const Expect& e) {
        const rt::Script* s = nullptr;
        const rt::FieldDesc* f = nullptr;
        const rt::StateDesc* state = nullptr;
        if (e.cls) {
            f = e.cls->find_field(e.name);
            state = f ? nullptr : e.cls->find_state(e.name);
            // A field, or state held by an instance, is read from the first script of the class.
            // For shared state the script stays null, which state_value accepts.
            if (!state || !state->shared) {
                s = w_.find_first(*e.cls);
                if (!s) fail("no active object carries a " + std::string(e.cls->name));
            }
        } else {
            for (rt::ScriptId sid : w_.scripts_of(need(e.object))) {
                rt::Script* candidate = w_.get(sid);
                if (!candidate) continue;
                const rt::ScriptClass& cls = candidate->script_class();
                f = cls.find_field(e.name);
                state = f ? nullptr : cls.find_state(e.name);
                if (f || state) {
                    s = candidate;
                    break;
                }
            }
            if (!s)
                fail("no script on " + in_quotes(e.object) + " has a field " + in_quotes(e.name));
        }
        // The const_cast is there because a field's address is taken from a non-const script;
        // field_value just reads through it. A field was found together with its script, so the
        // pointer is not null on that branch.
        json found =
            f ? field_value(w_, *const_cast<rt::Script*>(s), *f) : state_value(w_, s, *state);
        // The tolerance applies to float values. Integers, flags, names and lists must be equal.
        bool numeric = f ? f->kind == rt::FieldKind::number : state->kind == rt::StateKind::number;
        bool enumeration =
            f ? f->kind == rt::FieldKind::enumeration : state->kind == rt::StateKind::enumeration;
        std::span<const char* const> members = f ? f->members : state->members;
        json expected = e.is;
        bool same;
        if (numeric && expected.is_number()) {
            same = std::abs(found.get<double>() - expected.get<double>()) <= e.near;
        } else {
            // An enumeration may be expected by its value as well as by its member's name.
            if (enumeration && expected.is_number_integer()) {
                // The value found carries the member's name, so an expected number is turned into
                // a name too: 1 becomes "walk" with members "idle" and "walk". A number outside
                // the list stays a number and can still match, because field_value and state_value
                // give unnamed values as numbers.
                int64_t v = expected.get<int64_t>();
                if (v >= 0 && static_cast<size_t>(v) < members.size())
                    expected = members[static_cast<size_t>(v)];
            }
            same = found == expected;
        }
        if (!same) mismatch(describe(&e.is), describe(&found));
    }

    // Has three forms: a count of one call, a list of calls that must not have happened, and a
    // list that must have happened in order.
    void expect_sdk(const Expect& e) {
        if (!e.calls && !e.none) {
            int64_t n = 0;
            // Without arguments the ad service's own counter is enough. With arguments the
            // recorded events have to be searched, since the counter does not tell calls of the
            // same name apart.
            if (e.args.empty())
                n = ads_.count(e.name);
            else
                for (const auto& [name, args] :
                     calls_among(recorder_.events(steps::Window::run, 0)))
                    n += name == e.name && values::args_match(args, e.args);
            std::string args;
            if (!e.args.empty()) args = " with " + args_text(e.args);
            if (n != e.count)
                mismatch(std::to_string(e.count) + " call(s) of " + in_quotes(e.name) + args,
                         std::to_string(n));
            return;
        }
        auto made =
            calls_among(recorder_.events(e.within.value_or(steps::Window::run), w_.frame()));
        const char* where = !e.within                           ? ""
                            : *e.within == steps::Window::step  ? " in the step"
                            : *e.within == steps::Window::frame ? " in the frame"
                                                                : "";
        auto made_text = [&](const std::vector<std::pair<std::string, std::string>>& calls) {
            std::string out;
            for (const auto& [name, args] : calls)
                out += (out.empty() ? "" : ", ") + call_text(name, args);
            return out;
        };
        if (e.none) {
            // Collects the forbidden calls that were made so that the message can show them all.
            // The inner loop stops at the first match, so a call fitting two entries is listed
            // once.
            std::vector<std::pair<std::string, std::string>> hits;
            for (const auto& c : made)
                for (const steps::SdkCall& no : e.no_calls)
                    if (c.first == no.name && values::args_match(c.second, no.args)) {
                        hits.push_back(c);
                        break;
                    }
            if (hits.empty()) return;
            std::string listed;
            for (const steps::SdkCall& c : e.no_calls)
                listed += (listed.empty() ? "" : ", ") + call_text(c);
            mismatch("none of the calls " + listed + where, made_text(hits));
        }
        // No call at all, or the calls of the names listed, in the order made, are those listed.
        if (e.calls->empty()) {
            if (!made.empty()) mismatch(std::string("no ad service call") + where, made_text(made));
            return;
        }
        auto listed = [&](const std::string& name) {
            for (const steps::SdkCall& c : *e.calls)
                if (c.name == name) return true;
            return false;
        };
        // Calls with names the expectation does not mention are dropped before comparing.
        // Expecting load, hide accepts load, show, hide, because show is not listed; it refuses
        // load, load, hide, because three calls remain against two.
        std::erase_if(made, [&](const auto& c) { return !listed(c.first); });
        bool same = made.size() == e.calls->size();
        for (size_t i = 0; same && i < made.size(); ++i)
            same = made[i].first == (*e.calls)[i].name &&
                   values::args_match(made[i].second, (*e.calls)[i].args);
        if (same) return;
        std::string expected;
        for (const steps::SdkCall& c : *e.calls)
            expected += (expected.empty() ? "" : ", ") + call_text(c);
        mismatch("the calls " + expected, made.empty() ? "none of those names" : made_text(made));
    }

    // Looks for a draw in the last GUI pass that fits all the properties given. Properties that
    // were left out do not matter, so with none given any draw fits.
    void expect_gui(const Expect& e) {
        const Expect::Gui& g = e.gui;
        auto close = [&](float a, float b) { return std::abs(a - b) <= e.near; };
        auto matches = [&](const rt::GuiDraw& d) {
            if (g.texture && d.texture != *g.texture) return false;
            if (g.alpha && !close(d.color.a, *g.alpha)) return false;
            if (g.color && !(close(d.color.r, g.color->r) && close(d.color.g, g.color->g) &&
                             close(d.color.b, g.color->b) && close(d.color.a, g.color->a)))
                return false;
            if (g.depth && d.depth != *g.depth) return false;
            if (g.rect && !(close(d.x, (*g.rect)[0]) && close(d.y, (*g.rect)[1]) &&
                            close(d.w, (*g.rect)[2]) && close(d.h, (*g.rect)[3])))
                return false;
            return true;
        };
        const std::vector<rt::GuiDraw>& draws = w_.gui().draws;
        int64_t n = 0;
        for (const rt::GuiDraw& d : draws)
            n += matches(d);
        // With a count, exactly that many draws must fit, and 0 means that none may. Without one,
        // a single fitting draw is enough.
        if (e.has_count ? n == e.count : n > 0) return;
        std::string wanted;
        auto add = [&](const std::string& part) { wanted += (wanted.empty() ? "" : ", ") + part; };
        if (g.texture) add("texture " + in_quotes(*g.texture));
        if (g.color)
            add("colour [" + number_text(g.color->r) + ", " + number_text(g.color->g) + ", " +
                number_text(g.color->b) + ", " + number_text(g.color->a) + "]");
        if (g.alpha) add("alpha " + number_text(*g.alpha));
        if (g.depth) add("depth " + std::to_string(*g.depth));
        if (g.rect)
            add("rect [" + number_text((*g.rect)[0]) + ", " + number_text((*g.rect)[1]) + ", " +
                number_text((*g.rect)[2]) + ", " + number_text((*g.rect)[3]) + "]");
        std::string found;
        for (const rt::GuiDraw& d : draws)
            found += (found.empty() ? "" : "; ") + in_quotes(d.texture) + " colour [" +
                     number_text(d.color.r) + ", " + number_text(d.color.g) + ", " +
                     number_text(d.color.b) + ", " + number_text(d.color.a) + "] depth " +
                     std::to_string(d.depth) + " rect [" + number_text(d.x) + ", " +
                     number_text(d.y) + ", " + number_text(d.w) + ", " + number_text(d.h) + "]";
        std::string what = wanted.empty() ? "anything" : wanted;
        mismatch((e.has_count ? std::to_string(e.count) + " draw(s)" : std::string("a draw")) +
                     " of " + what + " in the last GUI pass",
                 draws.empty() ? "nothing drawn" : std::to_string(n) + " among " + found);
    }

    // The events listed come in this order (others may come between them, unless
    // `exactly`); or one came a number of times; or none of them came.
    void expect_events(const Expect& e) {
        // Looks at the step's events by default, unlike the ad service calls above, which default
        // to the whole run.
        steps::Window window = e.within.value_or(steps::Window::step);
        std::vector<const ordered_json*> events =
            looked_at(recorder_.events(window, w_.frame()), e.events);
        const char* where = window == steps::Window::frame ? " of the frame"
                            : window == steps::Window::run ? " of the run"
                                                           : " of the step";
        auto matches = [&](const ordered_json* ev, const steps::EventMatch& m) {
            return values::event_matches(*ev, m.ev, m.keys);
        };
        if (e.none) {
            for (const ordered_json* ev : events)
                for (const steps::EventMatch& m : e.events)
                    if (matches(ev, m))
                        mismatch("no event " + match_text(m) + where, event_text(*ev));
            return;
        }
        if (e.counted) {
            // A counted expectation is about the first event listed, so the list must not be empty
            // here.
            int64_t n = 0;
            for (const ordered_json* ev : events)
                n += matches(ev, e.events[0]);
            const Expect::Counted& c = *e.counted;
            if (n >= c.at_least && n <= c.at_most) return;
            // Names the bound that was broken: with 2 to 4 expected, a count of 5 reads "at most
            // 4" and a count of 1 reads "at least 2". Equal bounds are shown as one plain number.
            std::string wanted = c.at_least == c.at_most ? std::to_string(c.at_least)
                                 : n < c.at_least        ? "at least " + std::to_string(c.at_least)
                                                         : "at most " + std::to_string(c.at_most);
            mismatch(wanted + " event(s) " + match_text(e.events[0]) + where, std::to_string(n));
        }
        if (e.exactly) {
            // Without gaps the two lists must agree in length and place by place. Subscription
            // events that the expectation does not name were already removed, so they do not spoil
            // the match.
            bool same = events.size() == e.events.size();
            for (size_t i = 0; same && i < events.size(); ++i)
                same = matches(events[i], e.events[i]);
            if (!same) {
                std::string expected;
                for (const steps::EventMatch& m : e.events)
                    expected += (expected.empty() ? "" : ", ") + match_text(m);
                mismatch("exactly " + std::to_string(e.events.size()) + " event(s)" + where + ": " +
                             expected,
                         events_text(events));
            }
            return;
        }
        // Takes the earliest match for the entry being waited for, then moves on to the next.
        // Expecting A, C in A, B, C advances at A, passes over B and finishes at C. An event
        // serves one entry at most, so expecting A twice needs two of them.
        size_t next = 0;
        for (const ordered_json* ev : events)
            if (next < e.events.size() && matches(ev, e.events[next])) ++next;
        if (next == e.events.size()) return;
        mismatch("event " + std::to_string(next + 1) + " of " + std::to_string(e.events.size()) +
                     " " + match_text(e.events[next]) + where +
                     (next ? " after the ones before it" : ""),
                 "none among " + events_text(events));
    }

    // Within the distance now; or, with `never`, beyond it now and after every frame of the
    // span, which this expectation plays.
    void expect_near(const Expect& e) {
        const Expect::Near& x = e.near_to;
        std::string target = x.to.empty() ? vec_text(x.point) : in_quotes(x.to);
        // Both objects are looked up by name for each check, since either can move during the
        // span, and a scene change that takes one away then fails the step by name.
        auto away = [&] {
            rt::Vec3 to = x.to.empty() ? x.point : w_.position(need(x.to));
            return rt::distance(w_.position(need(e.object)), to);
        };
        std::string reach = number_text(x.distance) + " of " + target;
        auto check = [&] {
            float d = away();
            bool within = d <= x.distance;
            // One test covers both forms: being outside is wrong for a plain expectation, and
            // being inside is wrong for "never". The boundary itself counts as within.
            if (within == x.never)
                mismatch(in_quotes(e.object) + (x.never ? " never within " : " within ") + reach,
                         number_text(d) + " away at " + time_text(w_.now()) + " s (frame " +
                             std::to_string(w_.frame()) + ")");
        };
        check();
        // The span is given either in frames or in seconds and the other part is zero, so adding
        // them gives its length. Without a span the single check above is all.
        int64_t frames = x.span_frames + frames_for(x.span_seconds);
        for (int64_t i = 0; i < frames; ++i) {
            frame();
            check();
        }
    }

    // What the ad service holds of a banner view, named by number or by what holds it.
    void expect_banner(const Expect& e) {
        const Expect::Banner& b = e.banner;
        rt::BannerView view = b.view;
        std::string shown = "view " + std::to_string(view);
        if (!b.held_in.empty()) {
            const rt::StateDesc* d = nullptr;
            const rt::ScriptClass* holder = nullptr;
            // Finds the class that keeps a state of this name of the count kind, the unsigned type
            // in which a view's number is held. The loop runs to the end, so if several classes
            // have one, the last is used.
            for (const rt::ScriptClass* c : w_.classes())
                if (const rt::StateDesc* found = c->find_state(b.held_in);
                    found && found->kind == rt::StateKind::count) {
                    d = found;
                    holder = c;
                }
            if (!d) fail("no class keeps a banner view named " + in_quotes(b.held_in));
            const rt::Script* s = d->shared ? nullptr : w_.find_first(*holder);
            if (!d->shared && !s) fail(std::string("no active object carries a ") + holder->name);
            view = *static_cast<const uint32_t*>(d->address(s));
            shown = b.held_in + " (view " + std::to_string(view) + ")";
        }
        auto flag_text = [](bool v) { return std::string(v ? "true" : "false"); };
        auto check = [&](const char* what, std::optional<bool> want, bool got) {
            if (want && *want != got)
                mismatch(shown + " " + what + " " + flag_text(*want), flag_text(got));
        };
        // Zero stands for no view, so the ad service is not asked about it. This is what a
        // scenario sees when the class holds no banner at the moment.
        bool exists = view != 0 && ads_.banner_exists(view);
        check("exists", b.exists, exists);
        // Of a view that does not exist, a scenario can ask just whether it exists. Any other
        // question fails with this plain reason instead of comparing properties of nothing.
        if (!exists && (b.shown || b.loaded || b.on_screen || b.size || b.align))
            fail(shown + " does not exist");
        check("shown", b.shown, ads_.banner_shown(view));
        check("loaded", b.loaded, ads_.banner_loaded(view));
        // A view is on screen when it is both shown and loaded; one shown while its ad has yet to
        // load is not.
        check("on screen", b.on_screen, ads_.banner_shown(view) && ads_.banner_loaded(view));
        std::string size(rt::banner_size_name(ads_.banner_size(view)));
        if (b.size && size != *b.size) mismatch(shown + " of size " + *b.size, size);
        std::string align = rt::align_text(ads_.banner_align(view));
        // Passed through the matcher for call arguments, so a placement is compared by the same
        // rules here as in an expected ad service call.
        if (b.align && !values::args_match("align=" + align, {{"align", *b.align}}))
            mismatch(shown + " placed " + *b.align, align);
    }

    const Scenario& s_;
    rt::World& w_;
    rt::SimulatedAdNetwork& ads_;
    std::vector<int> loads_; // by step index: the build index a load step loads
    double limit_;
    EventRecorder recorder_;
    RunWatcher* watcher_;
};

} // namespace

namespace {

// The build index of the first scene and, by step index, of the scene each load step loads.
struct SceneIndexes {
    int first = 0;
    std::vector<int> loads;
};

// Resolves the scenes the scenario can load before it starts, so a wrong name in a late step is
// reported at once and not after minutes of play.
SceneIndexes scene_indexes(const Scenario& scenario, const rt::SceneSource& scenes) {
    SceneIndexes at;
    at.first = scenario.scene ? resolve(*scenario.scene, scenes, scenario.file, "scene") : 0;
    if (!scenario.scene && scenes.count() == 0)
        throw ScenarioError(scenario.file + ": the build holds no scene to start in");
    // Sized by the number of steps and indexed by Step::index, so that index has to be the step's
    // position in the list. Steps that load nothing keep -1.
    at.loads.assign(scenario.steps.size(), -1);
    for (const Step& step : scenario.steps)
        if (const auto* l = std::get_if<steps::Load>(&step.action))
            at.loads[step.index] = resolve(l->scene, scenes, scenario.file,
                                           "steps[" + std::to_string(step.index) + "].load");
    return at;
}

} // namespace

void check_scenes(const Scenario& scenario, const rt::SceneSource& scenes) {
    // The indexes are thrown away; resolving them is the check, since it throws at the first scene
    // the build lacks.
    scene_indexes(scenario, scenes);
}

RunResult run_scenario(const Scenario& scenario, const RunSetup& setup) {
    // Comes first so that a wrong scene throws before preferences are written or the watcher is
    // told of a run.
    SceneIndexes at = scene_indexes(scenario, setup.scenes);
    // The game reaches the preferences through this wrapper, which refuses the writes the scenario
    // lists. It is declared before the session that uses it, and is therefore destroyed after it.
    RefusedWrites store(setup.prefs, scenario.prefs_refused);
    Session session({setup.scenes, setup.classes, store, scenario.ads,
                     setup.seed.value_or(scenario.seed), setup.trace});
    rt::World& w = session.world();
    w.set_device(scenario.device);
    // Written to the underlying preferences rather than through the wrapper, so these values are
    // not counted among the game's writes. They are in place before the first scene loads, where
    // scripts may read them. A value that cannot be stored is noted as a diagnostic and the run
    // goes on.
    for (const auto& [key, value] : scenario.prefs)
        if (!setup.prefs.set(key, value))
            w.diagnose("the preference '" + key + "' could not be stored before the run");
    // The watcher lets go of the world before it ends, however the run ends.
    struct Finish {
        RunWatcher* watcher;
        ~Finish() {
            if (watcher) watcher->finished();
        }
    } finish{setup.watcher};
    // Called once the guard exists, so the watcher is told of the end even when something throws
    // from here on.
    if (setup.watcher) setup.watcher->started(w);
    // The runner is a temporary that ends with this statement, before the guard and the session.
    // Its recorder is therefore taken off the trace while the world still exists.
    return Runner(scenario, session, std::move(at.loads), setup.time_limit, setup.watcher)
        .run(at.first);
}

} // namespace app
