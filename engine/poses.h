#pragma once

#include "solids.h"
#include "vec3.h"

#include <span>
#include <string_view>

namespace rt {

// The pose kinds the browser player's figures know; every clip maps to one of them.
inline constexpr std::string_view pose_kinds[] = {"idle",  "walk", "sit",  "talk", "sit_talk",
                                                  "write", "lie",  "wave", "check"};

// How far a walking figure goes in one cycle of its walk (two steps), unless the build
// list says otherwise.
inline constexpr float default_stride = 1.2f;

enum class Posture { standing, walking, seated, lying };
Posture posture_of(std::string_view pose);

// The boxes a figure takes up in a pose (docs/scenes.md): its feet at `feet`, facing
// `forward`; a seated figure's hips and a lying one's back at the height `rest`. Boxes
// stand upright in world axes: a seated or lying figure facing between the axes gets the
// boxes that hold its turned parts. Returns how many of `out` it filled.
size_t posed_volume(std::string_view pose, Vec3 feet, Vec3 forward, float rest, std::span<Box, 3> out);

// Whether two boxes share more than a sliver (touching faces do not count).
bool intersect(const Box& a, const Box& b);

} // namespace rt
