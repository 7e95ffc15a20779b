#pragma once

#include "handles.h"
#include "vec3.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt {

struct OpDesc;
struct ScriptClass;

// The clip player of a character: named clips, one of which plays (faded in from the one
// before, over the fade the game asked for), so that every host blends poses alike.
struct ClipPlayer {
    std::vector<std::string> clips;
    int current = -1;   // index into clips; -1 before the first request
    int faded_from = -1; // the clip playing before the last cross-fade; -1 none
    float fade = 0;     // fade length of the last cross-fade, in seconds of game time
    double faded_at = 0; // game time the last cross-fade started
    uint32_t repeats = 0; // requests of the playing clip after the one that started it

    // How far the last cross-fade has come at game time `now`: 0 as it starts, 1 once the
    // fade has run its length (and at once for a fade of no length).
    float blend(double now) const {
        if (fade <= 0 || now >= faded_at + fade) return 1;
        if (now <= faded_at) return 0;
        return static_cast<float>((now - faded_at) / fade);
    }

    int find(std::string_view clip) const {
        for (size_t i = 0; i < clips.size(); ++i)
            if (clips[i] == clip) return static_cast<int>(i);
        return -1;
    }
    std::string_view playing() const {
        return current < 0 ? std::string_view{} : std::string_view{clips[current]};
    }
};

struct AudioSource {
    std::string clip;     // what it plays on its own (music), if anything
    bool enabled = true;  // a disabled source is silent
    bool loop = false;
    bool playing = false; // playing its own clip (a muted source still plays)
    float volume = 1;
    uint32_t one_shots = 0; // clips played once on top, that were heard
};

struct UiText {
    std::string text;
};

// An on-screen button: pressing it runs its bindings in order, while it is shown
// (its object active) and selectable.
struct ButtonBinding {
    ObjectId target; // empty: the one instance of `script` found at the time of the press
    const ScriptClass* script = nullptr; // the class on target; null: the first that has op
    const OpDesc* op = nullptr;
    int arg = 0;
};

struct UiButton {
    bool selectable = true;
    std::vector<ButtonBinding> bindings;
};

// A simple look for the browser player: a box of `size` standing on the object's
// position (its bottom centre). The runtime reads only `solid`: the doctor cannot walk
// through it (engine/solids.h).
struct Look {
    std::string shape;
    std::string colour;
    std::string label;
    Vec3 size{1, 1, 1};
    std::string role; // for persons: doctor, nurse, patient, ...
    std::string pose; // for persons: how they rest while no clip plays (sit, lie, ...)
    // For persons who sit or lie: the world height of the seat or bed top they rest on.
    // For a chair, bench or bed: the world height of its seat or top.
    std::optional<float> rest;
    // For persons: clips this person plays in a pose of their own (a doctor who talks seated
    // at a meeting), before the build list's table.
    std::vector<std::pair<std::string, std::string>> poses;
    bool solid = false;
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

struct GuiDraw {
    std::string_view texture;
    float x = 0, y = 0, w = 0, h = 0;
    Color color;
    int depth = 0;
};

// Immediate-mode GUI state: the current colour and depth and what the last pass drew.
struct Gui {
    Color color;
    int depth = 0;
    int screen_width = 1080;
    int screen_height = 1920;
    int passes_per_frame = 1;
    std::vector<GuiDraw> draws; // the last pass, in drawing order

    void draw_texture(float x, float y, float w, float h, std::string_view texture) {
        draws.push_back({texture, x, y, w, h, color, depth});
    }
};

enum class Reachability { none, mobile_data, local_network };

struct Device {
    int memory_mb = 4096;
    Reachability reach = Reachability::local_network;
    bool online() const { return reach != Reachability::none; }
};

} // namespace rt
