#pragma once

#include "handles.h"
#include "vec3.h"

#include <vector>

namespace rt {

class World;

// A camera that keeps the same place relative to someone it follows and looks at them:
// the player's camera behind and above the doctor, as phone games show their hero.
struct Follow {
    ObjectId camera;
    ObjectId target;
    Vec3 offset{0, 8, -5}; // from the target's position, in world axes
    float look_height = 1; // the point looked at, above the target's position
};

class CameraFollow {
public:
    void add(World& w, const Follow& f);
    // Once a frame, after everything has moved: each camera goes to its target, while the
    // target is shown; a camera whose target is hidden stays where it was.
    void apply(World& w) const;

private:
    std::vector<Follow> follows_;
};

} // namespace rt
