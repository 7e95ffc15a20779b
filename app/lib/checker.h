#pragma once

#include "engine/host/scene_files.h"

#include <span>
#include <string>
#include <vector>

// What `hospital check` proves of a scene before the autopilot plays it.
struct SceneFinding {
    int build_index;
    std::string scene;
    std::string problem;
};

// The patrol routes of every scene against the gates of its scripts: a character
// awaited within some distance of a place must pass that close on its route, and one
// that must walk away again must get that far. Every patrol route keeps clear of the
// set's solid boxes, since patrols walk straight through them.
std::vector<SceneFinding> check_patrol_routes(const rt::SceneLibrary& scenes,
                                              std::span<const rt::ScriptClass* const> classes);
