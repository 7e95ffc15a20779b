/*
 * Turns a steering direction into movement: steer keeps a flat direction of length 1 at most, and
 * on_frame walks it, reporting only the changes between walking and standing.
 */
#include "movement_input.h"

#include "world.h"

namespace rt {

namespace {
constexpr FieldDesc fields[] = {field<&MovementInput::speed>("speed", Need::optional),
                                field<&MovementInput::radius>("radius", Need::optional)};
} // namespace

const ScriptClass& MovementInput::descriptor() {
    static const ScriptClass cls = make_script_class<MovementInput>("MovementInput", fields, {});
    return cls;
}

void MovementInput::steer(Vec3 direction) {
    direction.y = 0;
    // A longer direction is cut to length 1; the root is taken only then.
    float squared = length_squared(direction);
    // For example (3, 0, 4) has squared length 25 and becomes (0.6, 0, 0.8); shorter directions
    // stay, giving a slower walk.
    steering_ = squared > 1 ? direction * (1.0f / std::sqrt(squared)) : direction;
}

void MovementInput::on_frame() {
    World& w = world();
    if (length_squared(steering_) > 0 && !w.modal_shown()) { // a length above 0, without its root
        Vec3 at = w.position(object());
        w.set_position(object(),
                       w.solids().slide(w, at, at + steering_ * (speed * w.frame_time()), radius));
        w.set_forward(object(), steering_);
        if (!walking_) {
            walking_ = true;
            w.call_on_object(object(), "move");
        }
    } else if (walking_) {
        // A modal panel also leads here; as the steering is kept, `move` is sent again once it
        // closes.
        walking_ = false;
        w.call_on_object(object(), "idle");
    }
}

} // namespace rt
