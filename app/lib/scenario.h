#pragma once

#include "engine/facilities.h"
#include "engine/preferences.h"
#include "engine/script.h"
#include "engine/sim_ad_network.h"
#include "engine/vec3.h"
#include "engine/world.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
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
    std::string object;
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
};
} // namespace steps

struct Step {
    size_t index = 0;
    std::string label; // how messages name the step's kind: "walk_to", "expect panel"
    std::variant<steps::Wait, steps::Frames, steps::Put, steps::WalkTo, steps::Steer, steps::Press,
                 steps::Call, steps::Activation, steps::SetDevice, steps::SetAds, steps::AdsEvent,
                 steps::Load, steps::Expect>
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
    int gui_passes = 1;
    std::vector<Step> steps;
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

struct RunSetup {
    const rt::SceneSource& scenes;
    std::span<const rt::ScriptClass* const> classes;
    rt::Preferences& prefs;
    std::optional<uint64_t> seed;  // overrides the scenario's seed
    std::ostream* trace = nullptr; // JSON lines of the run's events
    double time_limit = 3600;      // seconds of game time the run may play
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
