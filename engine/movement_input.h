#pragma once

#include "script.h"
#include "vec3.h"

namespace rt {

// The on-screen joystick: moves the object it sits on along the floor at a walking
// speed, sliding along the set's solid boxes, turns it to face where it walks, and tells the object's scripts `move` when
// walking starts and `idle` when it stops. Hosts steer it between frames; while a modal
// panel is shown the steering is kept but not walked.
class MovementInput final : public Script {
public:
    static const ScriptClass& descriptor();

    float speed = 3.0f;  // scene units per second at full deflection
    float radius = 0.3f; // how close the walker comes to a solid box

    // The joystick's deflection on the floor plane; longer than 1 counts as 1.
    void steer(Vec3 direction);
    void release() { steer({}); }
    Vec3 steering() const { return steering_; }
    bool walking() const { return walking_; }

    void on_frame() override;

private:
    Vec3 steering_;
    bool walking_ = false;
};

} // namespace rt
