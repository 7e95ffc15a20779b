#pragma once

#include "engine/facilities.h"
#include "engine/host/trace_json.h"
#include "engine/preferences.h"
#include "engine/script.h"
#include "engine/sim_ad_network.h"
#include "engine/vec3.h"
#include "engine/world.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace app {

// A scenario file that cannot be used: the message names the file, the JSON path inside
// it and what was expected there.
struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A scene by name, or by build index when the name is empty.
struct SceneChoice {
    std::string name;
    int index = 0;
};

namespace steps {
struct Wait {
    double seconds = 0;
};
struct Frames {
    int64_t count = 0;
    std::optional<float> dt; // these frames' own frame time, else the scenario's
};
struct Put {
    std::string object;
    std::string near; // empty: `at` is the position; else `at` is the offset from this object
    rt::Vec3 at;
};
struct WalkTo {
    std::string target;
    std::string object; // empty: `player`, else `Player`
    float within = 0.5f;
    double limit = 60;
};
struct Steer {
    rt::Vec3 direction;
    std::string object;
};
struct Press {
    std::vector<std::string> objects; // pressed in this order between the same two frames
};
struct Call {
    std::string target; // a class name when `cls` is set, else an object name
    const rt::ScriptClass* cls = nullptr;
    std::string method;
    std::optional<int32_t> arg;
};
struct Activation {
    std::string object;
    bool on = true;
};
struct SetDevice {
    rt::Device device; // the whole device from here on
};
struct SetAds {
    rt::AdNetworkSettings settings; // the whole settings from here on
};
struct AdsEvent {
    std::string kind;
    int code = 0;
    std::string message;
    rt::BannerView view = 0; // banner events: that view; 0: every view
};
struct Load {
    SceneChoice scene;
};
struct Set {
    std::string target;                   // an object's name when `cls` is null
    const rt::ScriptClass* cls = nullptr; // the class whose one instance is set
    std::string field;
    nlohmann::json to;
};
struct Enable {
    std::string object;                   // empty: the one instance of `cls` in the scene
    const rt::ScriptClass* cls = nullptr; // the component
    bool on = true;
};
struct Remove {
    std::string object;
};

// One ad service call as an expectation names it: its name and the arguments it must have.
struct SdkCall {
    std::string name;
    std::vector<std::pair<std::string, std::string>> args; // key, value as the trace writes it
};

// One trace event as an expectation names it: its kind and the keys it must have.
struct EventMatch {
    std::string ev;
    nlohmann::json keys; // an object of trace keys and their values
};

// Which events an expectation looks at: those since the last step that was not an
// expectation began, those of the current frame, or all of the run's.
enum class Window { step, frame, run };

struct Expect {
    enum class Kind {
        active,
        enabled,
        panel,
        anim,
        pref,
        field,
        text,
        scene,
        log,
        no_log,
        sdk,
        camera,
        exists,
        audio,
        position,
        time,
        diagnostic,
        selectable,
        quit,
        no_diagnostic,
        gui,
        events,
        near,
        banner,
    };
    Kind kind = Kind::active;
    std::string object;                   // the object looked at, when the kind has one
    const rt::ScriptClass* cls = nullptr; // enabled: the component; field: the class
    // anim: the clip; pref: the key; field: the field; sdk: the call; text, scene, camera:
    // the text expected; log, no_log, diagnostic: the text looked for.
    std::string name;
    nlohmann::json is;      // field: the value expected
    bool flag = false;      // active, enabled, exists, selectable, quit
    int64_t count = 0;      // panel, pref, sdk, log (with has_count)
    bool has_count = false; // log: `count` was given
    double number = 0;      // time
    double near = 0.0001;   // field, position, time
    rt::Vec3 at;            // position
    struct Audio {          // audio: what was given of these
        std::optional<int64_t> plays;
        std::optional<float> volume;
        std::optional<bool> playing;
        std::optional<bool> enabled;
    } audio;
    std::optional<float> fade;          // anim: the fade of the last cross-fade
    std::optional<bool> again;          // anim: the clip was asked for again while it played
    std::vector<std::string> not_clips; // anim: the clip playing is none of these
    bool no_clip = false;               // anim: no clip asked for yet
    std::vector<std::pair<std::string, std::string>> args; // sdk: the call's arguments
    std::optional<std::vector<SdkCall>> calls; // sdk: the calls of these names, in order
    std::vector<SdkCall> no_calls;             // sdk (with `none`): none of these calls
    struct Gui {                               // gui: what was given of these
        std::optional<std::string> texture;
        std::optional<rt::Color> color;
        std::optional<float> alpha;
        std::optional<int32_t> depth;
        std::optional<std::array<float, 4>> rect;
    } gui;
    std::vector<EventMatch> events; // events: in this order; with `counted`, the one counted
    bool exactly = false;           // events: and no others
    bool none = false;              // events, sdk: none of those listed happened
    // events: how many times the one event came (`count`: both ends the same)
    struct Counted {
        int64_t at_least = 0;
        int64_t at_most = std::numeric_limits<int32_t>::max();
    };
    std::optional<Counted> counted;
    struct Near { // near: the object within `distance` of `to` (an object, else `point`)
        std::string to;
        rt::Vec3 point;
        float distance = 0;
        bool never = false;      // ... never, now and after each frame of the span
        int64_t span_frames = 0; // frames the expectation plays (never)
        double span_seconds = 0; // or seconds of them
    } near_to;
    struct Banner { // banner: the view (a number, or the state of the class holding it)
        rt::BannerView view = 0;
        std::string held_in; // e.g. "bannerAdView2"
        std::optional<bool> exists, shown, loaded, on_screen;
        std::optional<std::string> size, align;
    } banner;
    // events: the step's events when not given; sdk: every call of the run when not given
    std::optional<Window> within;
};

struct WaitUntil {
    Expect expect;
    std::string label; // the expectation's, as "expect anim"
    double limit = 60;
};
} // namespace steps

