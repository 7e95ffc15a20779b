/*
 * Plans a walk on the floor around solid boxes and then steers along it. find_way tries the
 * straight line first; only when that is blocked does it lay a grid over the boxes, search it with
 * A* and pull the cells it finds tight into a few corners. WayFollower keeps those corners between
 * calls: plan fills them, aim moves on through them as the walker arrives, and stale tells when
 * the target has drifted too far from the plan. Height only decides which boxes count; everything
 * else is measured in x and z.
 */
#include "wayfinding.h"

#include "world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>

namespace rt {

namespace {

float flat_distance(Vec3 a, Vec3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The comparisons are strict, so a point exactly on the grown edge is outside, in keeping with
// crosses, which lets a way run along an edge.
bool holds(const Box& b, Vec3 p, float r) {
    return p.x > b.min.x - r && p.x < b.max.x + r && p.z > b.min.z - r && p.z < b.max.z + r;
}

// The segment crosses the inside of the box grown by r (touching its edge is allowed).
bool crosses(const Box& b, Vec3 a, Vec3 c, float r) {
    // The part of the segment still inside the box, as fractions of its length, narrowed by one
    // axis at a time. With a box from x = 1 to 2, r = 0.5 and a walk from x = 0 to 4, the x axis
    // leaves 0.125 to 0.625.
    float t0 = 0, t1 = 1;
    for (int axis = 0; axis < 2; ++axis) {
        float Vec3::*k = axis == 0 ? &Vec3::x : &Vec3::z;
        float lo = b.min.*k - r, hi = b.max.*k + r, d = c.*k - a.*k;
        // A walk with no movement on this axis would divide by zero below; it either misses the
        // box altogether or leaves the interval as it is.
        if (d == 0) {
            if (a.*k <= lo || a.*k >= hi) return false;
            continue;
        }
        float u = (lo - a.*k) / d, v = (hi - a.*k) / d;
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 >= t1) return false;
    }
    return true;
}

} // namespace

bool straight_way(const std::vector<Box>& boxes, Vec3 a, Vec3 b, float radius) {
    for (const Box& box : boxes)
        if (!holds(box, a, radius) && crosses(box, a, b, radius)) return false;
    return true;
}

std::optional<std::vector<Vec3>> find_way(World& w, Vec3 from, Vec3 to, float walker_radius,
                                          float within, float cell) {
    // The way keeps a little further off than the walker must, so that a walk along it
    // never grazes a face, whatever the rounding of the strides.
    constexpr float clearance = 0.05f;
    float radius = walker_radius + clearance;
    std::vector<Box> all, boxes;
    w.solids().boxes(w, all);
    for (const Box& b : all) // only what stands in the walker's way at his height
        if (b.max.y > from.y && b.min.y < from.y + Solids::body_height) boxes.push_back(b);
    // The target's own height is dropped, so every corner returned lies at the walker's height.
    Vec3 goal{to.x, from.y, to.z};
    if (straight_way(boxes, from, goal, radius)) return std::vector<Vec3>{goal};

    // The grid covers the walk and every box, with a margin to walk round the outermost.
    float x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
    float z0 = std::min(from.z, to.z), z1 = std::max(from.z, to.z);
    for (const Box& b : boxes) {
        x0 = std::min(x0, b.min.x), x1 = std::max(x1, b.max.x);
        z0 = std::min(z0, b.min.z), z1 = std::max(z1, b.max.z);
    }
    float margin = radius + 2 * cell;
    x0 -= margin, z0 -= margin, x1 += margin, z1 += margin;
    // One more point than steps, so that both ends are covered: 3 units at a cell of 0.25 make 12
    // steps and 13 points.
    int nx = static_cast<int>(std::ceil((x1 - x0) / cell)) + 1;
    int nz = static_cast<int>(std::ceil((z1 - z0) / cell)) + 1;
    auto centre = [&](int i) {
        return Vec3{x0 + static_cast<float>(i % nx) * cell, from.y,
                    z0 + static_cast<float>(i / nx) * cell};
    };
    auto index_of = [&](Vec3 p) {
        int ix = std::clamp(static_cast<int>(std::lround((p.x - x0) / cell)), 0, nx - 1);
        int iz = std::clamp(static_cast<int>(std::lround((p.z - z0) / cell)), 0, nz - 1);
        return iz * nx + ix;
    };
    std::vector<uint8_t> free(static_cast<size_t>(nx * nz), 1);
    for (int i = 0; i < nx * nz; ++i)
        for (const Box& b : boxes)
            if (holds(b, centre(i), radius)) {
                free[static_cast<size_t>(i)] = 0;
                break;
            }
    int start = index_of(from);
    // At least one cell, because the target seldom falls on a grid point: with `within` at 0, the
    // search could otherwise find no goal at all.
    float reach = std::max(within, cell);
    auto is_goal = [&](int i) {
        return free[static_cast<size_t>(i)] && flat_distance(centre(i), to) <= reach;
    };

    // A* over the cells, eight ways, never cutting a blocked corner.
    std::vector<float> cost(free.size(), INFINITY);
    std::vector<int> came(free.size(), -1);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    // Taking off the reach keeps the guess from exceeding the distance really left, which A* needs
    // to find a shortest way over the grid.
    auto guess = [&](int i) { return std::max(0.0f, flat_distance(centre(i), to) - reach); };
    cost[static_cast<size_t>(start)] = 0;
    open.push({guess(start), start});
    int found = -1;
    while (!open.empty()) {
        auto [f, i] = open.top();
        open.pop();
        // A cell is pushed again whenever a cheaper way to it turns up, and its older entries stay
        // in the queue; this skips them, with a little slack for rounding.
        if (f > cost[static_cast<size_t>(i)] + guess(i) + 1e-4f) continue;
        if (is_goal(i)) {
            found = i;
            break;
        }
        int ix = i % nx, iz = i / nx;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) {
                int jx = ix + dx, jz = iz + dz;
                if ((dx == 0 && dz == 0) || jx < 0 || jz < 0 || jx >= nx || jz >= nz) continue;
                int j = jz * nx + jx;
                if (!free[static_cast<size_t>(j)]) continue;
                if (dx != 0 && dz != 0 &&
                    (!free[static_cast<size_t>(iz * nx + jx)] || !free[static_cast<size_t>(jz * nx + ix)]))
                    continue;
                float step = (dx != 0 && dz != 0) ? cell * 1.41421356f : cell;
                float c = cost[static_cast<size_t>(i)] + step;
                if (c < cost[static_cast<size_t>(j)]) {
                    cost[static_cast<size_t>(j)] = c;
                    came[static_cast<size_t>(j)] = i;
                    open.push({c + guess(j), j});
                }
            }
    }
    if (found < 0) return std::nullopt;

