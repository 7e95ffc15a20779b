#pragma once

#include "handles.h"
#include "vec3.h"

#include <cstdint>
#include <vector>

namespace rt {

class World;

// An upright box: a look's footprint from its position (the bottom centre) upwards.
struct Box {
    Vec3 min, max;
};

// The pieces of the set that the doctor cannot walk through: walls, desks, beds. Only
// active ones count, so a door that the story hides stops blocking.
class Solids {
public:
    static constexpr float body_height = 1.8f; // a walker is as tall as a person

    void add(World& w, ObjectId id); // an object whose look is solid
    // The boxes of the active solid objects, in the order they were added, measured afresh.
    void boxes(World& w, std::vector<Box>& out) const;
    // The same boxes, kept from one change of the set to the next (World::solids_version),
    // so that a walking frame does not measure every wall twice.
    const std::vector<Box>& kept_boxes(World& w);

    // Whether a walker of that radius standing there overlaps a box.
    bool blocked(World& w, Vec3 at, float radius);
    // The move from `from` towards `to`, sliding along the boxes it runs into (slide_among).
    Vec3 slide(World& w, Vec3 from, Vec3 to, float radius);
    // The first point along the segment where it enters a box, as a fraction of its length;
    // 1 when it enters none (boxes holding `to` itself are not counted).
    float ray(World& w, Vec3 from, Vec3 to);

private:
    std::vector<ObjectId> ids_;
    std::vector<Box> kept_;
    uint64_t kept_for_ = ~uint64_t{0};
};

Box box_of(World& w, ObjectId id);
// The move from `from` towards `to` among these boxes: each axis of the floor is moved on
// its own, and stops where it would touch a box. A box the walker already overlaps does
// not hold it back, so one placed inside can walk out.
Vec3 slide_among(const std::vector<Box>& boxes, Vec3 from, Vec3 to, float radius);
// Whether a walker of that radius and height at `at` overlaps the box.
bool overlaps(const Box& b, Vec3 at, float radius, float height = Solids::body_height);

} // namespace rt
