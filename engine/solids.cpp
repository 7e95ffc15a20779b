#include "solids.h"

#include "world.h"

#include <algorithm>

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
    kept_.reserve(ids_.size()); // room made at the load, so that no frame allocates it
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
        kept_for_ = w.solids_version();
    }
    return kept_;
}

Vec3 Solids::slide(World& w, Vec3 from, Vec3 to, float radius) {
    return slide_among(kept_boxes(w), from, to, radius);
}

bool Solids::blocked(World& w, Vec3 at, float radius) {
    for (const Box& b : kept_boxes(w))
        if (overlaps(b, at, radius)) return true;
    return false;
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
