#pragma once

#include "engine/host/scene_files.h"

#include <string>
#include <vector>

// Figures inside furniture at this moment: each active person's posed volume (docs/scenes.md)
// against the solid boxes and the things one sits or lies on, but for the one it rests on.
// One line per clash, naming the figure, its pose and what it is inside.
std::vector<std::string> figure_clashes(rt::World& w, const rt::SceneLibrary& scenes);
