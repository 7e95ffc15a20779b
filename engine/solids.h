#pragma once

#include "handles.h"
#include "vec3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rt {

class World;

// An upright box: a look's footprint from its position (the bottom centre) upwards.
struct Box {
    Vec3 min, max;
};

// The kept boxes filed by where they stand on the floor, in a grid of at most `side` by
// `side` cells over the boxes' extent, so that a walk looks only at the boxes near it
// instead of at every wall of the level.
class BoxGrid {
public:
    static constexpr int side = 16;

    void reserve(size_t boxes); // room for a grid of that many boxes, made at a scene load
    void build(const std::vector<Box>& boxes);
    // Of the boxes it was built from (`boxes`), those whose floor rectangle may meet the
    // rectangle from (x0, z0) to (x1, z1), in their order (a box left out surely does not
    // meet it). A walker mostly stays in the cells of its last frame, whose boxes are then
    // handed back as they were.
    const std::vector<Box>& near(const std::vector<Box>& boxes, float x0, float z0, float x1,
                                 float z1);
    // The largest size of a coordinate of the boxes, for the rounding a query allows for.
    float extent() const { return extent_; }

private:
    struct Cells {
        int column0, row0, column1, row1;
        friend bool operator==(const Cells&, const Cells&) = default;
    };
    int column(float x) const;
    int row(float z) const;

    float x0_ = 0, z0_ = 0, per_x_ = 0, per_z_ = 0, extent_ = 0;
    int columns_ = 0, rows_ = 0;
    size_t words_ = 0; // per cell: one bit per box
    std::vector<uint64_t> cells_, found_;
    std::vector<Box> near_;
    Cells near_for_{-1, -1, -1, -1};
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
    // The kept boxes that a move from `from` to `to` by a walker of that radius may touch,
    // in their kept order; all of them when the move is too odd for the grid.
    const std::vector<Box>& near_boxes(World& w, Vec3 from, Vec3 to, float radius);

    std::vector<ObjectId> ids_;
    std::vector<Box> kept_;
    BoxGrid grid_;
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
