#include "camera_follow.h"

#include "world.h"

#include <algorithm>

namespace rt {

void CameraFollow::add(World& w, const Follow& f) {
    // Cameras of scenes gone by are let go here, at a scene load, never in a frame.
    follows_.erase(std::remove_if(follows_.begin(), follows_.end(),
                                  [&](const Follow& o) { return !w.alive(o.camera); }),
                   follows_.end());
    follows_.push_back(f);
}

void CameraFollow::apply(World& w) const {
    for (const Follow& f : follows_) {
        if (!w.alive(f.camera) || !w.alive(f.target) || !w.active(f.target)) continue;
        Vec3 at = w.position(f.target);
        Vec3 eye = at + f.offset;
        w.set_position(f.camera, eye);
        Vec3 look = at + Vec3{0, f.look_height, 0} - eye;
        if (length(look) > 0) w.set_forward(f.camera, look);
    }
}

} // namespace rt