    std::vector<Vec3> cells;
    // Follows the links back from the goal. The start itself is left out, so the list is empty
    // when the walker's own cell is already within reach.
    for (int i = found; i != start && i >= 0; i = came[static_cast<size_t>(i)])
        cells.push_back(centre(i));
    std::reverse(cells.begin(), cells.end());
    bool goal_free = !std::any_of(boxes.begin(), boxes.end(),
                                  [&](const Box& b) { return holds(b, goal, radius); });
    if (goal_free && (cells.empty() || straight_way(boxes, cells.back(), goal, radius)))
        cells.push_back(goal);

    // Pulled tight: from each corner, straight on to the farthest cell in plain sight.
    std::vector<Vec3> corners;
    Vec3 at = from;
    size_t k = 0;
    while (k < cells.size()) {
        // The next cell is taken even if none is in plain sight, so each round moves on by at
        // least one cell and the loop ends.
        size_t far = k;
        for (size_t m = cells.size(); m-- > k;)
            if (straight_way(boxes, at, cells[m], radius)) {
                far = m;
                break;
            }
        corners.push_back(cells[far]);
        at = cells[far];
        k = far + 1;
    }
    // Already within reach, with the target's spot blocked: the way is to stay put, which keeps a
    // found way from being empty.
    if (corners.empty()) corners.push_back(from);
    return corners;
}

bool WayFollower::plan(World& w, Vec3 from, Vec3 to, float radius, float within) {
    std::optional<std::vector<Vec3>> way = find_way(w, from, to, radius, within);
    planned_to_ = to;
    next_ = 0;
    corners_ = way ? std::move(*way) : std::vector<Vec3>{};
    // Exact equality is sound here, since a way that reaches the target ends in a copy of its x
    // and z.
    ends_at_target_ = !corners_.empty() && flat_distance(corners_.back(), to) == 0;
    // Moving the corners out leaves the optional engaged, so this still tells whether a way was
    // found.
    return way.has_value();
}

Vec3 WayFollower::aim(Vec3 at, Vec3 target) {
    constexpr float arrived = 0.02f;
    while (next_ < corners_.size() && flat_distance(at, corners_[next_]) <= arrived)
        ++next_;
    // Also true when no corners are left or none were planned. If the way ends short of the
    // target, its last corner is still walked to before the target is aimed at.
    bool last_leg = next_ + 1 >= corners_.size();
    if (next_ < corners_.size() && !(last_leg && ends_at_target_)) return corners_[next_];
    return target; // the last leg goes straight at the target, wherever it stands now
}

bool WayFollower::stale(Vec3 target) const {
    return flat_distance(target, planned_to_) > 0.5f;
}

} // namespace rt
