#include "poses.h"

#include <algorithm>
#include <cmath>

namespace rt {

namespace {

// A part of a figure in its own axes: x to its right, z ahead of it, y up from `base`.
struct Part {
    float left, right, back, front, bottom, top;
};

// The shared margin within which two boxes only touch.
constexpr float sliver = 0.02f;

Box placed(const Part& p, Vec3 feet, Vec3 forward) {
    Vec3 f = normalized(Vec3{forward.x, 0, forward.z});
    if (length(f) == 0) f = {0, 0, 1};
    Vec3 r{f.z, 0, -f.x}; // to the figure's right
    Box b{{feet.x, p.bottom, feet.z}, {feet.x, p.top, feet.z}};
    bool first = true;
    for (float x : {p.left, p.right})
        for (float z : {p.back, p.front}) {
            float wx = feet.x + r.x * x + f.x * z, wz = feet.z + r.z * x + f.z * z;
            b.min.x = first ? wx : std::min(b.min.x, wx);
            b.max.x = first ? wx : std::max(b.max.x, wx);
            b.min.z = first ? wz : std::min(b.min.z, wz);
            b.max.z = first ? wz : std::max(b.max.z, wz);
            first = false;
        }
    return b;
}

} // namespace

Posture posture_of(std::string_view pose) {
    if (pose == "walk") return Posture::walking;
    if (pose == "sit" || pose == "sit_talk" || pose == "write") return Posture::seated;
    if (pose == "lie") return Posture::lying;
    return Posture::standing;
}

size_t posed_volume(std::string_view pose, Vec3 feet, Vec3 forward, float rest, std::span<Box, 3> out) {
    float floor = feet.y;
    switch (posture_of(pose)) {
    // Upright figures turn about their feet: their room is the same whichever way they face,
    // and a walker's strides keep within the radius the runtime keeps it from the walls.
    case Posture::standing:
        out[0] = placed({-0.25f, 0.25f, -0.25f, 0.25f, floor, floor + 1.8f}, feet, {0, 0, 1});
        return 1;
    case Posture::walking:
        out[0] = placed({-0.3f, 0.3f, -0.3f, 0.3f, floor, floor + 1.8f}, feet, {0, 0, 1});
        return 1;
    case Posture::seated:
        out[0] = placed({-0.25f, 0.25f, -0.2f, 0.3f, rest, rest + 0.9f}, feet, forward);  // body, head
        out[1] = placed({-0.22f, 0.22f, 0.0f, 0.5f, rest, rest + 0.2f}, feet, forward);   // thighs
        out[2] = placed({-0.2f, 0.2f, 0.3f, 0.55f, floor, rest}, feet, forward);           // shins
        return 3;
    case Posture::lying:
        out[0] = placed({-0.3f, 0.3f, -0.95f, 0.95f, rest, rest + 0.35f}, feet, forward);
        return 1;
    }
    return 0;
}

bool intersect(const Box& a, const Box& b) {
    return a.min.x < b.max.x - sliver && b.min.x < a.max.x - sliver && a.min.y < b.max.y - sliver &&
           b.min.y < a.max.y - sliver && a.min.z < b.max.z - sliver && b.min.z < a.max.z - sliver;
}

} // namespace rt
