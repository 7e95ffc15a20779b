#include "solids.h"

#include "world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace rt {

Box box_of(World& w, ObjectId id) {
    Vec3 p = w.position(id);
    Vec3 s{1, 1, 1};
    if (Look* l = w.look(id)) s = l->size;
    return {{p.x - s.x / 2, p.y, p.z - s.z / 2}, {p.x + s.x / 2, p.y + s.y, p.z + s.z / 2}};
}

bool overlaps(const Box& b, Vec3 at, float radius, float height) {
    return at.x > b.min.x - radius && at.x < b.max.x + radius && at.z > b.min.z - radius &&
           at.z < b.max.z + radius && at.y < b.max.y && at.y + height > b.min.y;
}

void Solids::add(World& w, ObjectId id) {
    // Objects of scenes gone by are let go here, at a scene load, never in a frame.
    ids_.erase(std::remove_if(ids_.begin(), ids_.end(), [&](ObjectId o) { return !w.alive(o); }),
               ids_.end());
    ids_.push_back(id);
    // Room made at the load, so that no frame allocates it.
    kept_.reserve(ids_.size());
    grid_.reserve(ids_.size());
    w.note_solid(id);
}

void Solids::boxes(World& w, std::vector<Box>& out) const {
    for (ObjectId id : ids_)
        if (w.alive(id) && w.active(id)) out.push_back(box_of(w, id));
}

const std::vector<Box>& Solids::kept_boxes(World& w) {
    if (kept_for_ != w.solids_version()) {
        kept_.clear(); // keeps its room: a story's door opening allocates nothing
        boxes(w, kept_);
        grid_.build(kept_);
        kept_for_ = w.solids_version();
    }
    return kept_;
}

const std::vector<Box>& Solids::near_boxes(World& w, Vec3 from, Vec3 to, float radius) {
    const std::vector<Box>& all = kept_boxes(w);
    // A box counts where its floor rectangle, grown by the radius, meets the rectangle the
    // move spans. The grid is asked with the move's rectangle grown instead, and by a little
    // more for the rounding of those sums, so that it never leaves out a box that counts.
    float x0 = std::min(from.x, to.x), x1 = std::max(from.x, to.x);
    float z0 = std::min(from.z, to.z), z1 = std::max(from.z, to.z);
    float size = std::max({-x0, x1, -z0, z1, grid_.extent()});
    float pad = radius + (size + radius) * 1e-6f;
    if (!(radius >= 0) || !std::isfinite(from.x + from.z + to.x + to.z + pad)) return all;
    return grid_.near(all, x0 - pad, z0 - pad, x1 + pad, z1 + pad);
}

// The boxes a move cannot touch change nothing of a slide (and the near ones keep their
// order), so sliding among the near boxes alone gives the same move as among all of them.
Vec3 Solids::slide(World& w, Vec3 from, Vec3 to, float radius) {
    return slide_among(near_boxes(w, from, to, radius), from, to, radius);
}

bool Solids::blocked(World& w, Vec3 at, float radius) {
    for (const Box& b : near_boxes(w, at, at, radius))
        if (overlaps(b, at, radius)) return true;
    return false;
}

void BoxGrid::reserve(size_t boxes) {
    size_t words = (boxes + 63) / 64;
    cells_.reserve(size_t{side} * side * words);
    found_.reserve(words);
    near_.reserve(boxes);
}

void BoxGrid::build(const std::vector<Box>& boxes) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo_x = inf, hi_x = -inf, lo_z = inf, hi_z = -inf;
    bool finite = true;
    extent_ = 0;
    for (const Box& b : boxes) {
        for (float c : {b.min.x, b.max.x, b.min.z, b.max.z}) {
            finite = finite && std::isfinite(c);
            extent_ = std::max(extent_, std::abs(c));
        }
        lo_x = std::min(lo_x, b.min.x);
        hi_x = std::max(hi_x, b.max.x);
        lo_z = std::min(lo_z, b.min.z);
        hi_z = std::max(hi_z, b.max.z);
    }
    // Boxes of no usable extent share one cell, which every query finds.
    float per_x = side / (hi_x - lo_x), per_z = side / (hi_z - lo_z);
    bool spread_x = finite && hi_x > lo_x && std::isfinite(per_x);
    bool spread_z = finite && hi_z > lo_z && std::isfinite(per_z);
    columns_ = spread_x ? side : 1;
    rows_ = spread_z ? side : 1;
    x0_ = spread_x ? lo_x : 0;
    z0_ = spread_z ? lo_z : 0;
    per_x_ = spread_x ? per_x : 0;
    per_z_ = spread_z ? per_z : 0;
    if (!finite) extent_ = inf;

    words_ = (boxes.size() + 63) / 64;
    cells_.assign(static_cast<size_t>(columns_ * rows_) * words_, 0);
    found_.assign(words_, 0);
    near_for_ = {-1, -1, -1, -1};
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        for (int r = row(b.min.z); r <= row(b.max.z); ++r)
            for (int c = column(b.min.x); c <= column(b.max.x); ++c)
                cells_[static_cast<size_t>(r * columns_ + c) * words_ + i / 64] |=
                    uint64_t{1} << (i % 64);
    }
}

