/*
 * Draws a texture over the whole screen with an opacity that moves a little on every GUI pass,
 * giving a fade in or out.
 */
#include "shell/fadescript.h"

#include "engine/world.h"

namespace {
const rt::FieldDesc fields[] = {
    rt::field<&fadescript::myGUITexture, rt::FieldKind::texture>("myGUITexture",
                                                                 rt::Need::optional),
};
} // namespace

const rt::ScriptClass& fadescript::descriptor() {
    static const rt::StateDesc state[] = {
        rt::state<&fadescript::alpha>("alpha").within(0, 1),
        rt::state<&fadescript::fadeDir>("fadeDir"),
        rt::state<&fadescript::fadeSpeed>("fadeSpeed"),
        rt::state<&fadescript::drawDepth>("drawDepth"),
    };
    static const rt::ScriptClass cls =
        rt::make_script_class<fadescript>("fadescript", fields, {}, nullptr, {}, state);
    return cls;
}

// Every pass moves the fade on by one frame time, so a GUI with several passes per
// frame clears sooner.
void fadescript::on_gui() {
    rt::Gui& gui = world().gui();
    // The sign of fadeDir sets the direction. From alpha 1, with fadeDir -1, fadeSpeed 0.5 and a
    // 0.02 s frame, one pass gives 0.99.
    alpha += fadeDir * fadeSpeed * world().frame_time();
    // Without the clamp alpha would run past 0 or 1, and a reversed fade would first have to work
    // off the excess.
    alpha = rt::clamp01(alpha);
    gui.color.a = alpha;
    gui.draw_texture(0, 0, static_cast<float>(gui.screen_width),
                     static_cast<float>(gui.screen_height), myGUITexture);
    gui.depth = drawDepth;
}
