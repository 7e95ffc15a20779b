#pragma once

#include "solids.h"
#include "vec3.h"

#include <optional>
#include <vector>

namespace rt {

class World;

// A way on the floor around the active solid boxes for a walker of the given radius,
// from `from` to within `within` of `to` (measured on the floor): the corners to walk
// to in turn, the last one `to` itself, or the nearest free point within reach of it
// when `to` stands inside furniture. Nothing when no way exists. Where the straight
// line is clear the way is that line alone. The search runs on a grid of `cell` units.
std::optional<std::vector<Vec3>> find_way(World& w, Vec3 from, Vec3 to, float walker_radius,
                                          float within, float cell = 0.25f);

// Whether a walker of that radius can go straight from a to b without touching a box
// (boxes holding a itself do not count, so one standing inside can walk out).
bool straight_way(const std::vector<Box>& boxes, Vec3 a, Vec3 b, float radius);

// Walks a found way: where to steer next, and when to look for a new way.
class WayFollower {
public:
    // False when there is no way.
    bool plan(World& w, Vec3 from, Vec3 to, float radius, float within);
    // The point to steer at from `at`, towards a target now standing at `target`: the
    // next corner, and once the corners are behind, the target itself.
    Vec3 aim(Vec3 at, Vec3 target);
    // The target has moved far from where the way was planned to.
    bool stale(Vec3 target) const;

private:
    std::vector<Vec3> corners_;
    size_t next_ = 0;
    bool ends_at_target_ = false;
    Vec3 planned_to_;
};

} // namespace rt