// A coordinate's cell, clamped as a float so that a far one lands on the edge; never lower
// for a lower coordinate, which is what makes the grid leave out no box that counts.
int BoxGrid::column(float x) const {
    float at = (x - x0_) * per_x_;
    if (!(at > 0)) return 0;
    return at >= static_cast<float>(columns_ - 1) ? columns_ - 1 : static_cast<int>(at);
}

int BoxGrid::row(float z) const {
    float at = (z - z0_) * per_z_;
    if (!(at > 0)) return 0;
    return at >= static_cast<float>(rows_ - 1) ? rows_ - 1 : static_cast<int>(at);
}

const std::vector<Box>& BoxGrid::near(const std::vector<Box>& boxes, float x0, float z0,
                                      float x1, float z1) {
    Cells wanted{column(x0), row(z0), column(x1), row(z1)};
    if (wanted == near_for_) return near_;
    std::fill(found_.begin(), found_.end(), 0);
    for (int r = wanted.row0; r <= wanted.row1; ++r)
        for (int c = wanted.column0; c <= wanted.column1; ++c) {
            const uint64_t* cell = cells_.data() + static_cast<size_t>(r * columns_ + c) * words_;
            for (size_t k = 0; k < words_; ++k)
                found_[k] |= cell[k];
        }
    near_.clear();
    for (size_t k = 0; k < words_; ++k)
        for (uint64_t bits = found_[k]; bits; bits &= bits - 1)
            near_.push_back(boxes[k * 64 + static_cast<size_t>(std::countr_zero(bits))]);
    near_for_ = wanted;
    return near_;
}

Vec3 slide_among(const std::vector<Box>& boxes, Vec3 from, Vec3 to, float radius) {
    Vec3 at = from;
    // x first, then z: the same order every time, so a replay slides the same way.
    for (int axis = 0; axis < 2; ++axis) {
        float Vec3::*c = axis == 0 ? &Vec3::x : &Vec3::z;
        float want = to.*c;
        for (const Box& b : boxes) {
            if (overlaps(b, at, radius)) continue;
            float low = b.min.*c - radius, high = b.max.*c + radius;
            // The stretch swept along this axis, however long the stride, against the box.
            float from_c = std::max(std::min(at.*c, want), low);
            float to_c = std::min(std::max(at.*c, want), high);
            if (from_c >= to_c) continue;
            Vec3 mid = at;
            mid.*c = (from_c + to_c) / 2;
            if (!overlaps(b, mid, radius)) continue;
            want = at.*c <= low ? low : high; // stop where it touches
        }
        at.*c = want;
    }
    at.y = to.y;
    return at;
}

float Solids::ray(World& w, Vec3 from, Vec3 to) {
    float first = 1;
    Vec3 d = to - from;
    for (const Box& b : kept_boxes(w)) {
        bool holds_end = to.x >= b.min.x && to.x <= b.max.x && to.y >= b.min.y &&
                         to.y <= b.max.y && to.z >= b.min.z && to.z <= b.max.z;
        if (holds_end) continue;
        float t0 = 0, t1 = 1;
        bool misses = false;
        for (int axis = 0; axis < 3 && !misses; ++axis) {
            float Vec3::*c = axis == 0 ? &Vec3::x : axis == 1 ? &Vec3::y : &Vec3::z;
            if (d.*c == 0) {
                misses = from.*c < b.min.*c || from.*c > b.max.*c;
                continue;
            }
            float a = (b.min.*c - from.*c) / d.*c, e = (b.max.*c - from.*c) / d.*c;
            if (a > e) std::swap(a, e);
            t0 = std::max(t0, a);
            t1 = std::min(t1, e);
            misses = t0 > t1;
        }
        if (!misses) first = std::min(first, t0);
    }
    return first;
}

} // namespace rt