struct Step {
    size_t index = 0;
    std::string label; // how messages name the step's kind: "walk_to", "expect panel"
    std::variant<steps::Wait, steps::Frames, steps::Put, steps::WalkTo, steps::Steer, steps::Press,
                 steps::Call, steps::Activation, steps::SetDevice, steps::SetAds, steps::AdsEvent,
                 steps::Load, steps::Set, steps::Enable, steps::Remove, steps::WaitUntil,
                 steps::Expect>
        action;
};

struct Scenario {
    std::string file;                 // as messages name it
    std::optional<SceneChoice> scene; // the menu (build index 0) when absent
    float dt = 1.0f / 60;
    uint64_t seed = 1;
    rt::Device device;
    rt::AdNetworkSettings ads;
    std::vector<std::pair<std::string, int32_t>> prefs;
    std::vector<uint64_t> prefs_refused; // the game's writes the store refuses, counted from 1
    std::vector<Step> steps;
    bool records_events = false; // some expectation reads the trace's events or call arguments
};

// Reads and checks a whole scenario; throws ScenarioError on the first thing wrong.
// Class names (of `call`, `enabled`, `field`) are checked against `classes`.
Scenario load_scenario(const std::filesystem::path& file,
                       std::span<const rt::ScriptClass* const> classes);
Scenario parse_scenario(std::string_view text, std::string file,
                        std::span<const rt::ScriptClass* const> classes);

// A scenario's `ads` or `device` object given as JSON text (as a command-line option
// gives it), applied over `ads` or `device`; messages name it `shown`.
void parse_ads_settings(std::string_view text, const std::string& shown,
                        rt::AdNetworkSettings& ads);
void parse_device(std::string_view text, const std::string& shown, rt::Device& device);

// Told of a run as it goes (the readable timeline of `hospital run --timeline`).
class RunWatcher {
  public:
    virtual ~RunWatcher() = default;
    virtual void started(rt::World& world) = 0; // before the first scene loads
    virtual void pressed(rt::ObjectId button) = 0;
    virtual void frame_done() = 0;
    virtual void finished() = 0; // the world is about to end
};

struct RunSetup {
    const rt::SceneSource& scenes;
    std::span<const rt::ScriptClass* const> classes;
    rt::Preferences& prefs;
    std::optional<uint64_t> seed;  // overrides the scenario's seed
    rt::TraceOutput* trace = nullptr; // JSON lines of the run's events
    double time_limit = 3600;      // seconds of game time the run may play
    RunWatcher* watcher = nullptr;
};

struct RunResult {
    bool passed = false;
    std::string message; // passed: a summary; failed: the step and what went wrong
    size_t steps_run = 0;
    uint64_t frames = 0;
    double time = 0;
};

// Throws ScenarioError when the scenario names a scene that the build does not hold.
void check_scenes(const Scenario& scenario, const rt::SceneSource& scenes);

// Plays the scenario on a fresh world. Throws ScenarioError, before anything runs, when it
// names a scene that the build does not hold.
RunResult run_scenario(const Scenario& scenario, const RunSetup& setup);

} // namespace app
